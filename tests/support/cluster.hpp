#pragma once

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_tool.hpp"
#include "skip_or_fail.hpp"

namespace e2e {

/// How long starting or restoring a topology may take before the watchdog ends it (within
/// ctest's time-out of 300 s for a test).
inline constexpr std::chrono::seconds kTopologyLimit{240};

/// The directory of the topologies: PAKSTOW_CLUSTER_DIR, else the one the build chose, where
/// ctest's fixtures start them.
std::string clusterDir();

/// Runs scripts/cluster.sh with `args`; the watchdog ends it after `limit`.
ToolRun clusterScript(const std::vector<std::string>& args, std::chrono::seconds limit = kTopologyLimit);

/// A running topology, as scripts/cluster.sh described it in DIR/env.
class Topology {
public:
    /// The topology in `dir`; when there is none, `why` says so (or gives the reason it skipped).
    static std::optional<Topology> load(const std::string& dir, std::string* why);

    const std::string& dir() const { return dir_; }
    /// A setting of its env file; the test fails when it is missing.
    std::string operator[](const std::string& name) const;

private:
    std::string dir_;
    std::map<std::string, std::string, std::less<>> vars_;
};

/// A topology of the test's own, started in `dir` and removed again with this object.
class OwnTopology {
public:
    OwnTopology(std::string kind, std::string dir);
    ~OwnTopology();
    OwnTopology(const OwnTopology&) = delete;
    OwnTopology& operator=(const OwnTopology&) = delete;

    /// Empty when it did not start; then why() says why.
    const std::optional<Topology>& topology() const { return topology_; }
    const std::string& why() const { return why_; }

private:
    std::string kind_, dir_, why_;
    std::optional<Topology> topology_;
};

/// Polls `condition` every 0.2 s until it holds. After `limit`, fails the test with `what` and returns false.
bool waitUntil(std::string_view what, std::chrono::seconds limit, const std::function<bool()>& condition);

/// The test's name, for its database.
inline std::string currentTestName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "_" + info->name();
}

/// Whether some line of the file at `path` holds every one of `parts`.
bool fileHasLineWith(const std::string& path, const std::vector<std::string>& parts);

}  // namespace e2e
