/*
 * Runs the migration tool through its actions (migrate, rollback, rollback-to, list) and checks
 * the exit status, the log lines and the SQL statements found in its trace. The fixture builds the
 * expected statements as text for the current dialect, so one test body serves every dialect it is
 * instantiated for. Runs within a test share one database, so most tests migrate first and then
 * look at what a later action does with the tracking row that was left. Failure cases also check
 * what was not sent or not created.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialect_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The helpers return whole statements that are compared for equality with the trace, so spacing
// and quoting must match to the character.
class Runner : public DialectTest {
protected:
    /// The statements that test whether the tracking table exists.
    std::vector<std::string> existenceTest() { return tableExistenceQueries("pakstow_migrations"); }
    // Migrate sends this count before it applies the step, and rollback sends it to find out
    // whether there is anything to revert.
    std::string hasRun() const {
        return "SELECT count(*) FROM " + q("pakstow_migrations") + " WHERE id = " + v("202601030001");
    }
    // Only the type of the id column depends on the dialect: text on SQLite, varchar(255) on the
    // others.
    std::string createTracking() const {
        return "CREATE TABLE " + q("pakstow_migrations") + " (" + q("id") + " " +
               (is(DialectKind::Sqlite) ? "text" : "varchar(255)") + ",PRIMARY KEY (" + q("id") + "))";
    }
};

TEST_P(Runner, MigrateCreatesTrackingTableThenRecordsTheStep) {
    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto statements = tracedStatements(run.out);
    std::vector<std::string> expected = existenceTest();
    auto again = existenceTest();
    // The first run tests for the table twice before creating it. The second copy comes from its
    // own vector, because a vector must not be given its own range to insert.
    expected.insert(expected.end(), again.begin(), again.end());
    expected.push_back(createTracking());
    expected.push_back(hasRun());
    // One statement more than the prefix, for the final INSERT. The assertion also keeps the
    // iterator below from running past the end.
    ASSERT_GE(statements.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(statements.begin(), statements.begin() + static_cast<long>(expected.size())),
              expected);
    // The step is recorded last, after its own statements, which this test does not spell out.
    EXPECT_EQ(statements.back(),
              "INSERT INTO " + q("pakstow_migrations") + " (" + q("id") + ") VALUES (" + v("202601030001") + ")");
    const std::string out = plain(run.out);
    EXPECT_THAT(out, HasSubstr("INF Running migrations..."));
    EXPECT_THAT(out, HasSubstr("INF ✓ All migrations applied successfully"));
    EXPECT_THAT(out, HasSubstr("src/migrate/runner.cpp:"));
    EXPECT_EQ(db_->scalar("SELECT id FROM pakstow_migrations"), "202601030001");

    ToolRun second = db_->run({"--action", "migrate"});
    ASSERT_EQ(second.status, 0) << second.out;
    // Now the table exists and the count finds the row, so one existence test and one count are
    // all that is sent.
    expected = existenceTest();
    expected.push_back(hasRun());
    EXPECT_EQ(tracedStatements(second.out), expected);
}

TEST_P(Runner, RollbackAndListBeforeTheTrackingTableExistFailWithoutCreatingIt) {
    ToolRun rollback = db_->run({"--action", "rollback"});
    EXPECT_EQ(rollback.status, 1);
    EXPECT_THAT(plain(rollback.out), HasSubstr("FTL Migration failed error=\"rollback failed: "));
    // Rollback goes straight to the count without testing for the table, and that query is what
    // fails.
    EXPECT_EQ(tracedStatements(rollback.out), std::vector<std::string>{hasRun()});

    ToolRun list = db_->run({"--action", "list"});
    EXPECT_EQ(list.status, 1);
    const std::string out = plain(list.out);
    // The heading is logged before the table is read, so it appears even though the action fails.
    EXPECT_THAT(out, HasSubstr("INF Applied migrations:"));
    EXPECT_THAT(out, HasSubstr("error=\"failed to list migrations: "));
    EXPECT_EQ(tracedStatements(list.out), std::vector<std::string>{"SELECT * FROM " + q("pakstow_migrations")});
    EXPECT_FALSE(tableExists("pakstow_migrations"));
}

TEST_P(Runner, RollbackRevertsTheStepAndThenFindsNothingToRevert) {
    // Running without arguments migrates too, which leaves one tracking row for the rollback.
    ASSERT_EQ(db_->run({}).status, 0);
    ToolRun rollback = db_->run({"--action", "rollback"});
    ASSERT_EQ(rollback.status, 0) << rollback.out;
    const std::string out = plain(rollback.out);
    EXPECT_THAT(out, HasSubstr("WRN Rolling back last migration..."));
    EXPECT_THAT(out, HasSubstr("INF ✓ Rollback completed"));
    auto statements = tracedStatements(rollback.out);
    // The count and the DELETE must be two separate statements; front() and back() would otherwise
    // look at the same one, or at nothing.
    ASSERT_GE(statements.size(), 2u);
    EXPECT_EQ(statements.front(), hasRun());
    EXPECT_EQ(statements.back(), "DELETE FROM " + q("pakstow_migrations") + " WHERE id = " + v("202601030001"));
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");

    ToolRun again = db_->run({"--action", "rollback"});
    EXPECT_EQ(again.status, 1);
    EXPECT_THAT(plain(again.out),
                HasSubstr("error=\"rollback failed: migrator: Could not find last run migration\""));

    // An empty tracking table is a success for list, unlike a missing one, which gives status 1.
    ToolRun list = db_->run({"--action", "list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_THAT(plain(list.out), HasSubstr("INF Applied migrations:\n"));
    EXPECT_THAT(plain(list.out), HasSubstr("INF   (no migrations applied yet)\n"));
}

TEST_P(Runner, RollbackToTheOnlyStepSendsNothingAndAnUnknownTargetFails) {
    ASSERT_EQ(db_->run({}).status, 0);
    // The target itself stays applied. As it is the only step, nothing comes after it to revert
    // and no statement is sent.
    ToolRun same = db_->run({"--action", "rollback-to", "--target", "202601030001"});
    ASSERT_EQ(same.status, 0) << same.out;
    EXPECT_TRUE(tracedStatements(same.out).empty());
    EXPECT_THAT(plain(same.out), HasSubstr("WRN Rolling back to migration... target_id=202601030001"));
    EXPECT_THAT(plain(same.out), HasSubstr("INF ✓ Rollback completed target_id=202601030001"));

    // The ID with a trailing space shows that targets are compared exactly, without trimming. Each
    // unknown target is refused before any statement goes out.
    for (std::string target : {"202601030002", "202601030001 ", "unknown"}) {
        SCOPED_TRACE(target);
        ToolRun other = db_->run({"--action", "rollback-to", "--target", target});
        EXPECT_EQ(other.status, 1);
        EXPECT_TRUE(tracedStatements(other.out).empty());
        EXPECT_THAT(plain(other.out), HasSubstr("rollback to " + target +
                                                " failed: migrator: Tried to migrate to an ID that doesn't exist"));
    }
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "1");
}

TEST_P(Runner, ListShowsEveryRowRegisteredOrNot) {
    ASSERT_EQ(db_->run({}).status, 0);
    // This ID belongs to no step of the tool. List prints rows of the table, so the total is 2:
    // the applied step and this one.
    db_->exec("INSERT INTO pakstow_migrations (id) VALUES ('199901010000')");
    ToolRun list = db_->run({"--action", "list"});
    ASSERT_EQ(list.status, 0) << list.out;
    const std::string out = plain(list.out);
    EXPECT_THAT(out, HasSubstr("INF   ✓ id=202601030001\n"));
    EXPECT_THAT(out, HasSubstr("INF   ✓ id=199901010000\n"));
    EXPECT_THAT(out, HasSubstr("INF Applied migrations total=2\n"));

    // The extra row does not make a later migrate fail either.
    ToolRun migrate = db_->run({});
    EXPECT_EQ(migrate.status, 0) << migrate.out;
}

TEST_P(Runner, ActionsThatMatchNothingFailAfterReadiness) {
    // Action names are case-sensitive, and the name is judged only after the database is ready and
    // tracking is initialized, as the log lines below show.
    ToolRun wrong = db_->run({"--action", "Migrate"});
    EXPECT_EQ(wrong.status, 1);
    std::string out = plain(wrong.out);
    EXPECT_THAT(out, HasSubstr("INF Database is ready attempts=1"));
    EXPECT_THAT(out, HasSubstr("INF Migration tracking table initialized table=pakstow_migrations"));
    EXPECT_THAT(out, HasSubstr("error=\"unknown action: Migrate (use: migrate, rollback, rollback-to, list)\""));

    ToolRun noTarget = db_->run({"--action", "rollback-to"});
    EXPECT_EQ(noTarget.status, 1);
    EXPECT_THAT(plain(noTarget.out), HasSubstr("error=\"target migration ID required for rollback-to\""));
    // The missing target is noticed before any statement is sent.
    EXPECT_TRUE(tracedStatements(noTarget.out).empty());
}

INSTANTIATE_DIALECTS(Runner);

}  // namespace
}  // namespace e2e
