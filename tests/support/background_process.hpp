#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "run_tool.hpp"

namespace e2e {

/// A program running in the background while the test watches the servers; its output is
/// collected as it comes. It runs in a process group of its own, which is killed when the
/// program outlives the time it was given, or when this object goes before it ended.
class BackgroundProcess {
public:
    /// Starts argv[0] with exactly the environment `env` ("NAME=value" each).
    BackgroundProcess(std::vector<std::string> argv, std::vector<std::string> env);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    /// Standard output so far.
    std::string output() const;
    /// Waits until standard output holds `text`; false when the program ended first or `limit` passed.
    bool waitForOutput(std::string_view text, std::chrono::seconds limit);
    /// Waits until the program ends. After `limit` the watchdog kills it and fails the test.
    ToolRun finish(std::chrono::seconds limit);

private:
    void collect(int outFd, int errFd);
    void killGroup();

    pid_t pid_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    ToolRun run_;
    bool ended_ = false;
};

/// The built tool with `args` in the background, in the clean environment that runTool gives it.
std::unique_ptr<BackgroundProcess> startTool(const std::vector<std::string>& args);
/// The built tool with `args`, ended by the watchdog after `limit`.
ToolRun runToolWithin(std::chrono::seconds limit, const std::vector<std::string>& args);

}  // namespace e2e
