/*
 * Starts a program with its standard output and standard error on two pipes and gathers both until
 * they close. The constructor builds the environment and forks; waitForOutput and finish then
 * drive readSome, which appends to the shared run_, so text read while waiting is still in the
 * final result. finish comes last, since it reaps the child and clears pid_. runTool and runToolAt
 * do all of it in one call.
 */
#include "run_tool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace e2e {

ToolRun runTool(const std::vector<std::string>& args, const EnvVars& env, bool noColor) {
    return ToolProcess(args, env, noColor).finish();
}

ToolRun runToolAt(const std::string& program, const std::vector<std::string>& args, const EnvVars& env) {
    return ToolProcess(args, env, true, program).finish();
}

ToolProcess::ToolProcess(const std::vector<std::string>& args, const EnvVars& env, bool noColor,
                         const std::string& program) {
    std::vector<std::string> envStrings{"PATH=" + envOr("PATH", "/usr/bin:/bin"), "HOME=" + envOr("HOME", "/tmp"),
                                        "TZ=UTC"};
    if (noColor) envStrings.push_back("NO_COLOR=1");
    for (const auto& [k, v] : env) {
        // The default goes before the new entry is added, so a name stands once and the last value
        // given wins. The "=" keeps HOME from matching a longer name such as HOMEDIR.
        std::erase_if(envStrings, [&](const std::string& e) { return e.starts_with(k + "="); });
        envStrings.push_back(k + "=" + v);
    }
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed; _exit keeps the forked copy from running the parent's
        // exit handlers or flushing its buffers.
        _exit(127);
    }
    // The parent must drop its write ends, or the pipes would never report end of file after the
    // child ends.
    close(outPipe[1]);
    close(errPipe[1]);
    fds_[0] = outPipe[0];
    fds_[1] = errPipe[0];
}

ToolProcess::~ToolProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_) {
        if (fd >= 0) close(fd);
    }
}

void ToolProcess::signal(int sig) const {
    if (pid_ > 0) kill(pid_, sig);
}

bool ToolProcess::readSome(std::chrono::steady_clock::time_point until) {
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with a zero timeout. The
    // default 24 hours are 86,400,000 ms, which fits poll's int.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (poll(fds, 2, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return true;
    std::string* sinks[2] = {&run_.out, &run_.err};
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
        // A hang-up is read as well: output may still be buffered, and only a read that returns
        // nothing closes the stream.
        if (fds_[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(fds_[i], buf, sizeof buf);
        if (n > 0) {
            sinks[i]->append(buf, static_cast<std::size_t>(n));
        } else {
            close(fds_[i]);
            fds_[i] = -1;
        }
    }
    return fds_[0] >= 0 || fds_[1] >= 0;
}

bool ToolProcess::waitForOutput(std::string_view seen, std::chrono::seconds watchdog) {
    const auto until = std::chrono::steady_clock::now() + watchdog;
    while (run_.out.find(seen) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until || !readSome(until)) return false;
    }
    return true;
}

ToolRun ToolProcess::finish(std::chrono::seconds watchdog) {
    const auto until = std::chrono::steady_clock::now() + watchdog;
    while (readSome(until)) {
        if (std::chrono::steady_clock::now() >= until) {
            run_.watchdogFired = true;
            kill(pid_, SIGKILL);
        }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    // The destructor must not signal or wait for a reaped pid, which the system may reuse.
    pid_ = -1;
    run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run_;
}

bool eventually(const std::function<bool()>& check, std::chrono::seconds watchdog) {
    const auto until = std::chrono::steady_clock::now() + watchdog;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string envOr(const char* name, std::string fallback) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

}  // namespace e2e
