#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

/// What one run of the built executable left behind.
struct ToolRun {
    int status = -1;  // the exit status, or 128 and the signal that ended it, as a shell reports it
    std::string out;
    std::string err;
    bool watchdogFired = false;  // the run did not end in time and was killed
};

using EnvVars = std::vector<std::pair<std::string, std::string>>;

/// Runs build/pakstow-migrate with `args` in a clean environment (PATH, HOME, TZ=UTC, NO_COLOR=1)
/// plus `env`; an entry with an empty name removes nothing, an empty value sets the empty text.
ToolRun runTool(const std::vector<std::string>& args, const EnvVars& env = {}, bool noColor = true);
/// Runs the executable at `program` (a copy of the tool, say) as runTool runs the built one.
ToolRun runToolAt(const std::string& program, const std::vector<std::string>& args, const EnvVars& env = {});

/// The executable running in the background, started as runTool starts it, for tests that act on
/// it while it runs. Killed when it is still running at the end.
class ToolProcess {
public:
    explicit ToolProcess(const std::vector<std::string>& args, const EnvVars& env = {}, bool noColor = true,
                         const std::string& program = PAKSTOW_MIGRATE_PATH);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    /// Reads what it writes until `seen` is in its standard output (true) or it ended or the watchdog
    /// passed (false). What was read stays for finish().
    bool waitForOutput(std::string_view seen, std::chrono::seconds watchdog);
    /// Reads its output to the end and waits for it; kills it if it has not ended within `watchdog`.
    ToolRun finish(std::chrono::seconds watchdog = std::chrono::hours(24));

private:
    /// Reads what is there, waiting up to `until`; false once both streams are closed.
    bool readSome(std::chrono::steady_clock::time_point until);

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    ToolRun run_;
};

/// Polls `check` until it holds; false when the watchdog passed first.
bool eventually(const std::function<bool()>& check, std::chrono::seconds watchdog);

/// The value of an environment variable; `fallback` when it is not set.
std::string envOr(const char* name, std::string fallback = {});

}  // namespace e2e
