// SQLite's typing decides which stored values survive a column's rebuild: each row's value against
// its own copy, by the declared type's affinity.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "readme_query.hpp"
#include "sqlite_reshape.hpp"
#include "store_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

/// One stored value: how it is written, what quote() shows of it, whether the rebuild would alter it,
/// and what quote() shows once the column is brought back (empty for a refused value, which is deleted
/// before the rerun).
struct Stored {
    int id;
    std::string literal, quoted;
    bool refused;
    std::string after;
    bool gap = false;  // deleted before the run, leaving a gap in the rowids
};

// One column of one table, reshaped to an older definition, filled with rows, then migrated back.
// The text in inTheWay has to agree with the rows: its counts are the rows marked refused, with
// NULL counted apart. In the first case rows 102 to 106 and 111 make the 6 altered values, and row
// 113 is the NULL.
struct TypingCase {
    const char* what;
    const char* table;
    const char* column;
    std::vector<std::pair<std::string, std::string>> reshape;  // entries of the stored definition, old and new
    const char* declared;                                     // the column's definition as the refusal names it
    std::string inTheWay;                                     // what the refusal says of the rows
    std::vector<Stored> rows;
};

// The SQL quotes are part of the string, because insert() splices it straight into the statement.
const std::string kT = "'2026-01-02 03:04:05'";

// A value is kept when what the column would store still equals it. Under integer affinity '10.50'
// becomes 10.5, which reads back as '10.5', so it is refused, while '10.5' survives the same trip.
// 'abc' is not numeric and a blob is never converted, so both stay as they are. Under real
// affinity '10' turns into 10.0 and is refused, yet the integer 10 equals 10.0 and is kept;
// 9007199254740993 is 2^53 + 1, which no double can hold.
std::vector<TypingCase> cases() {
    return {
        {"into integer NOT NULL", "packages", "size", {{"`size` integer NOT NULL", "`size` blob"}}, "integer NOT NULL",
         "1 row holds NULL and 6 rows hold values that integer would not keep unaltered",
         {
             {101, "'10'", "'10'", false, "10"},
             {102, "'0010'", "'0010'", true, ""},
             {103, "'10.50'", "'10.50'", true, ""},
             {104, "'1e3'", "'1e3'", true, ""},
             {105, "' 10'", "' 10'", true, ""},
             {106, "'10.0'", "'10.0'", true, ""},
             {107, "'on'", "'on'", false, "'on'"},
             {108, "'abc'", "'abc'", false, "'abc'"},
             {109, "'10.5'", "'10.5'", false, "10.5"},
             {110, "10.0", "10.0", false, "10"},
             {111, "'9223372036854775808'", "'9223372036854775808'", true, ""},
             {112, "X'3130'", "X'3130'", false, "X'3130'"},
             {113, "NULL", "NULL", true, ""},
             // '0010' would become this row's value: each row is judged against its own copy.
             {114, "10", "10", false, "10"},
             {115, "'1.0e+20'", "'1.0e+20'", false, "1.0e+20"},
         }},
        {"from a NOCASE column", "packages", "size",
         {{"`size` integer NOT NULL", "`size` text COLLATE NOCASE NOT NULL"}}, "integer NOT NULL", "1 row holds a value that integer would not keep unaltered",
         {
             {121, "'1.0E+20'", "'1.0E+20'", true, ""},
             {122, "'1.0e+20'", "'1.0e+20'", false, "1.0e+20"},
             {123, "'ABC'", "'ABC'", false, "'ABC'"},
             {124, "'10'", "'10'", false, "10"},
         }},
        {"into text", "packages", "checksum_md5", {{"`checksum_md5` text", "`checksum_md5` blob"}}, "text",
         "1 row holds a value that text would not keep unaltered",
         {
             {131, "10", "10", false, "'10'"},
             {132, "0.30000000000000004", "3.00000000000000044408e-01", true, ""},
             {133, "1e20", "1.0e+20", false, "'1.0e+20'"},
             {134, "X'3130'", "X'3130'", false, "X'3130'"},
             {135, "NULL", "NULL", false, "NULL"},
             {136, "10.0", "10.0", false, "'10.0'"},
             {137, "'abc'", "'abc'", false, "'abc'"},
         }},
        {"into real", "vulnerabilities", "cvss", {{"`cvss` real", "`cvss` blob"}}, "real",
         "2 rows hold values that real would not keep unaltered",
         {
             {141, "'10'", "'10'", true, ""},
             {142, "'10.5'", "'10.5'", false, "10.5"},
             {143, "10", "10", false, "10.0"},
             {144, "9007199254740993", "9007199254740993", true, ""},
             {145, "'abc'", "'abc'", false, "'abc'"},
         }},
        // Without an INTEGER PRIMARY KEY the copy numbers its rows anew: rows 152 and 154 leave gaps.
        {"a table with gaps in its rowids", "packages", "size",
         {{"`id` integer PRIMARY KEY AUTOINCREMENT", "`id` int PRIMARY KEY"},
          {"`size` integer NOT NULL", "`size` blob"}},
         "integer NOT NULL", "1 row holds a value that integer would not keep unaltered",
         {
             {151, "'10'", "'10'", false, "10"},
             {152, "'0010'", "'0010'", false, "", true},
             {153, "'abc'", "'abc'", false, "'abc'"},
             {154, "'10'", "'10'", false, "", true},
             {155, "'0010'", "'0010'", true, ""},
             {156, "10", "10", false, "10"},
         }},
    };
}

