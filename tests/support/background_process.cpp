/*
 * Runs a program as a child process with its standard output and error on two pipes. A reader
 * thread drains both pipes, reaps the child and then marks the run as ended. The reader and the
 * callers share run_ and ended_ under mutex_, and changed_ wakes the waiters on new output and at
 * the end. Whoever needs the final result joins the reader first.
 */
#include "background_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "tool_output.hpp"

namespace e2e {

// When a pipe or the fork fails, reader_ is never started; finish() and the destructor recognise
// that state by joinable(). The pointer arrays refer to the by-value parameters and are built
// before the fork, because the child must not allocate.
BackgroundProcess::BackgroundProcess(std::vector<std::string> argv, std::vector<std::string> env) {
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the original pipe ends out of the started program. A stray write end
    // there, or in another process started meanwhile, would delay the end of file.
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return;
    }
    // Other threads of the test may be running: the child only makes async-signal-safe calls.
    pid_ = fork();
    if (pid_ == 0) {
        setpgid(0, 0);
        // Should the test itself be killed (ctest's time-out), the program goes with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The duplicates made by dup2 do not carry the close-on-exec flag, so descriptors 1 and 2
        // survive execve.
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(args[0], args.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // While the parent kept a write end open, the reader would never see end of file.
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        close(outPipe[0]);
        close(errPipe[0]);
        return;
    }
    // Set here too, so that the group exists before anyone kills it.
    setpgid(pid_, pid_);
    reader_ = std::thread([this, out = outPipe[0], err = errPipe[0]] { collect(out, err); });
}

BackgroundProcess::~BackgroundProcess() {
    if (!reader_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        // Killing the group closes its pipe ends, which lets the reader finish and the join below
        // return.
        if (!ended_) killGroup();
    }
    reader_.join();
}

void BackgroundProcess::collect(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (auto& fd : fds) {
            if (fd.fd < 0 || !(fd.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // A hang-up can be reported while data is still buffered, so reading goes on until
            // read() returns no more.
            const ssize_t n = read(fd.fd, buf, sizeof buf);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                (&fd == &fds[0] ? run_.out : run_.err).append(buf, static_cast<std::size_t>(n));
                changed_.notify_all();
            } else {
                close(fd.fd);
                // poll() skips negative descriptors, so the other pipe can be awaited alone.
                fd.fd = -1;
                --open;
            }
        }
    }
    for (const auto& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
    }
    int status = 0;
    // Waits without the mutex, so that output() is not blocked. As both pipes have been drained by
    // then, ended_ also means that the output is complete.
    waitpid(pid_, &status, 0);
    std::lock_guard lock(mutex_);
    // Death by a signal is reported as shells do: SIGKILL, signal 9, gives 137.
    run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended_ = true;
    changed_.notify_all();
}

void BackgroundProcess::killGroup() {
    // Without the guard, the initial pid_ of -1 would become kill(1, SIGKILL), aimed at process 1.
    if (pid_ > 0) kill(-pid_, SIGKILL);
}

std::string BackgroundProcess::output() const {
    std::lock_guard lock(mutex_);
    return run_.out;
}

bool BackgroundProcess::waitForOutput(std::string_view text, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The wait also ends when the program does, so the text is looked for once more: output that
    // arrived before the end still counts.
    return changed_.wait_for(lock, limit, [&] { return ended_ || run_.out.find(text) != std::string::npos; }) &&
           run_.out.find(text) != std::string::npos;
}

ToolRun BackgroundProcess::finish(std::chrono::seconds limit) {
    if (!reader_.joinable()) return run_;
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, limit, [&] { return ended_; })) {
            ADD_FAILURE() << "watchdog: " << limit.count() << " s passed and the program still runs; killed it."
                          << "\nIts output so far:\n" << plain(run_.out) << run_.err;
            killGroup();
        }
    }
    // The lock is released by now, since the reader needs it to record the end. After the join
    // nothing else writes run_, so it is read without the lock.
    reader_.join();
    return run_;
}

std::unique_ptr<BackgroundProcess> startTool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{PAKSTOW_MIGRATE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<BackgroundProcess>(
        argv, std::vector<std::string>{"PATH=" + envOr("PATH", "/usr/bin:/bin"), "HOME=" + envOr("HOME", "/tmp"),
                                       "TZ=UTC", "NO_COLOR=1"});
}

ToolRun runToolWithin(std::chrono::seconds limit, const std::vector<std::string>& args) {
    return startTool(args)->finish(limit);
}

}  // namespace e2e
