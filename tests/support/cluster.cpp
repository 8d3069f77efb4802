/*
 * Starts, stops and describes database topologies by running the cluster script as a child
 * process, and gives tests two helpers that poll a condition and search a log. The script and this
 * code talk through files in the topology's directory: `env` holds the settings of a running
 * topology, `skipped` the reason why there is none. OwnTopology wraps start and stop around a test
 * and leaves the reading of those files to Topology::load.
 */
#include "cluster.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "background_process.hpp"

extern char** environ;

namespace e2e {
namespace {

/// Reads `export NAME='value'` lines, as scripts/cluster.sh writes them.
std::map<std::string, std::string, std::less<>> readEnvFile(const std::string& path) {
    std::map<std::string, std::string, std::less<>> vars;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("export ")) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
        // "export " is 7 characters long, so in `export A='b'` the "=" is at 8 and substr(7, 1)
        // gives the key "A".
        vars[line.substr(7, eq - 7)] = value;
    }
    return vars;
}

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

std::string clusterDir() { return envOr("PAKSTOW_CLUSTER_DIR", PAKSTOW_CLUSTER_DIR_DEFAULT); }

ToolRun clusterScript(const std::vector<std::string>& args, std::chrono::seconds limit) {
    std::vector<std::string> argv{PAKSTOW_CLUSTER_SCRIPT};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return BackgroundProcess(argv, env).finish(limit);
}

std::optional<Topology> Topology::load(const std::string& dir, std::string* why) {
    if (std::filesystem::exists(dir + "/skipped")) {
        *why = firstLine(dir + "/skipped");
        return std::nullopt;
    }
    Topology t;
    t.dir_ = dir;
    t.vars_ = readEnvFile(dir + "/env");
    // A file that cannot be opened reads as no lines, so a missing `env` and one without exports
    // both end here.
    if (t.vars_.empty()) {
        *why = "no topology runs in " + dir + ": ctest starts it with its fixture, or run scripts/cluster.sh";
        return std::nullopt;
    }
    return t;
}

std::string Topology::operator[](const std::string& name) const {
    const auto it = vars_.find(name);
    if (it == vars_.end()) {
        ADD_FAILURE() << dir_ << "/env has no " << name;
        return {};
    }
    return it->second;
}

OwnTopology::OwnTopology(std::string kind, std::string dir) : kind_(std::move(kind)), dir_(std::move(dir)) {
    const ToolRun start = clusterScript({kind_, "start", dir_});
    // Status 0 loads the settings and 77 means skipped; for any other status the script's own
    // output becomes the reason.
    if (start.status == 0) {
        topology_ = Topology::load(dir_, &why_);
    } else if (start.status == 77) {
        why_ = firstLine(dir_ + "/skipped");
    } else {
        why_ = "scripts/cluster.sh " + kind_ + " start " + dir_ + " failed:\n" + start.out + start.err;
    }
}

// The stop runs whatever the start returned, so the script must also succeed for a topology that
// never came up, or the test fails here.
OwnTopology::~OwnTopology() {
    const ToolRun stop = clusterScript({kind_, "stop", dir_});
    EXPECT_EQ(stop.status, 0) << stop.out << stop.err;
}

bool waitUntil(std::string_view what, std::chrono::seconds limit, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the deadline, so it runs at least once even with a limit of
    // zero.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "watchdog: " << limit.count() << " s passed and still not: " << what;
            return false;
        }
        // Slower than 0.1 s: InnoDB refreshes its transaction views only when they were not read
        // for that long.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

bool fileHasLineWith(const std::string& path, const std::vector<std::string>& parts) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        bool all = true;
        for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
        if (all) return true;
    }
    return false;
}

}  // namespace e2e
