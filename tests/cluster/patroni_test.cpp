// PostgreSQL under Patroni, reached through HAProxy or through a list of hosts, while a run waits on a
// lock and the leader goes away: switched over, its postmaster killed, silent, or only HAProxy's path
// to it silent. Each test runs in a network namespace of its own with three members, one etcd and
// HAProxy on loopback addresses of their own, and each fault gets a database of its own. Every run
// has an application name of its own, which every member logs with each statement: a run's
// statements must show on one member only. The reruns come as a Job's would, on a back-off, and must
// converge once Patroni and HAProxy have settled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <thread>

#include "cluster.hpp"
#include "cut_off_run.hpp"
#include "ha_stack.hpp"
#include "operator_rows.hpp"
#include "partition.hpp"
#include "store_snapshot.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::SizeIs;

const std::string kEtcd = "127.0.0.10";
const std::vector<std::string> kMembers = {"127.0.0.11", "127.0.0.12", "127.0.0.13"};
const std::string kProxy = "127.0.0.20";

// Through HAProxy a run ends once HAProxy marks its member down and takes the member's sessions with
// it: `fall` failed checks, each `inter` after the last gave up, one interval more for where the
// first failed check falls, and a check that was in flight at the fault, which may wait out its own
// time-out.
constexpr auto kProxyBound =
    kHaproxyFall * (kHaproxyInter + kHaproxyCheckGivesUp) + kHaproxyInter + kHaproxyCheckTimeout;
// What the client says when HAProxy closes the run's session, and when the tool gives up on a silent peer.
const std::string kProxyClosed = "server closed the connection unexpectedly";
const std::string kTimedOut = "could not receive data from server: Connection timed out";

// The same command converges once Patroni has a new leader and HAProxy routes to it, plus one retry.
std::chrono::seconds settled() { return patroniTtl() + patroniLoopWait() + kHaproxyFall * kHaproxyInter; }

class PatroniStack : public ::testing::Test {
protected:
    /// Starts the members and, with `withProxy`, HAProxy in front of them.
    void start(bool withProxy) {
        if (const std::string why = missingPrograms({"patroni", "patronictl", "etcd", "haproxy", "socat"});
            !why.empty()) {
            SKIP_OR_FAIL(why);
        }
        if (const std::string why = enterPrivateNetwork(); !why.empty()) SKIP_OR_FAIL(why);
        cluster_ = std::make_unique<PatroniCluster>(kEtcd, kMembers);
        ASSERT_TRUE(cluster_->started());
        if (withProxy) {
            proxy_ = std::make_unique<Haproxy>("postgres", kProxy, kMembers, cluster_->password());
            ASSERT_TRUE(proxy_->started());
        }
    }

    std::string hostList() const { return kMembers[0] + "," + kMembers[1] + "," + kMembers[2]; }

    /// The tool's migrate of `database` through `route` (HAProxy's address or the host list), as
    /// client `application`.
    std::vector<std::string> migrate(const std::string& route, const std::string& database,
                                     const std::string& application) const {
        return {"--driver", "postgres", "--dsn",
                cluster_->dsn(route, database, "target_session_attrs=read-write&application_name=" + application),
                "--action", "migrate"};
    }

    /// A session of the test's own on member `member`, outside every route the runs take.
    std::unique_ptr<TestDatabase> on(int member, const std::string& database) const {
        return TestDatabase::attach(DialectKind::Postgres, cluster_->dsn(cluster_->address(member), database, ""));
    }

    /// A new database with the operator's rows, on the leader.
    void makeStore(const std::string& database) {
        on(cluster_->leader(), "pakstow_test")->exec("CREATE DATABASE " + database + " OWNER pakstow");
        addOperatorRows(*on(cluster_->leader(), database));
    }

