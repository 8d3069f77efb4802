#include "cli/signal_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "cli/exit_status.hpp"
#include "cli/messages.hpp"

namespace cli {
namespace {

constexpr int kWatchedSignals[] = {SIGINT, SIGTERM};

/// Ends the process by `sig` as if it had never been caught.
[[noreturn]] void raiseDefault(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
    std::_Exit(exitStatusOfSignal(sig));  // only if the signal could not end the process
}

}  // namespace

SignalWatcher::SignalWatcher(db::StopRequest& stop) : stop_(stop) {
    sigemptyset(&watched_);
    for (int sig : kWatchedSignals) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&watched_, sig);
    }
    pthread_sigmask(SIG_BLOCK, &watched_, &previous_);
    signalFd_ = signalfd(-1, &watched_, SFD_CLOEXEC);
    quitFd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { watch(); });
}

SignalWatcher::~SignalWatcher() {
    quit();
    ::close(signalFd_);
    ::close(quitFd_);
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void SignalWatcher::quit() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(quitFd_, &one, sizeof one);
    thread_.join();
}

void SignalWatcher::watch() {
    for (;;) {
        pollfd p[2] = {{signalFd_, POLLIN, 0}, {quitFd_, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) continue;
        if (p[1].revents != 0) return;
        signalfd_siginfo info{};
        if (::read(signalFd_, &info, sizeof info) != sizeof info) continue;
        const int sig = static_cast<int>(info.ssi_signo);
        int none = 0;
        // A second signal ends the process at once, from this thread: nothing is joined then.
        if (!received_.compare_exchange_strong(none, sig)) raiseDefault(sig);
        stop_.request(stoppedBy(sig));
    }
}

void SignalWatcher::endBySignalIfStopped() {
    const int sig = received_.load();
    if (sig == 0) return;
    quit();  // a signal that comes meanwhile stays blocked and pending, and ends the process below
    raiseDefault(sig);
}

}  // namespace cli
