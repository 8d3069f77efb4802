#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "dialect_fixture.hpp"
#include "sqlite_reshape.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

/// One trace record: the source line it names and the statement.
struct Traced {
    std::string where;
    std::string sql;
};

std::vector<Traced> tracedWithPlace(std::string_view out) {
    std::vector<Traced> records;
    std::istringstream in{plain(out)};
    std::string line, where;
    bool inStatement = false;
    while (std::getline(in, line)) {
        const bool header = line.size() > 20 && line[4] == '/' && line[7] == '/' && line[13] == ':';
        if (header) {
            where = line.substr(20);
            inStatement = false;
        } else if (line.starts_with("[") && line.find("ms] [rows:") != std::string::npos) {
            records.push_back({where, line.substr(line.find("] ", line.find("[rows:")) + 2)});
            inStatement = true;
        } else if (line.empty() || (line.size() > 20 && line[4] == '-' && line[10] == 'T')) {
            inStatement = false;
        } else if (inStatement) {
            records.back().sql += "\n" + line;
        }
    }
    return records;
}

/// The statements the schema reconciler sent: those traced at the migration's reconcile call, which
/// is the first statement the migration sends.
std::vector<std::string> reconcilerStatements(std::string_view out) {
    std::vector<std::string> statements;
    std::string place;
    for (const auto& record : tracedWithPlace(out)) {
        if (place.empty() && record.where.starts_with("src/migrations/v2.cpp:")) place = record.where;
        if (!place.empty() && record.where == place) statements.push_back(record.sql);
    }
    return statements;
}

/// The statements among them that change something: everything but catalog queries.
std::vector<std::string> changes(const std::vector<std::string>& statements) {
    std::vector<std::string> out;
    for (const auto& st : statements) {
        if (st.starts_with("SELECT ") || st == "PRAGMA foreign_keys" || st.starts_with("PRAGMA foreign_key_check")) {
            continue;
        }
        out.push_back(st);
    }
    return out;
}

class Columns : public DialectTest {
protected:
    /// Applies the migration step again, as if it had never run.
    ToolRun reapply(const EnvVars& env = {}) {
        db_->exec("DELETE FROM pakstow_migrations");
        return db_->run({"--action", "migrate"}, env);
    }
    /// Every row of a table, in key order, one line a row.
    std::string rows(const std::string& table, const std::string& order = "id") {
        db::Rows result = db_->query("SELECT * FROM " + q(table) + " ORDER BY " + q(order));
        std::string out;
        for (const auto& row : result.values) {
            for (const auto& cell : row) out += cell.value_or("<null>") + "|";
            out += "\n";
        }
        return out;
    }
    void migrate() {
        ToolRun run = db_->run({"--action", "migrate"});
        ASSERT_EQ(run.status, 0) << run.out;
    }
};

TEST_P(Columns, ASecondApplyOnlyInspects) {
    migrate();
    const std::string registries = rows("registries");
    ToolRun again = reapply();
    ASSERT_EQ(again.status, 0) << again.out;
    const auto statements = reconcilerStatements(again.out);
    ASSERT_FALSE(statements.empty());
    EXPECT_THAT(changes(statements), IsEmpty());
    EXPECT_EQ(rows("registries"), registries);
    if (is(DialectKind::Postgres)) {
        // One comment query per column of the eleven tables, key columns included.
        const long comments = std::count_if(statements.begin(), statements.end(), [](const std::string& st) {
            return st.starts_with("SELECT description FROM pg_catalog.pg_description");
        });
        EXPECT_EQ(std::to_string(comments),
                  db_->scalar("SELECT count(*) FROM information_schema.columns AS c JOIN information_schema.tables AS t "
                              "USING (table_schema, table_name) WHERE c.table_schema = CURRENT_SCHEMA() AND "
                              "t.table_type = 'BASE TABLE' AND c.table_name <> 'pakstow_migrations'"));
    }
}

