// A Galera node lost behind HAProxy in the middle of a run: it loses the other nodes but still answers
// SQL, so only a check of its cluster state tells HAProxy to stop sending writes there. The test runs
// in a network namespace of its own, with three nodes on loopback addresses of their own and HAProxy
// in front, sending every client to node 1 while it is Synced in the Primary component; the test's
// own sessions reach node 1 at kNode1Aside.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>

#include "cluster.hpp"
#include "cut_off_run.hpp"
#include "ha_stack.hpp"
#include "partition.hpp"
#include "store_tables.hpp"
#include "store_snapshot.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;

const std::vector<std::string> kNodes = {"127.0.0.11", "127.0.0.12", "127.0.0.13"};
const std::string kNode1Aside = "127.0.0.21";
const std::string kProxy = "127.0.0.20";

// Galera's default evs.suspect_timeout: a silent node leaves the Primary component after it.
constexpr std::chrono::seconds kGaleraSuspect{5};
// Then HAProxy's checks fail `fall` times, `inter` apart (one more for where the first falls, and one
// in flight may wait out its time-out), and it takes the node's sessions with it.
constexpr auto kProxyBound = kGaleraSuspect + (kHaproxyFall + 1) * kHaproxyInter + kHaproxyCheckTimeout;

std::string status(TestDatabase& node, const std::string& name) {
    return node.scalar("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = '" +
                       name + "'");
}

// Node 1 cut off from nodes 2 and 3 while the run through HAProxy waits on a row lock there: HAProxy
// sees node 1 leave the Primary component, closes the run's session and sends the rerun to node 2,
// which completes the store; node 1, healed, catches up with it.
TEST(GaleraBehindHaproxy, NodeLostMidRunThenRerunThroughHaproxyAndTheNodeRejoins) {
    if (const std::string why = missingPrograms({"haproxy", "socat"}); !why.empty()) SKIP_OR_FAIL(why);
    if (const std::string why = enterPrivateNetwork(); !why.empty()) SKIP_OR_FAIL(why);
    auto first = NamespacedServer::galeraNode(nullptr, kNodes, {kNodes[0], kNode1Aside});
    ASSERT_TRUE(first->started());
    std::vector<std::unique_ptr<NamespacedServer>> others;
    for (const auto& address : {kNodes[1], kNodes[2]}) {
        others.push_back(NamespacedServer::galeraNode(first.get(), kNodes, {address}));
        ASSERT_TRUE(others.back()->started());
    }
    Haproxy proxy("galera", kProxy, kNodes, first->password());
    ASSERT_TRUE(proxy.started());

    const std::string causal = "?wsrep_sync_wait=15";
    auto node1 = TestDatabase::attach(DialectKind::Mysql, first->dsn(kNode1Aside) + causal);
    auto node2 = TestDatabase::attach(DialectKind::Mysql, others[0]->dsn(kNodes[1]) + causal);
    auto watcher = TestDatabase::attach(DialectKind::Mysql, first->dsn(kNode1Aside));
    node1->exec("CREATE TABLE operator_notes (id int PRIMARY KEY, note varchar(100) NOT NULL)");
    node1->exec("INSERT INTO operator_notes VALUES (1, 'keep'), (2, 'also keep')");
    node1->exec(std::string(kCreateRegistries.mysql));
    node1->exec("INSERT INTO registries (name, display_name, upstream_url, created_at, updated_at) "
                "VALUES ('internal', 'Internal', 'https://registry.internal.example', NOW(), NOW())");

    // A session on node 1 inserts "npm" and does not commit: the run waits for that row's lock.
    auto holder = TestDatabase::attach(DialectKind::Mysql, first->dsn(kNode1Aside));
    holder->exec("START TRANSACTION");
    holder->exec("INSERT INTO registries (name, display_name, upstream_url, created_at, updated_at) "
                 "VALUES ('npm', 'npm', 'https://registry.npmjs.org', NOW(), NOW())");
    const std::vector<std::string> migrate = {
        "--driver", "mysql", "--dsn", partitionDsn(DialectKind::Mysql, kProxy, 3306, first->password()),
        "--action", "migrate"};
    ToolProcess run(migrate);
    ASSERT_TRUE(waitUntil("the run through HAProxy waits on node 1 for the held row lock", kCutWatchdog, [&] {
        return watcher->scalar("SELECT count(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT' "
                               "AND trx_query LIKE 'INSERT INTO `registries`%'") == "1";
    }));

    // Node 1 keeps answering HAProxy, but hears nothing from the other nodes.
    silenceBetween(kNodes[0], kNodes[1]);
    silenceBetween(kNodes[0], kNodes[2]);
    const auto cut = std::chrono::steady_clock::now();
    const ToolRun ended = run.finish(kCutWatchdog);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - cut;
    std::cout << "[ measured ] node 1 lost to the run's exit: " << took.count() << " s: " << fatalErrorText(ended)
              << std::endl;
    EXPECT_FALSE(ended.watchdogFired);
    EXPECT_EQ(ended.status, 1) << ended.out;
    EXPECT_THAT(fatalErrorText(ended), HasSubstr("Lost connection")) << ended.out;
    EXPECT_LT(took, kProxyBound);
    EXPECT_EQ(status(*watcher, "WSREP_CLUSTER_STATUS"), "non-Primary");
    EXPECT_EQ(proxy.routed(), (std::vector<std::string>{"node2", "node3"}));

    const ToolRun converged = ToolProcess(migrate).finish(kCutWatchdog);
    ASSERT_EQ(converged.status, 0) << converged.out;
    const OperatorData operatorData = {{"operator_notes"}, {"internal"}};
    const auto store = storeSnapshot(*node2);
    expectFullStore(store, DialectKind::Mysql, operatorData);
    EXPECT_EQ(node2->scalar("SELECT GROUP_CONCAT(note ORDER BY id SEPARATOR ', ') FROM operator_notes"),
              "keep, also keep");

    holder.reset();
    unsilenceBetween(kNodes[0], kNodes[1]);
    unsilenceBetween(kNodes[0], kNodes[2]);
    ASSERT_TRUE(waitUntil("node 1 joins the cluster again", kCutWatchdog, [&] {
        return status(*watcher, "WSREP_CLUSTER_SIZE") == "3" &&
               status(*watcher, "WSREP_LOCAL_STATE_COMMENT") == "Synced";
    }));
    EXPECT_EQ(storeSnapshot(*node1), store);
    auto node3 = TestDatabase::attach(DialectKind::Mysql, others[1]->dsn(kNodes[2]) + causal);
    EXPECT_EQ(storeSnapshot(*node3), store);
}

}  // namespace
}  // namespace e2e
