/*
 * Checks what a repeated migrate does to a column that was changed behind the tool's back. One
 * loop in the fixture takes each case through drift, a refused run, a repair of the rows and a run
 * that converts the column, comparing values and catalog type at each stage. The cases are plain
 * data, with one list per dialect. They share one database and leave their rows behind, so keys
 * must not repeat among cases that use the same table, and each case must end with its column
 * converged. A separate test covers a column that differs only in allowing NULL.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "readme_query.hpp"
#include "sqlite_reshape.hpp"
#include "store_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;

/// A column whose operator changed its type and stored values that its declared type cannot all hold.
struct DriftCase {
    // Goes into the scoped trace, so a failure in the shared loop names its case.
    const char* what;
    const char* table;
    const char* column;
    // Executed in order, so the column change comes before the rows that need it. A SQLite case
    // needs at least two entries, because drift() takes the first two off before it executes the
    // rest.
    std::vector<std::string> drift;      // changes the column and writes its rows
    // The same query runs after the drift, after the refusal and after the conversion, so it has
    // to be valid for both column types. Columns that may hold NULL go through coalesce or quote
    // to give a readable text.
    std::string values;                  // the drifted rows' values, in key order
    std::vector<std::string> stored;     // what they are after the drift, and still after the refusal
    // NULLs and values that do not fit are counted apart, and the wording follows the number: "1
    // row holds", "2 rows hold".
    std::string inTheWay;                // what the refusal says of them
    // Holds the NULL rows and the misfits together, in key order.
    std::vector<std::string> ids;        // the keys of the rows it counts
    // Also taken apart by refusedColumn(), which expects a NOT NULL to stand at the very end.
    const char* declared;                // what the refusal names the column's definition
    // Written as columnType() builds it, so it ends in NULL or NOT NULL and uses the catalog's
    // spelling, such as character varying(300) for varchar(300).
    std::string before;                  // the column's type after the drift, and still after the refusal
    // Changes only the rows listed in ids. The remaining rows show that values which already fit
    // survive the conversion.
    std::string fix;                     // makes the values fit
    // An untouched row may still read differently here: 100.00 in a numeric(20,2) column reads 100
    // once the column is bigint.
    std::vector<std::string> converged;  // the values once the column is brought to its definition
    std::string after;                   // the column's type then
};

// The SQL quotes are part of the string, so it can be spliced into a statement as it is.
const std::string kT = "'2026-01-02 03:04:05'";

// displayName and upstream are SQL expressions, not plain text: pass "'R61'" with its quotes, or
// "NULL". The id also makes the name unique, and enabled is left to the column's default.
std::string registryRow(int id, const std::string& displayName, const std::string& upstream = "'https://x.example'") {
    return "INSERT INTO registries (id, name, display_name, upstream_url, created_at, updated_at) VALUES (" +
           std::to_string(id) + ", 'reg" + std::to_string(id) + "', " + displayName + ", " + upstream + ", " + kT +
           ", " + kT + ")";
}

// column and value add one optional column, and an empty column name leaves both out. The size is
// fixed at 100, which is where the 100 in the expected values comes from; cases about size pass an
// empty name and use UPDATE, since naming size twice would make the INSERT invalid.
std::string packageRow(int id, const std::string& column, const std::string& value) {
    const std::string n = std::to_string(id);
    return "INSERT INTO packages (id, registry_id, name, version, storage_key, size, cached_at, last_accessed, "
           "created_at, updated_at" + (column.empty() ? "" : ", " + column) + ") VALUES (" + n + ", 1, 'pkg" + n +
           "', '1.0.0', 'key-" + n + "', 100, " + kT + ", " + kT + ", " + kT + ", " + kT +
           (column.empty() ? "" : ", " + value) + ")";
}

// userAgent is an SQL expression, so a text value brings its own quotes and NULL goes in bare.
std::string downloadRow(int id, const std::string& userAgent) {
    return "INSERT INTO download_events (id, package_id, registry_id, downloaded_at, user_agent) VALUES (" +
           std::to_string(id) + ", 1, 1, " + kT + ", " + userAgent + ")";
}

// cvss is spliced in without quotes, as a number, and the drifted column decides how precisely it
// is kept.
std::string vulnerabilityRow(int id, const std::string& cvss) {
    const std::string n = std::to_string(id);
    return "INSERT INTO vulnerabilities (id, cve_id, title, severity, cvss, published_at, created_at, updated_at) "
           "VALUES (" + n + ", 'CVE-2026-" + n + "', 'a flaw', 'high', " + cvss + ", " + kT + ", " + kT + ", " + kT +
           ")";
}

// These sit around the declared lengths: 150 characters exceed varchar(100), while 100 fill it
// exactly and must be accepted. The hash has 32 characters and fills varchar(32) in the same way.
const std::string kLong(150, 'd'), kFull(100, 'd'), kHash = "d41d8cd98f00b204e9800998ecf8427e";
// The padded value has 3 + 40 = 43 characters: it fits the drifted varchar(64) but passes
// varchar(32) by spaces alone. A server may cut such spaces without an error, so the check has to
// count them as a loss. The 600 characters of the agent exceed varchar(512).
const std::string kPadded = "abc" + std::string(40, ' '), kAgent(600, 'a');
// 8 + 592 = 600 characters, which just fits the drifted varchar(600) and exceeds the declared
// varchar(512).
const std::string kLongUrl = "https://" + std::string(592, 'u');

// Each case mixes rows that do not fit with at least one that does, so the expected count proves
// that rows are judged singly. Fitting means keeping the value, not its spelling: 100.00 becomes
// 100 and passes, while 10.50 would be rounded and is counted. For jsonb, rows 51 and 52 would
// lose a duplicate key, one of them nested, but row 53 passes although its spacing and key order
// change.
std::vector<DriftCase> postgresCases() {
    // In the case with both kinds of obstacle, rows 65 and 67 hold NULL and row 66 is too long, so
    // the message says 2 and 1 while ids lists all three. In the boolean case the default is
    // dropped before the type change and set again afterwards, because PostgreSQL cannot cast the
    // old boolean default to smallint by itself. There 2 would become true and could only come
    // back as 1, so it is counted; 1 passes.
    return {
        {"a longer varchar", "registries", "display_name",
         {"ALTER TABLE registries ALTER COLUMN display_name TYPE varchar(300)", registryRow(11, "'" + kLong + "'"),
          registryRow(12, "'" + kFull + "'")},
         "SELECT display_name FROM registries WHERE id IN (11, 12) ORDER BY id", {kLong, kFull},
         "1 row holds a value that varchar(100) would not keep unaltered", {"11"},
         "varchar(100) NOT NULL", "character varying(300) NOT NULL",
         "UPDATE registries SET display_name = 'Long' WHERE id = 11",
         {"Long", kFull}, "character varying(100) NOT NULL"},
        {"trailing spaces past the length", "packages", "checksum_md5",
         {"ALTER TABLE packages ALTER COLUMN checksum_md5 TYPE varchar(64)", packageRow(21, "checksum_md5", "'" + kPadded + "'"),
          packageRow(22, "checksum_md5", "'" + kHash + "'")},
         "SELECT checksum_md5 FROM packages WHERE id IN (21, 22) ORDER BY id", {kPadded, kHash},
         "1 row holds a value that varchar(32) would not keep unaltered", {"21"}, "varchar(32)",
         "character varying(64) NULL", "UPDATE packages SET checksum_md5 = rtrim(checksum_md5) WHERE id = 21",
         {"abc", kHash}, "character varying(32) NULL"},
        {"a fraction into an integer", "packages", "size",
         {"ALTER TABLE packages ALTER COLUMN size TYPE numeric(20,2)", packageRow(31, "", ""), packageRow(32, "", ""),
          "UPDATE packages SET size = 10.50 WHERE id = 31"},
         "SELECT size FROM packages WHERE id IN (31, 32) ORDER BY id", {"10.50", "100.00"},
         "1 row holds a value that bigint would not keep unaltered", {"31"}, "bigint NOT NULL",
         "numeric(20,2) NOT NULL", "UPDATE packages SET size = 11 WHERE id = 31", {"11", "100"}, "bigint NOT NULL"},
        {"text into a bounded varchar", "download_events", "user_agent",
         {"ALTER TABLE download_events ALTER COLUMN user_agent TYPE text", downloadRow(41, "'" + kAgent + "'"),
          downloadRow(42, "'curl/8'"), downloadRow(43, "NULL")},
         "SELECT coalesce(user_agent, '<null>') FROM download_events WHERE id IN (41, 42, 43) ORDER BY id",
         {kAgent, "curl/8", "<null>"}, "1 row holds a value that varchar(512) would not keep unaltered", {"41"},
         "varchar(512)", "text NULL", "UPDATE download_events SET user_agent = left(user_agent, 512) WHERE id = 41",
         {std::string(512, 'a'), "curl/8", "<null>"}, "character varying(512) NULL"},
        // A json column counts as jsonb already (the declared name begins with the reported one); text does not.
        {"JSON text with duplicate keys into jsonb", "download_stats_daily", "top_user_agents",
         {"ALTER TABLE download_stats_daily ALTER COLUMN top_user_agents TYPE text",
          "INSERT INTO download_stats_daily (id, registry_id, time_bucket, top_user_agents) VALUES "
          "(51, 1, " + kT + ", '{\"curl\": 1, \"curl\": 2}'), (52, 1, " + kT + ", '{\"a\": [{\"b\": 1,\"b\": 1}]}'), "
          "(53, 1, " + kT + ", '{\"wget\":3,  \"curl\": [1, {\"x\": null}]}')"},
         "SELECT top_user_agents::text FROM download_stats_daily WHERE id IN (51, 52, 53) ORDER BY id",
         {R"({"curl": 1, "curl": 2})", R"({"a": [{"b": 1,"b": 1}]})", R"({"wget":3,  "curl": [1, {"x": null}]})"},
         "2 rows hold values that jsonb would not keep unaltered", {"51", "52"}, "jsonb", "text NULL",
         R"(UPDATE download_stats_daily SET top_user_agents = CASE id WHEN 51 THEN '{"curl": 2}' ELSE )"
         R"('{"a": [{"b": 1}]}' END WHERE id IN (51, 52))",
         {R"({"curl": 2})", R"({"a": [{"b": 1}]})", R"({"curl": [1, {"x": null}], "wget": 3})"}, "jsonb NULL"},
        {"NULL into NOT NULL", "registries", "upstream_url",
         {"ALTER TABLE registries ALTER COLUMN upstream_url TYPE varchar(600), ALTER COLUMN upstream_url DROP NOT NULL",
          registryRow(61, "'R61'", "NULL"), registryRow(62, "'R62'")},
         "SELECT coalesce(upstream_url, '<null>') FROM registries WHERE id IN (61, 62) ORDER BY id",
         {"<null>", "https://x.example"}, "1 row holds NULL", {"61"}, "varchar(512) NOT NULL",
         "character varying(600) NULL",
         "UPDATE registries SET upstream_url = 'https://y.example' WHERE id = 61",
         {"https://y.example", "https://x.example"}, "character varying(512) NOT NULL"},
        {"NULLs and a longer value into NOT NULL", "registries", "upstream_url",
         {"ALTER TABLE registries ALTER COLUMN upstream_url TYPE varchar(600), ALTER COLUMN upstream_url DROP NOT NULL",
          registryRow(65, "'R65'", "NULL"), registryRow(66, "'R66'", "'" + kLongUrl + "'"),
          registryRow(67, "'R67'", "NULL"), registryRow(68, "'R68'")},
         "SELECT coalesce(upstream_url, '<null>') FROM registries WHERE id IN (65, 66, 67, 68) ORDER BY id",
         {"<null>", kLongUrl, "<null>", "https://x.example"},
         "2 rows hold NULL and 1 row holds a value that varchar(512) would not keep unaltered", {"65", "66", "67"},
         "varchar(512) NOT NULL", "character varying(600) NULL",
         "UPDATE registries SET upstream_url = 'https://y.example' WHERE id IN (65, 66, 67)",
         {"https://y.example", "https://y.example", "https://y.example", "https://x.example"},
         "character varying(512) NOT NULL"},
        {"a number into a boolean", "registries", "enabled",
         {"ALTER TABLE registries ALTER COLUMN enabled DROP DEFAULT",
          "ALTER TABLE registries ALTER COLUMN enabled TYPE smallint USING CASE WHEN enabled THEN 1 ELSE 0 END",
          "ALTER TABLE registries ALTER COLUMN enabled SET DEFAULT 1", registryRow(71, "'R71'"),
          registryRow(72, "'R72'"), "UPDATE registries SET enabled = 2 WHERE id = 71"},
         "SELECT enabled::text FROM registries WHERE id IN (71, 72) ORDER BY id", {"2", "1"},
         "1 row holds a value that boolean would not keep unaltered", {"71"}, "boolean NOT NULL", "smallint NOT NULL",
         "UPDATE registries SET enabled = 0 WHERE id = 71", {"false", "true"},
         "boolean NOT NULL"},
    };
}

// MODIFY restates the whole column, so each drift has to repeat NOT NULL where it should stay;
// without it the column allows NULL, as checksum_md5 does here. The catalog reports bigint with a
// display width, which is why the size case ends in bigint(20) although the refusal says bigint.
std::vector<DriftCase> mysqlCases() {
    // The float cases turn on binary fractions: 7.1 and 9.8 have no exact float and are counted,
    // while 7.125 and 9.5 are exact and pass. The repairs, 7.5 and 9.75, are exact as well. In the
    // time case, .123456 would lose its last three digits under datetime(3), but .123 only reads
    // as .123000 while the column has six digits and returns to .123 afterwards.
    return {
        {"a longer varchar", "registries", "display_name",
         {"ALTER TABLE registries MODIFY display_name varchar(300) NOT NULL", registryRow(11, "'" + kLong + "'"),
          registryRow(12, "'" + kFull + "'")},
         "SELECT display_name FROM registries WHERE id IN (11, 12) ORDER BY id", {kLong, kFull},
         "1 row holds a value that varchar(100) would not keep unaltered", {"11"}, "varchar(100) NOT NULL",
         "varchar(300) NOT NULL", "UPDATE registries SET display_name = 'Long' WHERE id = 11", {"Long", kFull},
         "varchar(100) NOT NULL"},
        {"trailing spaces past the length", "packages", "checksum_md5",
         {"ALTER TABLE packages MODIFY checksum_md5 varchar(64)", packageRow(21, "checksum_md5", "'" + kPadded + "'"),
          packageRow(22, "checksum_md5", "'" + kHash + "'")},
         "SELECT checksum_md5 FROM packages WHERE id IN (21, 22) ORDER BY id", {kPadded, kHash},
         "1 row holds a value that varchar(32) would not keep unaltered", {"21"}, "varchar(32)", "varchar(64) NULL",
         "UPDATE packages SET checksum_md5 = rtrim(checksum_md5) WHERE id = 21", {"abc", kHash},
         "varchar(32) NULL"},
        {"a fraction into an integer", "packages", "size",
         {"ALTER TABLE packages MODIFY size decimal(20,2) NOT NULL", packageRow(31, "", ""), packageRow(32, "", ""),
          "UPDATE packages SET size = 10.50 WHERE id = 31"},
         "SELECT size FROM packages WHERE id IN (31, 32) ORDER BY id", {"10.50", "100.00"},
         "1 row holds a value that bigint would not keep unaltered", {"31"}, "bigint NOT NULL",
         "decimal(20,2) NOT NULL", "UPDATE packages SET size = 11 WHERE id = 31", {"11", "100"}, "bigint(20) NOT NULL"},
        {"a finer decimal scale into a float", "vulnerabilities", "cvss",
         {"ALTER TABLE vulnerabilities MODIFY cvss decimal(6,3)", vulnerabilityRow(41, "7.1"),
          vulnerabilityRow(42, "7.125")},
         "SELECT cvss FROM vulnerabilities WHERE id IN (41, 42) ORDER BY id", {"7.100", "7.125"},
         "1 row holds a value that float would not keep unaltered", {"41"}, "float", "decimal(6,3) NULL",
         "UPDATE vulnerabilities SET cvss = 7.5 WHERE id = 41", {"7.5", "7.125"}, "float NULL"},
        {"a double into a float", "vulnerabilities", "cvss",
         {"ALTER TABLE vulnerabilities MODIFY cvss double", vulnerabilityRow(51, "9.8"), vulnerabilityRow(52, "9.5")},
         "SELECT cvss FROM vulnerabilities WHERE id IN (51, 52) ORDER BY id", {"9.8", "9.5"},
         "1 row holds a value that float would not keep unaltered", {"51"}, "float", "double NULL",
         "UPDATE vulnerabilities SET cvss = 9.75 WHERE id = 51", {"9.75", "9.5"}, "float NULL"},
        {"a smaller time precision", "registries", "deleted_at",
         // The precision alone calls for no rewrite; the default the operator added does.
         {"ALTER TABLE registries MODIFY deleted_at datetime(6) NULL DEFAULT '2026-01-01 00:00:00'",
          registryRow(61, "'R61'"),
          registryRow(62, "'R62'"),
          "UPDATE registries SET deleted_at = '2026-01-02 03:04:05.123456' WHERE id = 61",
          "UPDATE registries SET deleted_at = '2026-01-02 03:04:05.123' WHERE id = 62"},
         "SELECT deleted_at FROM registries WHERE id IN (61, 62) ORDER BY id",
         {"2026-01-02 03:04:05.123456", "2026-01-02 03:04:05.123000"},
         "1 row holds a value that datetime(3) NULL would not keep unaltered", {"61"}, "datetime(3) NULL",
         "datetime(6) NULL",
         "UPDATE registries SET deleted_at = '2026-01-02 03:04:05.124' WHERE id = 61",
         {"2026-01-02 03:04:05.124", "2026-01-02 03:04:05.123"}, "datetime(3) NULL"},
        {"NULL into NOT NULL", "registries", "upstream_url",
         {"ALTER TABLE registries MODIFY upstream_url varchar(600) NULL", registryRow(71, "'R71'", "NULL"),
          registryRow(72, "'R72'")},
         "SELECT coalesce(upstream_url, '<null>') FROM registries WHERE id IN (71, 72) ORDER BY id",
         {"<null>", "https://x.example"}, "1 row holds NULL", {"71"}, "varchar(512) NOT NULL", "varchar(600) NULL",
         "UPDATE registries SET upstream_url = 'https://y.example' WHERE id = 71",
         {"https://y.example", "https://x.example"}, "varchar(512) NOT NULL"},
        {"NULLs and a longer value into NOT NULL", "registries", "upstream_url",
         {"ALTER TABLE registries MODIFY upstream_url varchar(600) NULL", registryRow(75, "'R75'", "NULL"),
          registryRow(76, "'R76'", "'" + kLongUrl + "'"), registryRow(77, "'R77'", "NULL"), registryRow(78, "'R78'")},
         "SELECT coalesce(upstream_url, '<null>') FROM registries WHERE id IN (75, 76, 77, 78) ORDER BY id",
         {"<null>", kLongUrl, "<null>", "https://x.example"},
         "2 rows hold NULL and 1 row holds a value that varchar(512) would not keep unaltered", {"75", "76", "77"},
         "varchar(512) NOT NULL", "varchar(600) NULL",
         "UPDATE registries SET upstream_url = 'https://y.example' WHERE id IN (75, 76, 77)",
         {"https://y.example", "https://y.example", "https://y.example", "https://x.example"},
         "varchar(512) NOT NULL"},
        {"text into a bounded varchar", "download_events", "user_agent",
         {"ALTER TABLE download_events MODIFY user_agent text", downloadRow(81, "'" + kAgent + "'"),
          downloadRow(82, "'curl/8'"), downloadRow(83, "NULL")},
         "SELECT coalesce(user_agent, '<null>') FROM download_events WHERE id IN (81, 82, 83) ORDER BY id",
         {kAgent, "curl/8", "<null>"}, "1 row holds a value that varchar(512) would not keep unaltered", {"81"},
         "varchar(512)", "text NULL", "UPDATE download_events SET user_agent = left(user_agent, 512) WHERE id = 81",
         {std::string(512, 'a'), "curl/8", "<null>"}, "varchar(512) NULL"},
    };
}

// quote() makes the storage class visible: text shows as '007' and a number as 7. Numeric affinity
// would turn '007' into 7 and '0010' into 10, so both are counted, but 'on' is no number, stays
// text and passes. The first two strings of each drift are column definitions, and the second
// leaves out NOT NULL where a row has to hold NULL.
std::vector<DriftCase> sqliteCases() {
    // Drifted to blob, which converts nothing: the copy into the declared column converts by its affinity.
    return {
        {"'10.50' into an integer column", "packages", "size",
         {"`size` integer NOT NULL", "`size` blob NOT NULL", packageRow(31, "", ""), packageRow(32, "", ""),
          "UPDATE packages SET size = '10.50' WHERE id = 31"},
         "SELECT quote(size) FROM packages WHERE id IN (31, 32) ORDER BY id", {"'10.50'", "100"},
         "1 row holds a value that integer would not keep unaltered", {"31"}, "integer NOT NULL", "blob NOT NULL",
         "UPDATE packages SET size = 11 WHERE id = 31", {"11", "100"}, "integer NOT NULL"},
        {"'007' into a numeric column", "registries", "enabled",
         {"`enabled` numeric NOT NULL", "`enabled` blob NOT NULL", registryRow(11, "'R11'"), registryRow(12, "'R12'"),
          "UPDATE registries SET enabled = '007' WHERE id = 11", "UPDATE registries SET enabled = 'on' WHERE id = 12"},
         "SELECT quote(enabled) FROM registries WHERE id IN (11, 12) ORDER BY id", {"'007'", "'on'"},
         "1 row holds a value that numeric would not keep unaltered", {"11"}, "numeric NOT NULL", "blob NOT NULL",
         "UPDATE registries SET enabled = 7 WHERE id = 11", {"7", "'on'"}, "numeric NOT NULL"},
        {"a NULL and '0010' into an integer NOT NULL column", "packages", "size",
         {"`size` integer NOT NULL", "`size` blob", packageRow(33, "", ""), packageRow(34, "", ""),
          packageRow(35, "", ""), "UPDATE packages SET size = NULL WHERE id = 33",
          "UPDATE packages SET size = '0010' WHERE id = 34"},
         "SELECT quote(size) FROM packages WHERE id IN (33, 34, 35) ORDER BY id", {"NULL", "'0010'", "100"},
         "1 row holds NULL and 1 row holds a value that integer would not keep unaltered", {"33", "34"},
         "integer NOT NULL", "blob NULL", "UPDATE packages SET size = 10 WHERE id IN (33, 34)", {"10", "10", "100"},
         "integer NOT NULL"},
    };
}

/// The error of a refused rewrite, spelled out.
std::string refusal(const DriftCase& c) {
    // For the size case on PostgreSQL this gives "cannot bring column packages.size to bigint NOT
    // NULL: 1 row holds a value that bigint would not keep unaltered; change or move ...".
    return "cannot bring column " + std::string(c.table) + "." + c.column + " to " + c.declared + ": " + c.inTheWay +
           "; change or move those values, then run the same command again";
}

// Holds the whole refuse-and-repair loop as a method, so that a derived suite can run the same
// cases with another connection setting.
class DriftedValues : public StoreTest {
protected:
    std::vector<DriftCase> cases() const {
        switch (dialect()) {
        case DialectKind::Postgres: return postgresCases();
        case DialectKind::Mysql: return mysqlCases();
        case DialectKind::Sqlite: return sqliteCases();
        }
        // Reached only if dialect() is none of the three; the loop would then run no case.
        return {};
    }

    /// The column's type and nullability as the catalog reports them.
    std::string columnType(const DriftCase& c) {
        const std::string table = c.table, column = c.column;
        switch (dialect()) {
        case DialectKind::Postgres:
            // format_type takes the type modifier too, so the length or the precision is part of
            // the result. Limiting the schema keeps a table of the same name elsewhere out of the
            // answer.
            return db_->scalar("SELECT format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attnotnull THEN ' NOT NULL' "
                               "ELSE ' NULL' END FROM pg_attribute a JOIN pg_class t ON t.oid = a.attrelid JOIN "
                               "pg_namespace n ON n.oid = t.relnamespace WHERE n.nspname = CURRENT_SCHEMA() AND "
                               "t.relname = '" + table + "' AND a.attname = '" + column + "'");
        case DialectKind::Mysql:
            // column_type carries the length, as in varchar(300), which data_type would leave out.
            return db_->scalar("SELECT concat(column_type, IF(is_nullable = 'YES', ' NULL', ' NOT NULL')) FROM "
                               "information_schema.columns WHERE table_schema = DATABASE() AND table_name = '" + table +
                               "' AND column_name = '" + column + "'");
        case DialectKind::Sqlite:
            // The type is lowered because SQLite keeps it as it was written in the definition. The
            // quotes around notnull are needed, since the bare word is an operator in SQLite.
            return db_->scalar("SELECT lower(type) || CASE WHEN \"notnull\" THEN ' NOT NULL' ELSE ' NULL' END FROM "
                               "pragma_table_info('" + table + "') WHERE name = '" + column + "'");
        }
        return {};
    }

    /// The column as README.md's queries name its parts.
    RefusedColumn refusedColumn(const DriftCase& c) const {
        // With declared "varchar(100) NOT NULL" and before "character varying(300) NOT NULL", the
        // result holds varchar(100), true and character varying(300).
        std::string type = c.declared, current = c.before;
        const bool notNull = type.ends_with(" NOT NULL");
        // 9 is the length of " NOT NULL" with its leading space. A plain NULL stays in the type,
        // as in "datetime(3) NULL".
        if (notNull) type.resize(type.size() - 9);
        // The longer ending has to be tried first: a text ending in " NOT NULL" also ends in "
        // NULL", and cutting only that would leave "varchar(300) NOT".
        for (std::string_view tail : {" NOT NULL", " NULL"}) {
            if (current.ends_with(tail)) {
                current.resize(current.size() - tail.size());
                break;
            }
        }
        return {c.table, c.column, type, notNull, current};
    }

    // Returns nothing because the fatal assertion inside needs a void function. That assertion
    // only leaves this method, so the caller has to check for it.
    void drift(const DriftCase& c) {
        // A copy, because the SQLite branch shortens the list and the case itself must stay whole.
        auto statements = c.drift;
        if (is(DialectKind::Sqlite)) {
            // The first two are the column's entry in the stored definition and its replacement.
            ASSERT_TRUE(reshapeSqliteTable(*db_, c.table, statements[0], statements[1]));
            statements.erase(statements.begin(), statements.begin() + 2);
        }
        for (const auto& st : statements) db_->exec(st);
    }

    // The suffix goes straight onto the end of the DSN, so it has to bring its own separator, such
    // as the leading question mark. The status is left to the caller, since some runs are meant to
    // fail.
    ToolRun migrate(const std::string& dsnSuffix) {
        return runTool({"--driver", db_->driver(), "--dsn", db_->dsn() + dsnSuffix, "--action", "migrate"});
    }

    /// Each case: the run refuses before anything of the column changed, and converges once the values fit.
    void refuseUntilTheValuesFit(const std::string& dsnSuffix = "") {
        // Creates the tables that the drift statements alter.
        ToolRun first = migrate(dsnSuffix);
        ASSERT_EQ(first.status, 0) << first.out;
        // PostgreSQL refuses to change the type of a column that a view uses, so the view has to
        // go before the drifts.
        if (is(DialectKind::Postgres)) db_->exec("DROP VIEW v_vulnerable_packages");
        for (const auto& c : cases()) {
            SCOPED_TRACE(c.what);
            ASSERT_NO_FATAL_FAILURE(drift(c));
            // Confirms that the drift took hold. If the server had altered a value on the way in,
            // the refusal below would prove nothing about it.
            ASSERT_EQ(rows(c.values), c.stored);
            ASSERT_EQ(columnType(c), c.before);

            // Has to come before each repeat of migrate, both here and after the repair.
            forgetMigration();
            ToolRun refused = migrate(dsnSuffix);
            EXPECT_EQ(refused.status, 1) << refused.out;
            EXPECT_THAT(fatalErrorText(refused), HasSubstr(refusal(c)));
            const auto statements = tracedStatements(refused.out);
            // The two counts separate the obstacles among the rows found: count(*) includes NULLs
            // and count(column) does not. With two NULLs and one value that is too long, they give
            // 3 - 1 = 2 and 1.
            const std::string check = "SELECT count(*) - count(" + q(c.column) + "), count(" + q(c.column) +
                                      ") FROM " + q(c.table) + " WHERE ";
            if (is(DialectKind::Sqlite)) {
                // The check reads the old table once the new one is made, and no row is copied.
                auto at = std::ranges::find_if(statements, [&](const std::string& s) { return s.starts_with(check); });
                ASSERT_NE(at, statements.end());
                // The check must not be the first statement, since the line below reads the one
                // before it.
                ASSERT_NE(at, statements.begin());
                EXPECT_THAT(*(at - 1), ::testing::StartsWith("CREATE TABLE `" + std::string(c.table) + "__temp`"));
                EXPECT_THAT(statements, ::testing::Not(::testing::Contains(::testing::StartsWith(
                                            "INSERT INTO `" + std::string(c.table) + "__temp`"))));
            } else {
                // The check is the last statement: nothing of the column was sent after it.
                ASSERT_FALSE(statements.empty());
                EXPECT_THAT(statements.back(), ::testing::StartsWith(check + "NOT ("));
            }
         // Runs the README's query on the column while it is still drifted and unrepaired, so the
         // documented way to find the rows has to return exactly those the refusal counted. The
         // outer SELECT fixes the order for the comparison.
         EXPECT_EQ(rows("SELECT id FROM (" + readmeRowsQuery(dialect(), refusedColumn(c)) + ") q ORDER BY id"), c.ids);
            EXPECT_EQ(rows(c.values), c.stored);
            EXPECT_EQ(columnType(c), c.before);

            // The column still has its drifted type here, so the repair is written for that type:
            // enabled is set to 0 in a smallint column, for example, and reads false later.
            db_->exec(c.fix);
            forgetMigration();
            ToolRun converged = migrate(dsnSuffix);
            // Stops at once on failure, because later cases may drift the same column and expect
            // it to start out converged.
            ASSERT_EQ(converged.status, 0) << converged.out;
            EXPECT_EQ(rows(c.values), c.converged);
            EXPECT_EQ(columnType(c), c.after);
        }
    }
};

TEST_P(DriftedValues, ARewriteIsRefusedUntilEveryValueFits) { refuseUntilTheValuesFit(); }

// As the README says: a NULL-able column declared NOT NULL is left as it is when nothing else differs.
TEST_P(DriftedValues, ANullableColumnDeclaredNotNullIsLeftAsItIs) {
    ASSERT_EQ(migrate("").status, 0);
    // Only the first three fields are set and the rest stay empty, with declared a null pointer.
    // That is enough for columnType(), but refusal() and refusedColumn() must not be given this
    // case.
    const DriftCase c{"NULL-able", "registries", "display_name"};
    // Each branch repeats the declared type and drops only NOT NULL, so that nullability is the
    // single difference.
    switch (dialect()) {
    case DialectKind::Postgres: db_->exec("ALTER TABLE registries ALTER COLUMN display_name DROP NOT NULL"); break;
    case DialectKind::Mysql: db_->exec("ALTER TABLE registries MODIFY display_name varchar(100) NULL"); break;
    case DialectKind::Sqlite:
        ASSERT_TRUE(reshapeSqliteTable(*db_, "registries", "`display_name` text NOT NULL", "`display_name` text"));
        break;
    }
    // This NULL would block a rewrite to NOT NULL, so the success of the next run shows that none
    // was tried.
    db_->exec(registryRow(11, "NULL"));
    forgetMigration();
    ToolRun again = migrate("");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(columnType(c), of({"character varying(100) NULL", "varchar(100) NULL", "text NULL"}));
    EXPECT_EQ(rows("SELECT coalesce(display_name, '<null>') FROM registries WHERE id = 11"),
              std::vector<std::string>{"<null>"});
}

INSTANTIATE_DIALECTS(DriftedValues);

// A suite of its own, so that it can be limited to MySQL; the tests of DriftedValues are not
// repeated under this name. Its suffix reaches only the tool's connection, while the drift and
// repair statements still go through the fixture's own.
class MysqlDriftedValues : public DriftedValues {};

// Without strict mode the server itself would cut, round and invent values and only warn.
TEST_P(MysqlDriftedValues, WithoutStrictModeToo) { refuseUntilTheValuesFit("?sql_mode=%27NO_ENGINE_SUBSTITUTION%27"); }

INSTANTIATE_DIALECTS(MysqlDriftedValues, DialectKind::Mysql);

}  // namespace
}  // namespace e2e
