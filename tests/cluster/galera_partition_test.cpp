// A Galera node cut off from the network in the middle of a run: nothing answers and nothing resets.
// The test runs in a network namespace of its own, with three nodes on loopback addresses of their
// own. The run and the other nodes reach node 1 at its first address, which is cut; the test's own
// session on node 1 reaches it at kNode1Aside, which never is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "cluster.hpp"
#include "cut_off_run.hpp"
#include "partition.hpp"
#include "store_tables.hpp"
#include "store_snapshot.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;

const std::vector<std::string> kNodes = {"127.0.0.11", "127.0.0.12", "127.0.0.13"};
const std::string kNode1Aside = "127.0.0.21";

std::string status(TestDatabase& node, const std::string& name) {
    return node.scalar("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '" +
                       name + "'");
}

// Node 1 loses the cluster, the two others keep the quorum: the run through node 1 ends within a
// minute, a rerun through node 2 completes the store, and node 1, healed, catches up with it.
TEST(GaleraPartition, NodeCutOffMidRunThenRerunThroughAnotherAndTheNodeRejoins) {
    if (const std::string why = enterPrivateNetwork(); !why.empty()) SKIP_OR_FAIL(why);
    auto first = NamespacedServer::galeraNode(nullptr, kNodes, {kNodes[0], kNode1Aside});
    ASSERT_TRUE(first->started());
    std::vector<std::unique_ptr<NamespacedServer>> others;
    for (const auto& address : {kNodes[1], kNodes[2]}) {
        others.push_back(NamespacedServer::galeraNode(first.get(), kNodes, {address}));
        ASSERT_TRUE(others.back()->started());
    }
    // Each read of the test's waits until its node has applied what the cluster committed before.
    const std::string causal = "?wsrep_sync_wait=15";
    auto node1 = TestDatabase::attach(DialectKind::Mysql, first->dsn(kNode1Aside) + causal);
    auto node2 = TestDatabase::attach(DialectKind::Mysql, others[0]->dsn(kNodes[1]) + causal);
    // Node 1's state, read without waiting: a node out of the cluster times causal reads out.
    auto watcher = TestDatabase::attach(DialectKind::Mysql, first->dsn(kNode1Aside));

    // Rows the run must not lose: a table of the operator's, and two tables of the store that an
    // earlier run made, with a registry and a package of the operator's.
    node1->exec("CREATE TABLE operator_notes (id int PRIMARY KEY, note varchar(100) NOT NULL)");
    node1->exec("INSERT INTO operator_notes VALUES (1, 'keep'), (2, 'also keep')");
    node1->exec(std::string(kCreateRegistries.mysql));
    node1->exec(std::string(kCreatePackages.mysql));
    node1->exec("INSERT INTO registries (name, display_name, upstream_url, created_at, updated_at) "
                "VALUES ('internal', 'Internal', 'https://registry.internal.example', NOW(), NOW())");
    node1->exec("INSERT INTO packages (registry_id, name, version, storage_key, size, cached_at, last_accessed, "
                "created_at, updated_at) SELECT id, 'left-pad', '1.3.0', 'internal/left-pad-1.3.0', 10, NOW(), "
                "NOW(), NOW(), NOW() FROM registries WHERE name = 'internal'");

    // A session on node 1 inserts "npm" and does not commit: the run makes the other tables, then
    // waits for that row's lock to seed "npm" itself.
    auto holder = TestDatabase::attach(DialectKind::Mysql, first->dsn(kNode1Aside));
    holder->exec("START TRANSACTION");
    holder->exec("INSERT INTO registries (name, display_name, upstream_url, created_at, updated_at) "
                 "VALUES ('npm', 'npm', 'https://registry.npmjs.org', NOW(), NOW())");
    auto migrate = [](const std::string& dsn) {
        return std::vector<std::string>{"--driver", "mysql", "--dsn", dsn + "?wsrep_sync_wait=1", "--action",
                                        "migrate"};
    };
    ToolProcess run(migrate(first->dsn(kNodes[0])));
    ASSERT_TRUE(waitUntil("the run through node 1 waits for the held row lock", kCutWatchdog, [&] {
        return watcher->scalar("SELECT count(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT' "
                             "AND trx_query LIKE 'INSERT INTO `registries`%'") == "1";
    }));

    expectCutOffRunEnds(run, kNodes[0], "Lost connection");

    // The two other nodes go on as the cluster; node 1, alone, no longer takes writes.
    ASSERT_TRUE(waitUntil("nodes 2 and 3 go on without node 1", kCutWatchdog, [&] {
        return status(*node2, "WSREP_CLUSTER_SIZE") == "2" && status(*node2, "WSREP_CLUSTER_STATUS") == "Primary";
    }));
    EXPECT_EQ(status(*watcher, "WSREP_CLUSTER_STATUS"), "non-Primary");
    const ToolRun converged = ToolProcess(migrate(others[0]->dsn(kNodes[1]))).finish(kCutWatchdog);
    ASSERT_EQ(converged.status, 0) << converged.out;
    EXPECT_THAT(converged.out, HasSubstr("Migration completed successfully"));
    const OperatorData operatorData = {{"operator_notes"}, {"internal"}};
    const auto store = storeSnapshot(*node2);
    expectFullStore(store, DialectKind::Mysql, operatorData);
    EXPECT_EQ(node2->scalar("SELECT GROUP_CONCAT(note ORDER BY id SEPARATOR ', ') FROM operator_notes"),
              "keep, also keep");
    EXPECT_EQ(node2->scalar("SELECT CONCAT(r.name, ' ', p.name, ' ', p.version) FROM packages p "
                            "JOIN registries r ON r.id = p.registry_id"),
              "internal left-pad 1.3.0");

    // Healed, node 1 joins the cluster again and receives what it missed.
    holder.reset();
    heal(kNodes[0]);
    const auto healed = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil("node 1 joins the cluster again", kCutWatchdog, [&] {
        return status(*watcher, "WSREP_CLUSTER_SIZE") == "3" &&
               status(*watcher, "WSREP_LOCAL_STATE_COMMENT") == "Synced";
    }));
    std::cout << "[ measured ] heal to node 1 synced: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - healed).count() << " s" << std::endl;
    EXPECT_EQ(storeSnapshot(*node1), store);
    auto node3 = TestDatabase::attach(DialectKind::Mysql, others[1]->dsn(kNodes[2]) + causal);
    EXPECT_EQ(storeSnapshot(*node3), store);
}

}  // namespace
}  // namespace e2e