class SqliteValueTyping : public StoreTest {
protected:
    // Creates a valid row first and sets the tested column afterwards, so the other NOT NULL
    // columns need no place in the case. The literal goes in as SQL text, which lets '10', 10 and
    // X'3130' arrive as text, integer and blob.
    void insert(const TypingCase& c, const Stored& s) {
        const std::string n = std::to_string(s.id);
        // The string_view makes this a comparison of characters; two const char pointers would be
        // compared by address. Any other table name goes to insertPackage(), so a case on a third
        // table needs its own branch.
        if (std::string_view(c.table) == "vulnerabilities") {
            db_->exec("INSERT INTO vulnerabilities (id, cve_id, title, severity, published_at, created_at, updated_at) "
                      "VALUES (" + n + ", 'CVE-2026-" + n + "', 'a flaw', 'high', " + kT + ", " + kT + ", " + kT + ")");
        } else {
            insertPackage(s.id, 1, "pkg" + n);
        }
        db_->exec("UPDATE " + std::string(c.table) + " SET " + c.column + " = " + s.literal + " WHERE id = " + n);
    }

    /// quote() of the column, row by row, for the rows of the case that are still there.
    std::vector<std::string> quoted(const TypingCase& c, bool survivorsOnly) {
        std::vector<std::string> out;
        for (const auto& s : c.rows) {
            // Results follow the order of the case's rows, not the order of the table. Gap rows
            // are skipped on both settings, refused ones only once the test has deleted them.
            if (s.gap || (survivorsOnly && s.refused)) continue;
            out.push_back(std::to_string(s.id) + " " +
                          db_->scalar("SELECT quote(" + std::string(c.column) + ") FROM " + c.table +
                                      " WHERE id = " + std::to_string(s.id)));
        }
        return out;
    }

    ToolRun migrate() { return runTool({"--driver", db_->driver(), "--dsn", db_->dsn(), "--action", "migrate"}); }
};

// The cases share one database and run in order. Each one has to end with the column back in its
// declared form, because the next reshape searches for that text: the second case looks for the
// `size` integer NOT NULL that the first one restored.
TEST_P(SqliteValueTyping, EachValueIsKeptOrRefusedByItsOwnCopy) {
    ASSERT_EQ(migrate().status, 0);
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        for (const auto& [from, to] : c.reshape) ASSERT_TRUE(reshapeSqliteTable(*db_, c.table, from, to)) << from;
        std::vector<std::string> stored, refusedIds, after;
        for (const auto& s : c.rows) {
            insert(c, s);
            if (s.gap) continue;
            stored.push_back(std::to_string(s.id) + " " + s.quoted);
            if (s.refused) refusedIds.push_back(std::to_string(s.id));
            if (!s.refused) after.push_back(std::to_string(s.id) + " " + s.after);
        }
        // Gaps are made only after all rows are in. SQLite normally gives a new row the highest
        // rowid plus one, so deleting row 152 before inserting 153 would hand its rowid on and
        // leave no gap.
        for (const auto& s : c.rows) {
            if (s.gap) db_->exec("DELETE FROM " + std::string(c.table) + " WHERE id = " + std::to_string(s.id));
        }
        // Confirms that the reshaped column stored each literal as written, before the tool is
        // judged on it.
        ASSERT_EQ(quoted(c, false), stored);

        forgetMigration();
        ToolRun refused = migrate();
        EXPECT_EQ(refused.status, 1) << refused.out;
        EXPECT_EQ(fatalErrorText(refused), "migration failed: cannot bring column " + std::string(c.table) + "." +
                                               c.column + " to " + c.declared + ": " + c.inTheWay +
                                               "; change or move those values, then run the same command again");
        // A refused run must leave every value as it was, including those it could have converted.
        EXPECT_EQ(quoted(c, false), stored);
        std::string type = c.declared;
        const bool notNull = type.ends_with(" NOT NULL");
        // Cuts the nine characters of " NOT NULL", turning "integer NOT NULL" into "integer",
        // since the query takes the type and the NOT NULL flag separately.
        if (notNull) type.resize(type.size() - 9);
        // The documented query must find the same rows that the tool refuses. It sorts by id, so
        // the rows of a case have to be listed in ascending id order.
        EXPECT_EQ(rows("SELECT id FROM (" + readmeRowsQuery(dialect(), {c.table, c.column, type, notNull, ""}) +
                       ") q ORDER BY id"),
                  refusedIds);

        for (const auto& id : refusedIds) db_->exec("DELETE FROM " + std::string(c.table) + " WHERE id = " + id);
        forgetMigration();
        ToolRun converged = migrate();
        ASSERT_EQ(converged.status, 0) << converged.out;
        EXPECT_EQ(quoted(c, true), after);
        // Empties the table for the next case, whose counts would otherwise include these rows.
        // Ids that are already gone simply match nothing.
        for (const auto& s : c.rows) {
            db_->exec("DELETE FROM " + std::string(c.table) + " WHERE id = " + std::to_string(s.id));
        }
    }
}

INSTANTIATE_DIALECTS(SqliteValueTyping, DialectKind::Sqlite);

}  // namespace
}  // namespace e2e
