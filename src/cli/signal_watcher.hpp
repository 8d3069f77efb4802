#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

#include "db/stop.hpp"

namespace cli {

/// Turns SIGINT and SIGTERM into a stop of the run. The signals are blocked in the thread that makes
/// the watcher, and so in every thread started after it, and a thread of the watcher's own waits for
/// them: the first asks `stop` to stop the run, a second ends the process at once by its signal. A
/// signal that the process was started with ignored stays ignored. Make it after the stop it feeds,
/// so that it stops delivering before that stop is destroyed.
class SignalWatcher {
public:
    explicit SignalWatcher(db::StopRequest& stop);
    ~SignalWatcher();
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

    /// After the run: when a signal stopped it, ends the process by that signal, its default action
    /// restored, so that the shell sees it (130 for SIGINT, 143 for SIGTERM), once the watching
    /// thread is joined. Otherwise returns.
    void endBySignalIfStopped();

private:
    void watch();
    /// Ends the watching thread and waits for it.
    void quit();

    db::StopRequest& stop_;
    sigset_t watched_{};
    sigset_t previous_{};
    int signalFd_ = -1;
    int quitFd_ = -1;
    std::atomic<int> received_{0};
    std::thread thread_;
};

}  // namespace cli
