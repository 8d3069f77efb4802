/*
 * Checks the rows that the migration puts into the registries table, and what happens when the
 * step is applied a second time. The later tests migrate, change a row by hand, take a snapshot,
 * make the tool forget the step and migrate again. They then compare the rows with the snapshot
 * and the traced seed statements with the expected lookups and inserts. A registry that is found
 * is left alone, and one that is not found is inserted.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class Seed : public StoreTest {
protected:
    /// Every column of every registry, in id order.
    std::vector<std::string> registryRows() { return rows("SELECT * FROM registries ORDER BY id"); }
    /// The seed query for one registry name, as the trace shows it.
    std::string seedQuery(const std::string& name) const {
        // Rows with deleted_at set do not match, so a soft-deleted registry counts as absent here.
        return "SELECT * FROM " + q("registries") + " WHERE name = " + v(name) + " AND " + q("registries") + "." +
               q("deleted_at") + " IS NULL ORDER BY " + q("registries") + "." + q("id") + " LIMIT 1";
    }
    /// The seed queries and inserts of a migrate run.
    std::vector<std::string> seedStatements(const ToolRun& run) const {
        std::vector<std::string> out;
        // The order of the trace is kept, so callers can compare the result as a sequence. The
        // WHERE in the first prefix leaves out selects that read the table without a filter.
        for (const auto& s : tracedStatements(run.out)) {
            if (s.starts_with("SELECT * FROM " + q("registries") + " WHERE ") ||
                s.starts_with("INSERT INTO " + q("registries"))) {
                out.push_back(s);
            }
        }
        return out;
    }
    std::string uniqueViolation() const {
        switch (dialect()) {
        case DialectKind::Postgres:
            // The backslashes are real characters of this raw string: the log escapes quotes
            // inside its quoted error value.
            return R"(duplicate key value violates unique constraint \"idx_registry_name\")";
        case DialectKind::Mysql: return "Duplicate entry 'npm' for key 'idx_registry_name'";
        case DialectKind::Sqlite: return "UNIQUE constraint failed: registries.name";
        }
        return {};
    }
};

TEST_P(Seed, MigrateSeedsTheThreeRegistriesWithEqualTimestamps) {
    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    // The CASE expressions turn booleans into words, because the dialects do not print them alike,
    // and compare the two timestamps inside the database.
    EXPECT_EQ(rows("SELECT id, name, display_name, upstream_url, CASE WHEN enabled THEN 'on' ELSE 'off' END, "
                   "CASE WHEN scan_by_default THEN 'on' ELSE 'off' END, "
                   "CASE WHEN created_at = updated_at THEN 'same' ELSE 'apart' END, deleted_at "
                   "FROM registries ORDER BY id"),
              (std::vector<std::string>{
                  "1|npm|NPM Registry|https://registry.yarnpkg.com|on|on|same|<null>",
                  "2|pypi|PyPI|https://pypi.org|on|on|same|<null>",
                  "3|go|Go Modules|https://proxy.golang.org|on|on|same|<null>",
              }));
    if (is(DialectKind::Sqlite)) {
        // SQLite keeps the time as text: date, time, trailing zeros of the fraction cut, then the zone offset.
        for (const auto& at : rows("SELECT created_at FROM registries")) {
            // The whole text must match. A time ending in 12.5+00:00 or 12+00:00 passes, while
            // 12.50+00:00 does not, as a fraction must end in a nonzero digit.
            EXPECT_THAT(at, MatchesRegex(R"([0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2})"
                                         R"((\.[0-9]*[1-9])?\+00:00)"));
        }
    }
}

TEST_P(Seed, ApplyingAgainChangesNothingAndLeavesAnEditedRegistryAlone) {
    ASSERT_EQ(db_->run({"--action", "migrate"}).status, 0);
    db_->exec("UPDATE registries SET display_name = 'Our npm', upstream_url = 'https://npm.example', "
              "enabled = false, scan_by_default = false WHERE name = 'npm'");
    // Taken after the edit, so the comparison below covers the edited values and the timestamps as
    // well.
    const std::vector<std::string> before = registryRows();
    forgetMigration();

    ToolRun again = db_->run({"--action", "migrate"});
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(schemaChanges(tracedStatements(again.out)), std::vector<std::string>{});
    // Three lookups and no insert: each name is found, and the lookup ignores the columns that
    // were edited.
    EXPECT_EQ(seedStatements(again), (std::vector<std::string>{seedQuery("npm"), seedQuery("pypi"), seedQuery("go")}));
    EXPECT_EQ(registryRows(), before);
    EXPECT_EQ(db_->scalar("SELECT display_name FROM registries WHERE name = 'npm'"), "Our npm");
}

TEST_P(Seed, ASoftDeletedRegistryIsNotFoundAndItsInsertFailsTheStep) {
    ASSERT_EQ(db_->run({"--action", "migrate"}).status, 0);
    // The lookup skips this row, but the unique index on the name still counts it, so the insert
    // that follows collides.
    db_->exec("UPDATE registries SET deleted_at = updated_at WHERE name = 'npm'");
    const std::vector<std::string> before = registryRows();
    forgetMigration();

    ToolRun again = db_->run({"--action", "migrate"});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(plain(again.out), HasSubstr("FTL Migration failed error=\"migration failed: "));
    EXPECT_THAT(plain(again.out), HasSubstr(uniqueViolation()));
    auto seeds = seedStatements(again);
    // The run stops at the first failure: the lookup and insert for npm are sent, and pypi and go
    // are never looked up.
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_EQ(seeds[0], seedQuery("npm"));
    EXPECT_THAT(seeds[1], ::testing::StartsWith("INSERT INTO " + q("registries") + " ("));
    EXPECT_EQ(registryRows(), before);
    // A failed step is not recorded, so the tracking table stays empty.
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
}

INSTANTIATE_DIALECTS(Seed);

}  // namespace
}  // namespace e2e