INSTANTIATE_DIALECTS(Columns);

class MysqlColumns : public Columns {};

TEST_P(MysqlColumns, AShortVarcharGetsOneModifyColumn) {
    migrate();
    db_->exec("ALTER TABLE registries MODIFY name varchar(40) NOT NULL");
    db_->exec("INSERT INTO registries (name, display_name, upstream_url, enabled, scan_by_default, created_at, "
              "updated_at) VALUES ('cargo', 'Crates', 'https://crates.example', 0, 1, NOW(3), NOW(3))");
    const std::string before = rows("registries");
    ToolRun again = reapply();
    ASSERT_EQ(again.status, 0) << again.out;
    // The booleans stay: tinyint(1) with default 1 is a boolean defaulting to true.
    EXPECT_THAT(changes(reconcilerStatements(again.out)),
                ElementsAre("ALTER TABLE `registries` MODIFY COLUMN `name` varchar(50) NOT NULL"));
    EXPECT_EQ(db_->scalar("SELECT column_type FROM information_schema.columns WHERE table_schema = DATABASE() AND "
                          "table_name = 'registries' AND column_name = 'name'"),
              "varchar(50)");
    EXPECT_EQ(rows("registries"), before);
}

struct UniqueCase {
    const char* what;
    std::vector<std::string> setup;
    std::vector<std::string> expected;
};

TEST_P(MysqlColumns, SingleColumnUniquenessComesFromTheOwnIndexOnly) {
    migrate();
    const UniqueCase cases[] = {
        {"an extra unique index is dropped",
         {"CREATE UNIQUE INDEX extra_name ON registries (name)"},
         {"DROP INDEX `extra_name` ON `registries`"}},
        {"a uni_ constraint gives way to the own index",
         {"ALTER TABLE registries DROP INDEX idx_registry_name",
          "ALTER TABLE registries ADD CONSTRAINT uni_registries_name UNIQUE (name)"},
         {"ALTER TABLE `registries` DROP CONSTRAINT `uni_registries_name`",
          "CREATE UNIQUE INDEX `idx_registry_name` ON `registries`(`name`)"}},
        {"a uni_ constraint beside the own index is dropped",
         {"ALTER TABLE registries ADD CONSTRAINT uni_registries_name UNIQUE (name)"},
         {"ALTER TABLE `registries` DROP CONSTRAINT `uni_registries_name`"}},
        {"a missing own index is created once",
         {"ALTER TABLE packages DROP INDEX idx_package_storage_key"},
         {"CREATE UNIQUE INDEX `idx_package_storage_key` ON `packages`(`storage_key`)"}},
    };
    const std::string before = rows("registries");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& st : c.setup) db_->exec(st);
        ToolRun again = reapply();
        ASSERT_EQ(again.status, 0) << again.out;
        EXPECT_EQ(changes(reconcilerStatements(again.out)), c.expected);
        EXPECT_EQ(db_->scalar("SELECT group_concat(DISTINCT index_name ORDER BY index_name) FROM "
                              "information_schema.statistics WHERE table_schema = DATABASE() AND table_name = "
                              "'registries' AND column_name = 'name'"),
                  "idx_registry_name");
        EXPECT_EQ(rows("registries"), before);
    }
}

INSTANTIATE_DIALECTS(MysqlColumns, DialectKind::Mysql);

class PostgresColumns : public Columns {};

