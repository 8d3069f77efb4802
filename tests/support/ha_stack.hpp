#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "run_tool.hpp"

namespace e2e {

/// Patroni's timings as scripts/partition.sh sets them: PAKSTOW_PATRONI_TTL and
/// PAKSTOW_PATRONI_LOOP_WAIT, else 10 and 2 s (shortened from the sample's 30 and 10, to keep time).
std::chrono::seconds patroniTtl();
std::chrono::seconds patroniLoopWait();
/// HAProxy's check: a member is marked down after `fall` failed checks `inter` apart.
inline constexpr std::chrono::seconds kHaproxyInter{3};
inline constexpr int kHaproxyFall = 3;
/// A check that gets no answer gives up after the shorter of `timeout connect` (4 s) and `inter`.
inline constexpr std::chrono::seconds kHaproxyCheckGivesUp{3};
/// A check that connected waits this long for its answer (`timeout check`).
inline constexpr std::chrono::seconds kHaproxyCheckTimeout{5};

/// Empty when `programs` are all on PATH, else why the stack cannot start.
std::string missingPrograms(const std::vector<std::string>& programs);

/// PostgreSQL members under Patroni, with one etcd, started inside the private network; member n
/// (from 1) listens on members[n - 1]. Stopped and removed with this object.
class PatroniCluster {
public:
    PatroniCluster(const std::string& etcd, std::vector<std::string> members);
    ~PatroniCluster();
    PatroniCluster(const PatroniCluster&) = delete;
    PatroniCluster& operator=(const PatroniCluster&) = delete;

    bool started() const { return started_; }
    const std::string& dir() const { return dir_; }
    const std::string& password() const { return password_; }
    int size() const { return static_cast<int>(members_.size()); }
    const std::string& address(int member) const { return members_.at(member - 1); }
    /// The member that leads now, 0 when none does.
    int leader() const;
    /// Runs scripts/partition.sh patroni `action` on this cluster with `args`; true when it succeeded.
    bool act(const std::string& action, const std::string& args = "") const;
    /// Database `database` of the test account, on the servers at `hosts` (joined by ","), each at
    /// port 5432, with `query` added to the URI.
    std::string dsn(const std::string& hosts, const std::string& database, const std::string& query) const;
    /// The members whose server logged a statement of the client named `application`.
    std::vector<int> membersThatRan(const std::string& application) const;

private:
    std::string dir_, password_;
    std::vector<std::string> members_;
    bool started_ = false;
};

/// HAProxy started inside the private network at `address`, in front of `members` of a PostgreSQL
/// cluster under Patroni or of a Galera cluster ("postgres" or "galera"); a Galera check signs in
/// as the test account with `password`.
class Haproxy {
public:
    Haproxy(const std::string& kind, const std::string& address, const std::vector<std::string>& members,
            const std::string& password);
    ~Haproxy();
    Haproxy(const Haproxy&) = delete;
    Haproxy& operator=(const Haproxy&) = delete;

    bool started() const { return started_; }
    /// The members it routes to now, by server name ("member2", "node1").
    std::vector<std::string> routed() const;

private:
    std::string dir_;
    bool started_ = false;
};

/// Every packet between `a` and `b` is dropped (HAProxy's path to a member, say), until unsilenceBetween().
void silenceBetween(const std::string& a, const std::string& b);
void unsilenceBetween(const std::string& a, const std::string& b);

/// A Job's retries: the tool runs with `argsOf(attempt)` (from 1), again after 10, 20, 40 s … until
/// it succeeds or the next attempt would start after `budget`.
struct BackoffRuns {
    ToolRun last;
    int attempts = 0;
};
BackoffRuns runOnBackoff(const std::function<std::vector<std::string>(int attempt)>& argsOf,
                         std::chrono::seconds budget);

/// How many attempts a Job makes up to and including the first that starts `after` the first one.
int attemptsUntil(std::chrono::seconds after);

}  // namespace e2e