    /// Starts migrate of `database` through `route` as client `application`, and returns once it waits
    /// for the registries, which a session on the leader holds in SHARE mode.
    std::unique_ptr<ToolProcess> startWaitingRun(const std::string& route, const std::string& database,
                                                 const std::string& application) {
        const int leader = cluster_->leader();
        holder_ = on(leader, database);
        holder_->exec("BEGIN");
        holder_->exec("LOCK TABLE registries IN SHARE MODE");
        auto run = std::make_unique<ToolProcess>(migrate(route, database, application));
        auto watcher = on(leader, database);
        EXPECT_TRUE(waitUntil("the run waits for the held lock", kCutWatchdog, [&] {
            return watcher->scalar("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                   "AND application_name = '" + application + "'") == "1";
        }));
        return run;
    }

    /// Brings about a fault with `action` of the cluster and `args`, and notes when.
    void fault(const std::string& action, const std::string& args = "") {
        faultAt_ = std::chrono::steady_clock::now();
        ASSERT_TRUE(cluster_->act(action, args));
    }

    /// Waits for `run` to end after the fault; checks it failed by itself within `bound`, with an error
    /// that `error` matches, having made nothing anywhere but the member it started on.
    void expectRunEnds(ToolProcess& run, const std::string& application, std::chrono::seconds bound,
                       const ::testing::Matcher<const std::string&>& error) {
        const ToolRun ended = run.finish(kCutWatchdog);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - faultAt_;
        std::cout << "[ measured ] " << application << ": fault to the run's exit " << took.count() << " s: "
                  << fatalErrorText(ended) << std::endl;
        EXPECT_FALSE(ended.watchdogFired);
        EXPECT_EQ(ended.status, 1) << ended.out;
        EXPECT_THAT(fatalErrorText(ended), error) << ended.out;
        EXPECT_THAT(plain(ended.out), ::testing::Not(HasSubstr("All migrations applied")));
        EXPECT_LT(took, bound);
        EXPECT_THAT(cluster_->membersThatRan(application), SizeIs(1));
        holder_.reset();
    }

    /// Reruns migrate of `database` through `route` on a Job's back-off until it succeeds, each attempt
    /// as a client of its own; checks it took no more attempts than settling for `settled` allows.
    void expectRerunConverges(const std::string& route, const std::string& database, const std::string& application,
                              std::chrono::seconds settled) {
        const BackoffRuns runs = runOnBackoff(
            [&](int attempt) { return migrate(route, database, application + "-" + std::to_string(attempt)); },
            std::chrono::seconds(150));
        const std::chrono::duration<double> sinceFault = std::chrono::steady_clock::now() - faultAt_;
        std::cout << "[ measured ] " << application << ": converged on attempt " << runs.attempts << ", "
                  << sinceFault.count() << " s after the fault" << std::endl;
        ASSERT_EQ(runs.last.status, 0) << runs.last.out;
        EXPECT_LE(runs.attempts, attemptsUntil(settled));
        for (int attempt = 1; attempt <= runs.attempts; ++attempt) {
            // An attempt that HAProxy turned away ran nothing anywhere.
            EXPECT_THAT(cluster_->membersThatRan(application + "-" + std::to_string(attempt)),
                        SizeIs(::testing::Le(1)))
                << attempt;
        }
    }

    /// Once every member runs again: the leader holds the whole store, recorded once, with the
    /// operator's rows, and every member holds the same.
    void expectStoreEverywhere(const std::string& database) {
        ASSERT_TRUE(cluster_->act("revive", "1"));  // waits until every member streams from the leader
        auto leader = on(cluster_->leader(), database);
        EXPECT_EQ(leader->scalar("SELECT count(*) FROM pakstow_migrations"), "1");
        const auto store = storeSnapshot(*leader);
        expectFullStore(store, DialectKind::Postgres, kOperatorData);
        expectOperatorRows(*leader);
        const std::string written = leader->scalar("SELECT pg_current_wal_lsn()");
        for (int member = 1; member <= cluster_->size(); ++member) {
            auto replica = on(member, database);
            ASSERT_TRUE(waitUntil("member " + std::to_string(member) + " replays the leader's WAL", kCutWatchdog, [&] {
                return replica->scalar("SELECT pg_is_in_recovery() = false OR pg_last_wal_replay_lsn() >= '" +
                                       written + "'::pg_lsn") == "t";
            }));
            EXPECT_EQ(storeSnapshot(*replica), store) << "member " << member;
        }
    }

    std::unique_ptr<PatroniCluster> cluster_;
    std::unique_ptr<Haproxy> proxy_;
    std::unique_ptr<TestDatabase> holder_;
    std::chrono::steady_clock::time_point faultAt_;
};

// A switchover closes the old leader's sessions, HAProxy's side among them: the run ends at once. A
// killed postmaster does the same, and Patroni starts it again on the same member. HAProxy's path to
// the leader gone silent: HAProxy marks the leader down and closes the run's session, and with no
// other member answering for the lead there is nowhere to go until the path heals.
TEST_F(PatroniStack, ThroughHaproxySwitchoverKilledPostmasterAndSilentPath) {
    start(true);
    if (HasFatalFailure() || IsSkipped()) return;

    makeStore("switchover");
    auto run = startWaitingRun(kProxy, "switchover", "proxy-switchover");
    fault("switchover");
    expectRunEnds(*run, "proxy-switchover", kProxyBound, HasSubstr(kProxyClosed));
    expectRerunConverges(kProxy, "switchover", "proxy-switchover-rerun", settled());
    expectStoreEverywhere("switchover");

    makeStore("killed");
    run = startWaitingRun(kProxy, "killed", "proxy-killed");
    fault("kill", std::to_string(cluster_->leader()) + " postmaster");
    expectRunEnds(*run, "proxy-killed", kProxyBound, HasSubstr(kProxyClosed));
    expectRerunConverges(kProxy, "killed", "proxy-killed-rerun", settled());
    expectStoreEverywhere("killed");

    makeStore("path");
    const int leader = cluster_->leader();
    run = startWaitingRun(kProxy, "path", "proxy-path");
    faultAt_ = std::chrono::steady_clock::now();
    silenceBetween(kProxy, cluster_->address(leader));
    expectRunEnds(*run, "proxy-path", kProxyBound, HasSubstr(kProxyClosed));
    EXPECT_EQ(cluster_->leader(), leader);
    const ToolRun stuck = runTool(migrate(kProxy, "path", "proxy-path-stuck"));
    EXPECT_EQ(stuck.status, 1) << stuck.out;
    unsilenceBetween(kProxy, cluster_->address(leader));
    ASSERT_TRUE(waitUntil("HAProxy routes to the leader again", kCutWatchdog,
                          [&] { return proxy_->routed() == std::vector<std::string>{"member" + std::to_string(leader)}; }));
    expectRerunConverges(kProxy, "path", "proxy-path-rerun", std::chrono::seconds(0));
    expectStoreEverywhere("path");
}

// The leader silent as a whole: cut off from etcd, Patroni there steps down, another member takes the
// lead when the leader's key expires, and HAProxy marks the old leader down and closes the run's
// session. Healed, the old leader comes back as a replica of the new one (rewound as need be).
TEST_F(PatroniStack, ThroughHaproxySilentLeader) {
    start(true);
    if (HasFatalFailure() || IsSkipped()) return;
    makeStore("silent");
    const int leader = cluster_->leader();
    auto run = startWaitingRun(kProxy, "silent", "proxy-silent");
    fault("silence", std::to_string(leader));
    expectRunEnds(*run, "proxy-silent", kProxyBound, HasSubstr(kProxyClosed));
    expectRerunConverges(kProxy, "silent", "proxy-silent-rerun", settled());
    ASSERT_TRUE(cluster_->act("heal", std::to_string(leader)));
    expectStoreEverywhere("silent");
}

// HAProxy's time-outs outlast a healthy lock wait longer than its checks and the tool's dead-peer
// probes take: the run completes.
TEST_F(PatroniStack, ThroughHaproxyALongLockWaitCompletes) {
    start(true);
    if (HasFatalFailure() || IsSkipped()) return;
    makeStore("patient");
    auto run = startWaitingRun(kProxy, "patient", "proxy-patient");
    std::this_thread::sleep_for(std::chrono::seconds(40));
    holder_->exec("COMMIT");
    const ToolRun done = run->finish(kCutWatchdog);
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_THAT(cluster_->membersThatRan("proxy-patient"), SizeIs(1));
    expectStoreEverywhere("patient");
}

// A list of hosts with target_session_attrs=read-write: a switchover ends the run at once and the
// rerun finds the new leader; a silent leader holds the run until the tool's dead-peer window ends
// it, and the rerun passes over the silent host to the new leader.
TEST_F(PatroniStack, ThroughAHostListSwitchoverAndSilentLeader) {
    start(false);
    if (HasFatalFailure() || IsSkipped()) return;

    makeStore("switchover");
    auto run = startWaitingRun(hostList(), "switchover", "list-switchover");
    fault("switchover");
    // The old leader's last word, when it reaches the client before the connection closes; libpq's own
    // words for the closed connection when it does not.
    expectRunEnds(*run, "list-switchover", kDeadPeerBound,
                  AnyOf(HasSubstr("terminating connection due to administrator command"), HasSubstr(kProxyClosed)));
    expectRerunConverges(hostList(), "switchover", "list-switchover-rerun", settled());
    expectStoreEverywhere("switchover");

    makeStore("silent");
    const int leader = cluster_->leader();
    run = startWaitingRun(hostList(), "silent", "list-silent");
    fault("silence", std::to_string(leader));
    expectRunEnds(*run, "list-silent", kDeadPeerBound, HasSubstr(kTimedOut));
    expectRerunConverges(hostList(), "silent", "list-silent-rerun", settled());
    ASSERT_TRUE(cluster_->act("heal", std::to_string(leader)));
    expectStoreEverywhere("silent");
}

// A silent leader while the run waits in the extras, after the store's last run ended before them:
// the run must not make the rest of the extras on the new leader through a new connection and record
// the migration, which would leave the waiting index missing for good. It ends, unrecorded, and the
// rerun makes what is missing.
TEST_F(PatroniStack, ThroughAHostListSilentLeaderDuringTheExtras) {
    start(false);
    if (HasFatalFailure() || IsSkipped()) return;
    makeStore("extras");
    const std::string list = hostList();
    ASSERT_EQ(runTool(migrate(list, "extras", "list-extras-first")).status, 0);
    const int leader = cluster_->leader();
    auto owner = on(leader, "extras");
    owner->exec("DROP INDEX idx_packages_active");
    owner->exec("DELETE FROM pakstow_migrations");
    // A writer on packages: building an index on it waits.
    holder_ = on(leader, "extras");
    holder_->exec("BEGIN");
    holder_->exec("LOCK TABLE packages IN ROW EXCLUSIVE MODE");
    ToolProcess run(migrate(list, "extras", "list-extras"));
    // The run checks the whole store first, which writes more trace than a pipe holds before the
    // extras: it is read up to the extra before the one that waits.
    ASSERT_TRUE(run.waitForOutput("idx_vulnerabilities_references_gin", kCutWatchdog));
    ASSERT_TRUE(waitUntil("the run waits in the extras", kCutWatchdog, [&] {
        return owner->scalar("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                             "AND application_name = 'list-extras' AND query LIKE '%idx_packages_active%'") == "1";
    }));
    owner.reset();
    fault("silence", std::to_string(leader));
    expectRunEnds(run, "list-extras", kDeadPeerBound,
                  HasSubstr("connection lost earlier in this action: " + kTimedOut));
    ASSERT_TRUE(waitUntil("another member leads", kCutWatchdog, [&] {
        const int now = cluster_->leader();
        return now != 0 && now != leader;
    }));
    EXPECT_EQ(on(cluster_->leader(), "extras")->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
    expectRerunConverges(list, "extras", "list-extras-rerun", settled());
    ASSERT_TRUE(cluster_->act("heal", std::to_string(leader)));
    expectStoreEverywhere("extras");
}

}  // namespace
}  // namespace e2e