TEST_P(PostgresColumns, OtherTypesAreAlteredInPlace) {
    migrate();
    // The view reads packages.registry_id, whose type a view would pin; the migration makes it again.
    db_->exec("DROP VIEW v_vulnerable_packages");
    for (const char* st : {
             "ALTER TABLE registries ALTER COLUMN enabled DROP DEFAULT",
             "ALTER TABLE registries ALTER COLUMN enabled TYPE smallint USING CASE WHEN enabled THEN 1 ELSE 0 END",
             "ALTER TABLE registries ALTER COLUMN enabled SET DEFAULT 1",
             "ALTER TABLE registries ALTER COLUMN scan_by_default DROP DEFAULT",
             "ALTER TABLE registries ALTER COLUMN scan_by_default TYPE integer USING CASE WHEN scan_by_default THEN "
             "1 ELSE 0 END",
             "ALTER TABLE registries ALTER COLUMN scan_by_default SET DEFAULT 1",
             "UPDATE registries SET enabled = 0, scan_by_default = 0 WHERE name = 'go'",
             "ALTER TABLE packages ALTER COLUMN registry_id TYPE bigint, ALTER COLUMN registry_id DROP NOT NULL",
             "ALTER TABLE scan_results ALTER COLUMN package_id DROP NOT NULL",
             "INSERT INTO packages (registry_id, name, version, storage_key, size, cached_at, last_accessed, "
             "created_at, updated_at) SELECT id, 'left-pad', '1.3.0', 'npm/left-pad-1.3.0.tgz', 512, now(), now(), "
             "now(), now() FROM registries WHERE name = 'npm'",
         }) {
        db_->exec(st);
    }
    const std::string packages = rows("packages");
    ToolRun again = reapply();
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_THAT(changes(reconcilerStatements(again.out)),
                ElementsAre(R"(ALTER TABLE "registries" ALTER COLUMN "enabled" DROP DEFAULT)",
                            R"(ALTER TABLE "registries" ALTER COLUMN "enabled" TYPE boolean USING "enabled"::int::boolean)",
                            R"(ALTER TABLE "registries" ALTER COLUMN "enabled" SET DEFAULT true)",
                            R"(ALTER TABLE "registries" ALTER COLUMN "scan_by_default" DROP DEFAULT)",
                            R"(ALTER TABLE "registries" ALTER COLUMN "scan_by_default" TYPE boolean USING "scan_by_default"::boolean)",
                            R"(ALTER TABLE "registries" ALTER COLUMN "scan_by_default" SET DEFAULT true)",
                            R"(ALTER TABLE "packages" ALTER COLUMN "registry_id" TYPE integer USING "registry_id"::integer)",
                            R"(ALTER TABLE "packages" ALTER COLUMN "registry_id" SET NOT NULL)"));
    EXPECT_EQ(db_->scalar("SELECT string_agg(column_name || ' ' || data_type || ' ' || is_nullable || ' ' || "
                          "coalesce(column_default, '-'), ', ' ORDER BY column_name) FROM information_schema.columns "
                          "WHERE table_schema = CURRENT_SCHEMA() AND ((table_name = 'registries' AND column_name IN "
                          "('enabled', 'scan_by_default')) OR (table_name = 'packages' AND column_name = "
                          "'registry_id') OR (table_name = 'scan_results' AND column_name = 'package_id'))"),
              "enabled boolean NO true, package_id bigint YES -, registry_id integer NO -, scan_by_default boolean NO "
              "true");
    EXPECT_EQ(db_->scalar("SELECT string_agg(name || '=' || enabled || '/' || scan_by_default, ',' ORDER BY id) FROM "
                          "registries"),
              "npm=true/true,pypi=true/true,go=false/false");
    EXPECT_EQ(rows("packages"), packages);
}

