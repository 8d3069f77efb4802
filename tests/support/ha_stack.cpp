/*
 * Puts up PostgreSQL under Patroni and HAProxy for failover tests, by handing each step to the
 * partition script through a shell. Each stack object owns a scratch directory, which it names in
 * its start and stop calls and through which passwords and server logs are exchanged. The queries
 * about a stack parse the script's output or those logs afresh at each call. The functions at the
 * end model a Job that retries with growing pauses, once by running the tool and once by
 * arithmetic alone.
 */
#include "ha_stack.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace e2e {
namespace {

const std::string kScript = PAKSTOW_PARTITION_SCRIPT;

// The arguments pass through a shell, which splits them at blanks, so one string can carry several
// of them.
bool partition(const std::string& args) { return std::system((kScript + " " + args).c_str()) == 0; }

/// What scripts/partition.sh `args` writes to its standard output.
std::string partitionOutput(const std::string& args) {
    std::string out;
    FILE* pipe = popen((kScript + " " + args).c_str(), "r");
    // The caller gets an empty text both when the script cannot be started and when it prints
    // nothing; its exit status is not looked at.
    if (!pipe) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

/// A directory of its own under /tmp for a stack named `what`.
std::string scratchDir(const std::string& what) {
    // The process id keeps parallel test programs apart and the counter keeps stacks of one
    // program apart, as in "pakstow-haproxy-PID-2". The directory is only named here, not created.
    static int made = 0;
    return (std::filesystem::temp_directory_path() /
            ("pakstow-" + what + "-" + std::to_string(getpid()) + "-" + std::to_string(++made)))
        .string();
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
    return out;
}

std::chrono::seconds secondsFrom(const char* name, int fallback) {
    const std::string value = envOr(name);
    return std::chrono::seconds(value.empty() ? fallback : std::atoi(value.c_str()));
}

}  // namespace

std::string missingPrograms(const std::vector<std::string>& programs) {
    for (const auto& program : programs) {
        // `command -v` is built into the shell, so the lookup itself needs no further program. The
        // first missing one ends the search.
        if (std::system(("command -v " + program + " >/dev/null").c_str()) != 0) {
            return program + " is missing: run scripts/install-deps.sh";
        }
    }
    return {};
}

std::chrono::seconds patroniTtl() { return secondsFrom("PAKSTOW_PATRONI_TTL", 10); }
std::chrono::seconds patroniLoopWait() { return secondsFrom("PAKSTOW_PATRONI_LOOP_WAIT", 2); }

PatroniCluster::PatroniCluster(const std::string& etcd, std::vector<std::string> members)
    : dir_(scratchDir("patroni")), members_(std::move(members)) {
    started_ = partition("patroni start " + dir_ + " " + etcd + " " + joined(members_));
    std::ifstream(dir_ + "/password") >> password_;
    // Without a password dsn() could not sign in, so the cluster counts as not started even when
    // the script reported success.
    if (password_.empty()) started_ = false;
}

PatroniCluster::~PatroniCluster() { partition("patroni stop " + dir_); }

bool PatroniCluster::act(const std::string& action, const std::string& args) const {
    return partition("patroni " + action + " " + dir_ + (args.empty() ? "" : " " + args));
}

int PatroniCluster::leader() const {
    const std::string out = partitionOutput("patroni leader " + dir_ + " 2>/dev/null");
    // atoi() also gives 0 for output that does not begin with a number, so that reads as "no
    // leader" too.
    return out.empty() ? 0 : std::atoi(out.c_str());
}

std::string PatroniCluster::dsn(const std::string& hosts, const std::string& database,
                                const std::string& query) const {
    std::string hostPorts;
    std::istringstream list(hosts);
    // Each host gets its own port: "a,b" becomes "a:5432,b:5432".
    for (std::string host; std::getline(list, host, ',');) hostPorts += (hostPorts.empty() ? "" : ",") + host + ":5432";
    return "postgres://pakstow:" + password_ + "@" + hostPorts + "/" + database + "?sslmode=disable" +
           (query.empty() ? "" : "&" + query);
}

std::vector<int> PatroniCluster::membersThatRan(const std::string& application) const {
    // Each line starts "time [pid] application: ", and a statement's line goes on "LOG:  statement: ".
    const std::string mark = "] " + application + ": LOG:  statement: ";
    std::vector<int> found;
    for (int member = 1; member <= size(); ++member) {
        std::ifstream log(dir_ + "/member" + std::to_string(member) + "/postgresql.log");
        for (std::string line; std::getline(log, line);) {
            // The "] " before the name and the ":" after it keep "app" from matching a client
            // called "app2". One hit is enough, so a member is listed once, and a log that cannot
            // be opened leaves its member out.
            if (line.find(mark) != std::string::npos) {
                found.push_back(member);
                break;
            }
        }
    }
    return found;
}

Haproxy::Haproxy(const std::string& kind, const std::string& address, const std::vector<std::string>& members,
                 const std::string& password)
    : dir_(scratchDir("haproxy")) {
    std::filesystem::create_directory(dir_);
    const auto file = std::filesystem::path(dir_) / "password";
    std::ofstream out(file);
    // The mode is narrowed to the owner while the file is still empty, before the password is
    // written.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    out << password;
    // Closing flushes the password to the file, which must be complete before the script starts.
    out.close();
    started_ = partition("haproxy start " + dir_ + " " + kind + " " + address + " " + joined(members));
}

Haproxy::~Haproxy() { partition("haproxy stop " + dir_); }

std::vector<std::string> Haproxy::routed() const {
    std::vector<std::string> names;
    std::istringstream out(partitionOutput("haproxy status " + dir_));
    for (std::string name; out >> name;) names.push_back(name);
    return names;
}

// A failed ASSERT leaves only this function; the calling test goes on unless it checks for the
// fatal failure itself.
void silenceBetween(const std::string& a, const std::string& b) { ASSERT_TRUE(partition("silence " + a + " " + b)); }
void unsilenceBetween(const std::string& a, const std::string& b) {
    ASSERT_TRUE(partition("unsilence " + a + " " + b));
}

BackoffRuns runOnBackoff(const std::function<std::vector<std::string>(int attempt)>& argsOf,
                         std::chrono::seconds budget) {
    BackoffRuns runs;
    const auto first = std::chrono::steady_clock::now();
    std::chrono::seconds backoff{10};
    for (;;) {
        ++runs.attempts;
        runs.last = ToolProcess(argsOf(runs.attempts)).finish(std::chrono::seconds(240));
        if (runs.last.status == 0) return runs;
        // The pause counts from the end of an attempt, the budget from the start of the first.
        // With a budget of 60 s and attempts that fail at once, starts fall at 0, 10 and 30 s; the
        // next would fall at 70 s, so the third result is returned.
        const auto next = std::chrono::steady_clock::now() + backoff;
        if (next - first > budget) return runs;
        std::this_thread::sleep_until(next);
        backoff *= 2;
    }
}

// Treats each attempt as failing at once, so starts fall at 0, 10, 30, 70 s and so on. For 25 s
// the first start not before it is the one at 30 s, which gives 3; for 0 s the result is 1. Real
// attempts take time and start later, so they need no more than this.
int attemptsUntil(std::chrono::seconds after) {
    int attempts = 1;
    std::chrono::seconds start{0}, backoff{10};
    while (start < after) {
        start += backoff;
        backoff *= 2;
        ++attempts;
    }
    return attempts;
}

}  // namespace e2e
