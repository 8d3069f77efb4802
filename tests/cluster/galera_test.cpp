#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>

#include "background_process.hpp"
#include "cluster.hpp"
#include "db/registry.hpp"
#include "store_tables.hpp"
#include "store_snapshot.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

constexpr std::chrono::seconds kRunLimit{120};
constexpr int kNodes = 3;
/// A statement that replicates to every node in total order waits this long at most, unless the
/// node has wedged it.
constexpr int kWedgedSeconds = 20;

/// The three-node Galera cluster that ctest's fixture started. The tests hold a resource lock, so
/// only one uses it at a time; a test that kills a node has it restored in TearDown.
class Galera : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        topology_ = Topology::load(clusterDir() + "/galera", &why);
        if (!topology_) SKIP_OR_FAIL(why);
        for (int n = 1; n <= kNodes; ++n) ports_[n - 1] = (*topology_)["CLUSTER_GALERA_NODE" + std::to_string(n) + "_PORT"];
        user_ = (*topology_)["CLUSTER_GALERA_USER"];
        password_ = (*topology_)["CLUSTER_GALERA_PASSWORD"];
        ASSERT_NO_FATAL_FAILURE(restoreNodes());
        ASSERT_NO_FATAL_FAILURE(createDatabase(currentTestName()));
    }

    /// Makes the test's database through node 1, and waits until every node has it.
    void createDatabase(const std::string& name) {
        db_.reset();
        db_ = TestDatabase::create(DialectKind::Mysql, name, dsnFor(1, ""));
        ASSERT_TRUE(db_);
        database_ = db_->scalar("SELECT DATABASE()");
        for (int n = 2; n <= kNodes; ++n) {
            auto node = TestDatabase::attach(DialectKind::Mysql, dsnFor(n, "", "wsrep_sync_wait=1"));
            ASSERT_EQ(node->scalar("SELECT count(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" +
                                   database_ + "'"),
                      "1");
        }
    }

    void TearDown() override {
        db_.reset();
        if (!topology_) return;
        restartWedgedNodes();
        restoreNodes();
    }

    /// A node that holds a session stuck in the wait for its turn in the cluster's total order
    /// takes every later schema change on it into the same wait: it is killed, to join afresh.
    /// True when one was.
    bool restartWedgedNodes() {
        bool killed = false;
        for (int n = 1; n <= kNodes; ++n) {
            const std::string sessions = wedgedSessions(n);
            if (sessions.empty()) continue;
            std::cout << "restarting a wedged node: " << sessions;
            const ToolRun kill = clusterScript({"galera", "kill", topology_->dir(), std::to_string(n)});
            EXPECT_EQ(kill.status, 0) << kill.out << kill.err;
            killed = true;
        }
        return killed;
    }

    /// Starts any node that is down, and waits until all have joined.
    void restoreNodes() {
        const ToolRun start = clusterScript({"galera", "start", topology_->dir()});
        ASSERT_EQ(start.status, 0) << start.out << start.err;
    }

    std::string dsnFor(int node, const std::string& database, const std::string& query = "") const {
        return user_ + ":" + password_ + "@tcp(127.0.0.1:" + ports_[node - 1] + ")/" + database +
               (query.empty() ? "" : "?" + query);
    }
    /// The test's database through one node, for the tool, as the README advises for a cluster: each
    /// read first waits until the node has applied what the cluster committed before it, so that
    /// a run sees what an earlier run through another node did.
    std::string dsn(int node) const { return dsnFor(node, database_, "wsrep_sync_wait=1"); }
    /// The test's database through one node, for reading: each read waits until the node has
    /// applied every write the cluster ordered before it.
    std::unique_ptr<TestDatabase> onNode(int node) const {
        return TestDatabase::attach(DialectKind::Mysql, dsnFor(node, database_, "wsrep_sync_wait=15"));
    }
    /// A session of the test's own on one node, which waits for nothing before it reads.
    std::unique_ptr<TestDatabase> sessionOn(int node) const {
        return TestDatabase::attach(DialectKind::Mysql, dsnFor(node, database_));
    }

    /// The sessions of one node that have waited longer than any schema change should to run in
    /// the cluster's total order, one line each; empty too when the node does not answer.
    std::string wedgedSessions(int node) const {
        static std::ofstream nowhere("/dev/null");
        static db::TraceLog quiet(nowhere);
        auto admin = db::connectToDatabase("mysql", dsnFor(node, ""), quiet);
        if (!admin) return "";
        auto rows = (*admin)->query({"SELECT CONCAT('node " + std::to_string(node) + " session ', ID, ', ', COMMAND, "
                                     "' for ', TIME, ' s: ', LEFT(INFO, 60)) FROM information_schema.PROCESSLIST "
                                     "WHERE STATE = 'Waiting to execute in isolation' AND TIME > " +
                                         std::to_string(kWedgedSeconds),
                                     {}});
        if (!rows) return "";
        std::string lines;
        for (const auto& row : rows->values) lines += row[0].value_or("") + "\n";
        return lines;
    }

    ToolRun tool(const std::string& connString, const std::string& action) const {
        return runToolWithin(kRunLimit, {"--driver", "mysql", "--dsn", connString, "--action", action});
    }

    /// Every node holds the same store as node 1, and that is the whole store.
    void expectFullStoreOnEveryNode(const OperatorData& operatorData = {}) {
        const auto first = storeSnapshot(*onNode(1));
        expectFullStore(first, DialectKind::Mysql, operatorData);
        for (int n = 2; n <= kNodes; ++n) {
            SCOPED_TRACE("node " + std::to_string(n));
            EXPECT_EQ(storeSnapshot(*onNode(n)), first);
        }
    }

    std::optional<Topology> topology_;
    std::array<std::string, kNodes> ports_;
    std::string user_, password_, database_;
    std::unique_ptr<TestDatabase> db_;
};

