// The rows SQLite's value check refuses, held against SQLite's own copy: for many generated values,
// every stored column type and every declared type, the check refuses exactly the rows whose copy,
// cast back to the value's storage class, differs from the value.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "db/sqlite/syntax.hpp"
#include "db/sqlite/value_check.hpp"
#include "dialect_fixture.hpp"

namespace e2e {
namespace {

/// Values in SQL literal form: numbers spelt many ways, as text and as numbers, near the edges of
/// the 64-bit integers and of the doubles, and text no number reads.
std::vector<std::string> literals() {
    static const char* const kPieces[] = {
        "",     "-",   "+",    " ",    "0",    "00",   "1",    "9",   "10",  ".",   ".5",   "5.",   "e",
        "E",    "e+",  "e-",   "3",    "x",    "0x",   "inf",  "nan", "\t",  "123456789", "9223372036854775807",
        "9223372036854775808", "18446744073709551616", "9007199254740993", "e308", "e309", "e-320", ".0",
        "0.30000000000000004"};
    const std::size_t n = std::size(kPieces);
    std::vector<std::string> out = {"NULL", "X''", "X'3130'", "X'00'", "''", "'10'", "'0010'", "'10.0'", "'1e3'",
                                    "10.0", "1e20", "-0.0", "9e999", "-9e999", "0.30000000000000004"};
    // A fixed walk over the pieces: the same values on every run.
    std::uint64_t state = 7;
    auto next = [&] { return (state = state * 6364136223846793005ULL + 1442695040888963407ULL) >> 33; };
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (std::uint64_t k = 1 + next() % 4; k > 0; --k) text += kPieces[next() % n];
        std::string quoted = "'";
        for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        out.push_back(quoted + "'");
        if (i % 4 == 0 && !text.empty()) out.push_back("CAST('" + text + "' AS NUMERIC)");
    }
    for (int e = 0; e < 64; ++e) {
        for (int d : {-1, 0, 1}) {
            // Unsigned, so that 2^63 and 2^63 + 1 are written too: SQLite reads them as reals.
            const std::string v = std::to_string((std::uint64_t{1} << e) + static_cast<std::uint64_t>(d));
            out.insert(out.end(), {v, "-" + v, "'" + v + "'", "'" + v + ".0'", v + ".0", "'" + v + "e0'"});
        }
    }
    return out;
}

class SqliteValueCheck : public DialectTest {};

TEST_P(SqliteValueCheck, RefusesExactlyTheRowsTheCopyAlters) {
    const char* const kStored[] = {"", "text", "integer", "real", "numeric", "blob", "text COLLATE NOCASE"};
    const char* const kDeclared[] = {"integer", "bigint", "boolean", "datetime", "real", "numeric",
                                     "text", "varchar(255)", "blob"};
    const auto values = literals();
    std::size_t alteredInAll = 0;
    for (const char* stored : kStored) {
        db_->exec("DROP TABLE IF EXISTS o");
        db_->exec(std::string("CREATE TABLE o (id integer PRIMARY KEY, c ") + stored + ")");
        db_->exec("BEGIN");
        for (std::size_t i = 0; i < values.size(); ++i) {
            db_->exec("INSERT INTO o VALUES (" + std::to_string(i) + ", " + values[i] + ")");
        }
        db_->exec("COMMIT");
        for (const char* declared : kDeclared) {
            SCOPED_TRACE(std::string("stored as '") + stored + "', declared " + declared);
            // The oracle: SQLite makes the copy, and each copy is cast back to its value's storage class.
            db_->exec("DROP TABLE IF EXISTS n");
            db_->exec(std::string("CREATE TABLE n (id integer PRIMARY KEY, c ") + declared + ")");
            db_->exec("INSERT INTO n (id, c) SELECT id, c FROM o");
            std::set<std::string> altered;
            for (const auto& row : db_->query(
                     // "+" takes the affinity off both sides, so that nothing converts either before they
                     // are compared.
                     "SELECT o.id FROM o JOIN n USING (id) WHERE NOT (o.c IS NULL AND n.c IS NULL OR "
                     "CASE typeof(o.c) WHEN 'integer' THEN +CAST(n.c AS INTEGER) = +o.c "
                     "WHEN 'real' THEN +CAST(n.c AS REAL) = +o.c "
                     "WHEN 'text' THEN +CAST(n.c AS TEXT) = +o.c COLLATE BINARY "
                     "ELSE +CAST(n.c AS BLOB) = +o.c END IS 1)")
                     .values) {
                altered.insert(*row[0]);
            }
            alteredInAll += altered.size();
            db::TableSpec table{.name = "o"};
            db::ColumnSpec column{.name = "c", .declaredType = declared};
            std::set<std::string> refused;
            if (auto count = db::sqlite::changedValuesCount(db::sqlite::syntax(), table, column)) {
                const auto where = count->sql.find(" WHERE ");
                ASSERT_NE(where, std::string::npos) << count->sql;
                for (const auto& row : db_->query("SELECT id FROM o" + count->sql.substr(where)).values) {
                    refused.insert(*row[0]);
                }
            }
            for (const auto& id : altered) {
                if (!refused.contains(id)) {
                    ADD_FAILURE() << "kept, but the copy alters it: " << db_->scalar("SELECT quote(c) FROM o WHERE id = " + id);
                }
            }
            for (const auto& id : refused) {
                if (!altered.contains(id)) {
                    ADD_FAILURE() << "refused, but the copy keeps it: " << db_->scalar("SELECT quote(c) FROM o WHERE id = " + id);
                }
            }
        }
    }
    EXPECT_GT(alteredInAll, 1000u) << "the values hardly test the check";
}

}  // namespace

INSTANTIATE_DIALECTS(SqliteValueCheck, DialectKind::Sqlite);

}  // namespace e2e