TEST_P(PostgresColumns, OnlyTheUniConstraintIsDropped) {
    migrate();
    const std::string before = rows("registries");
    db_->exec("ALTER TABLE registries ADD CONSTRAINT uni_registries_name UNIQUE (name)");
    ToolRun again = reapply();
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_THAT(changes(reconcilerStatements(again.out)),
                ElementsAre(R"(ALTER TABLE "registries" DROP CONSTRAINT "uni_registries_name")"));

    // A uniqueness of another name is no constraint of ours: it stays, and nothing fails over it.
    db_->exec("ALTER TABLE registries ADD CONSTRAINT registries_name_key UNIQUE (name)");
    ToolRun other = reapply();
    ASSERT_EQ(other.status, 0) << other.out;
    EXPECT_THAT(changes(reconcilerStatements(other.out)), IsEmpty());
    EXPECT_EQ(db_->scalar("SELECT string_agg(constraint_name, ',' ORDER BY constraint_name) FROM "
                          "information_schema.table_constraints WHERE table_schema = CURRENT_SCHEMA() AND table_name "
                          "= 'registries' AND constraint_type = 'UNIQUE'"),
              "registries_name_key");
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pg_indexes WHERE tablename = 'registries' AND indexname = "
                          "'idx_registry_name'"),
              "1");
    EXPECT_EQ(rows("registries"), before);
}

INSTANTIATE_DIALECTS(PostgresColumns, DialectKind::Postgres);

class SqliteColumns : public Columns {
protected:
    /// The tool against this database with foreign-key enforcement on.
    ToolRun runEnforced() {
        if (auto pool = db_->handle().pool()) (*pool)->close();
        return runTool({"--driver", "sqlite", "--dsn", "file:" + db_->dsn() + "?_fk=1", "--action", "migrate"});
    }
    void reshape(const std::string& table, const std::string& from, const std::string& to) {
        ASSERT_TRUE(reshapeSqliteTable(*db_, table, from, to)) << storedDefinition(table);
    }
    /// A package row of the given registry, written while enforcement is off.
    void insertPackage(const std::string& registryId, const std::string& name) {
        db_->exec("INSERT INTO packages (registry_id, name, version, storage_key, size, cached_at, last_accessed, "
                  "created_at, updated_at) VALUES (" + registryId + ", '" + name + "', '1.0.0', 'npm/" + name +
                  "', 512, '2026-01-01 00:00:00', '2026-01-02 00:00:00', '2026-01-01 00:00:00', '2026-01-01 "
                  "00:00:00')");
    }
    std::string storedDefinition(const std::string& table) {
        return db_->scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
    }
    std::string indexNames(const std::string& table) {
        return db_->scalar("SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'index' "
                           "AND tbl_name = '" + table + "' AND sql IS NOT NULL ORDER BY name)");
    }
};

TEST_P(SqliteColumns, AnotherDeclaredTypeRebuildsTheTableWithEnforcementOff) {
    ToolRun first = runEnforced();
    ASSERT_EQ(first.status, 0) << first.out;
    insertPackage("1", "left-pad");
    db_->exec("INSERT INTO package_metadata (package_id, author, created_at, updated_at) VALUES (1, 'azer', "
              "'2026-01-01 00:00:00', '2026-01-01 00:00:00')");
    db_->exec("INSERT INTO scan_results (package_id, scanner, scanned_at, status, created_at, updated_at) VALUES "
              "(1, 'trivy', '2026-01-01 00:00:00', 'clean', '2026-01-01 00:00:00', '2026-01-01 00:00:00')");
    reshape("packages", "`size` integer NOT NULL", "`size` bigint NOT NULL");
    const std::string packages = rows("packages"), metadata = rows("package_metadata", "package_id"),
                      scans = rows("scan_results");
    const std::string indexes = indexNames("packages");
    db_->exec("DELETE FROM pakstow_migrations");

    ToolRun again = runEnforced();
    ASSERT_EQ(again.status, 0) << again.out;
    const auto changed = changes(reconcilerStatements(again.out));
    ASSERT_GE(changed.size(), 6u);
    EXPECT_EQ(changed[0], "PRAGMA foreign_keys = OFF");
    EXPECT_THAT(changed[1], ::testing::StartsWith("CREATE TABLE `packages__temp` (`id` integer PRIMARY KEY "
                                                  "AUTOINCREMENT,"));
    EXPECT_THAT(changed[1], HasSubstr(",`size` integer NOT NULL,"));
    EXPECT_THAT(changed[2], ::testing::StartsWith("INSERT INTO `packages__temp`(`id`,`registry_id`,`name`,"));
    EXPECT_EQ(changed[3], "DROP TABLE `packages`");
    EXPECT_EQ(changed[4], "ALTER TABLE `packages__temp` RENAME TO `packages`");
    EXPECT_EQ(changed[5], "PRAGMA foreign_keys = ON");
    // The rebuild dropped the indexes with the old table; each is created again, and nothing else.
    ASSERT_EQ(changed.size(), 6u + 17u);
    for (std::size_t i = 6; i < changed.size(); ++i) {
        EXPECT_THAT(changed[i], ::testing::MatchesRegex("CREATE (UNIQUE )?INDEX `idx_[a-z_0-9]+` ON `packages`.*"));
    }
    EXPECT_THAT(storedDefinition("packages"), HasSubstr("`size` integer NOT NULL"));
    EXPECT_EQ(indexNames("packages"), indexes);
    EXPECT_EQ(rows("packages"), packages);
    EXPECT_EQ(rows("package_metadata", "package_id"), metadata);
    EXPECT_EQ(rows("scan_results"), scans);
    EXPECT_EQ(db_->scalar("PRAGMA foreign_key_check"), "<null>");
}