TEST_F(Galera, MigrateThroughOneNodeLeavesTheSameStoreOnEveryNode) {
    // The cluster refuses tables without a primary key, so the store passes only with one on each.
    EXPECT_THAT(onNode(2)->execError("CREATE TABLE operator_without_key (note text)"),
                HasSubstr("Galera replication not supported"));

    // A plain string: one run through one node needs nothing more.
    const ToolRun run = tool(dsnFor(1, database_), "migrate");
    ASSERT_EQ(run.status, 0) << run.out;
    expectFullStoreOnEveryNode();
}

TEST_F(Galera, RollbackThroughAnotherNodeLeavesOnlyTheTrackingTableOnEveryNode) {
    ToolRun run = tool(dsn(1), "migrate");
    ASSERT_EQ(run.status, 0) << run.out;
    run = tool(dsn(2), "rollback");
    ASSERT_EQ(run.status, 0) << run.out;
    for (int n = 1; n <= kNodes; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        EXPECT_EQ(storeSnapshot(*onNode(n)), (std::vector<std::string>{"object pakstow_migrations",
                                                                      "column pakstow_migrations.id varchar(255) NOT NULL"}));
    }
}

TEST_F(Galera, RerunThroughAnotherNodeConvergesAfterANodeDiesMidRun) {
    // Rows the run must not lose, and two tables of the store that an earlier run made.
    db_->exec("CREATE TABLE operator_notes (id int PRIMARY KEY, note varchar(100) NOT NULL)");
    db_->exec("INSERT INTO operator_notes VALUES (1, 'keep'), (2, 'also keep')");
    db_->exec(std::string(kCreateRegistries.mysql));
    db_->exec(std::string(kCreatePackages.mysql));

    // A session on node 3 inserts "npm" and does not commit: the run through node 3 makes the other
    // tables, then waits for that row's lock to seed "npm" itself.
    auto holder = sessionOn(3);
    holder->exec("START TRANSACTION");
    holder->exec("INSERT INTO registries (name, display_name, upstream_url, created_at, updated_at) "
                 "VALUES ('npm', 'npm', 'https://registry.npmjs.org', NOW(), NOW())");
    auto run = startTool({"--driver", "mysql", "--dsn", dsn(3), "--action", "migrate"});
    auto watcher = sessionOn(3);
    ASSERT_TRUE(waitUntil("the run through node 3 waits for the held row lock", kRunLimit, [&] {
        return watcher->scalar("SELECT count(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT' "
                               "AND trx_query LIKE 'INSERT INTO `registries`%'") == "1";
    })) << run->output();

    const ToolRun kill = clusterScript({"galera", "kill", topology_->dir(), "3"});
    ASSERT_EQ(kill.status, 0) << kill.out << kill.err;
    const ToolRun cut = run->finish(kRunLimit);
    EXPECT_EQ(cut.status, 1) << cut.out;
    EXPECT_THAT(fatalError(cut), HasSubstr("migration failed: Lost connection to server during query"));

    const ToolRun again = tool(dsn(1), "migrate");
    ASSERT_EQ(again.status, 0) << again.out;
    const OperatorData operatorData{{"operator_notes"}, {}};
    expectFullStore(storeSnapshot(*onNode(1)), DialectKind::Mysql, operatorData);

    // Node 3 joins again and catches up with what the others did without it.
    ASSERT_NO_FATAL_FAILURE(restoreNodes());
    expectFullStoreOnEveryNode(operatorData);
    for (int n = 1; n <= kNodes; ++n) {
        SCOPED_TRACE("node " + std::to_string(n));
        EXPECT_EQ(onNode(n)->scalar("SELECT GROUP_CONCAT(note ORDER BY id SEPARATOR ', ') FROM operator_notes"),
                  "keep, also keep");
    }
}

TEST_F(Galera, RunsStartedTogetherOnTwoNodesEndAndARerunConverges) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_NO_FATAL_FAILURE(createDatabase(currentTestName() + std::to_string(round)));

        // With the read time-out the README advises, a statement that a node never answers ends
        // the run instead of holding it for good.
        const std::string guarded = "wsrep_sync_wait=1&readTimeout=30s";
        auto first = startTool({"--driver", "mysql", "--dsn", dsnFor(1, database_, guarded), "--action", "migrate"});
        auto second = startTool({"--driver", "mysql", "--dsn", dsnFor(2, database_, guarded), "--action", "migrate"});
        for (const ToolRun& run : {first->finish(kRunLimit), second->finish(kRunLimit)}) {
            // Either run may lose a race to the other: it then ends with the cluster's error.
            EXPECT_THAT(run.status, AnyOf(0, 1)) << run.out;
            if (run.status == 1) {
                EXPECT_THAT(fatalError(run), HasSubstr("migration failed: ")) << run.out;
            }
        }
        // Two nodes that make the view at once can wedge it on one of them (see the README): that
        // node is restarted, as an operator would, before the run again.
        if (restartWedgedNodes()) {
            ASSERT_NO_FATAL_FAILURE(restoreNodes());
        }

        const ToolRun rerun = tool(dsn(3), "migrate");
        ASSERT_EQ(rerun.status, 0) << rerun.out;
        // Exactly the three seeded registries, each once.
        expectFullStoreOnEveryNode();
    }
}

}  // namespace
}  // namespace e2e