TEST_P(SqliteColumns, ARebuildRefusesRowsThatBreakAForeignKey) {
    ToolRun first = runEnforced();
    ASSERT_EQ(first.status, 0) << first.out;
    insertPackage("99", "orphan");  // a registry that does not exist
    reshape("packages", "`size` integer NOT NULL", "`size` bigint NOT NULL");
    const std::string packages = rows("packages");
    db_->exec("DELETE FROM pakstow_migrations");

    ToolRun again = runEnforced();
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(plain(again.out), HasSubstr("error=\"migration failed: FOREIGN KEY constraint failed\""));
    const auto changed = changes(reconcilerStatements(again.out));
    ASSERT_FALSE(changed.empty());
    EXPECT_EQ(changed.front(), "PRAGMA foreign_keys = OFF");
    EXPECT_EQ(changed.back(), "PRAGMA foreign_keys = ON");
    EXPECT_THAT(storedDefinition("packages"), HasSubstr("`size` bigint NOT NULL"));
    EXPECT_EQ(rows("packages"), packages);
}

TEST_P(SqliteColumns, AUniConstraintIsRebuiltAway) {
    migrate();
    reshape("registries", "`deleted_at` datetime", "`deleted_at` datetime,CONSTRAINT `uni_registries_name` UNIQUE (`name`)");
    const std::string before = rows("registries");
    ToolRun again = reapply();
    ASSERT_EQ(again.status, 0) << again.out;
    const auto changed = changes(reconcilerStatements(again.out));
    ASSERT_EQ(changed.size(), 4u + 3u);
    EXPECT_EQ(changed[0],
              "CREATE TABLE `registries__temp` (`id` integer PRIMARY KEY AUTOINCREMENT,`name` text NOT "
              "NULL,`display_name` text NOT NULL,`upstream_url` text NOT NULL,`enabled` numeric NOT NULL DEFAULT "
              "true,`scan_by_default` numeric NOT NULL DEFAULT true,`created_at` datetime NOT NULL,`updated_at` "
              "datetime NOT NULL,`deleted_at` datetime)");
    EXPECT_EQ(changed[3], "ALTER TABLE `registries__temp` RENAME TO `registries`");
    EXPECT_THAT(storedDefinition("registries"), Not(HasSubstr("uni_registries_name")));
    EXPECT_EQ(indexNames("registries"), "idx_registries_deleted_at,idx_registry_enabled,idx_registry_name");
    EXPECT_EQ(rows("registries"), before);
}

INSTANTIATE_DIALECTS(SqliteColumns, DialectKind::Sqlite);

}  // namespace
}  // namespace e2e
