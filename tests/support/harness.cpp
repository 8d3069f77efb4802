/*
 * Runs the tool under test as a child process in a controlled environment, and gives a test its
 * own database for the tool to work on. TestDatabase creates that database over an admin
 * connection, opens a handle for checks on first use, closes the handle's pool before each tool
 * run and drops what it created at the end. ToolProcess drains both output pipes into one ToolRun,
 * which finish() completes with the exit status. The text helpers then take statements and errors
 * out of that output in a form that tests can compare.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <csignal>
#include <sstream>
#include <thread>
#include <utility>

#include "db/mysql/dialect.hpp"
#include "db/registry.hpp"
#include "db/postgres/dialect.hpp"
#include "db/sqlite/dialect.hpp"

namespace e2e {
namespace {

std::ostream& nullStream() {
    static std::ofstream sink("/dev/null");
    return sink;
}

db::TraceLog& quietTrace() {
    // Building the trace calls nullStream() first, so the sink is constructed earlier and
    // destroyed later than the trace that writes to it.
    static db::TraceLog trace(nullStream());
    return trace;
}

// The name goes unquoted into SQL and, for PostgreSQL, as it is into the connection string.
// PostgreSQL folds unquoted names to lower case, so a capital letter would make the two differ.
// Names that differ only in case or punctuation map to the same database.
std::string databaseName(const std::string& testName) {
    std::string out = "pk_";
    for (char c : testName) {
        out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    }
    if (out.size() > 60) {
        // Keep long names apart: tests that run at the same time must not share a database.
        char suffix[16];
        // The hash covers the whole name, before it is cut. 51 characters plus "_" and 8 hex
        // digits make 60, which stays within PostgreSQL's limit of 63 bytes for a name.
        std::snprintf(suffix, sizeof suffix, "_%08zx", std::hash<std::string>{}(out) & 0xffffffffu);
        out.resize(51);
        out += suffix;
    }
    return out;
}

/// Replaces the database name of a MySQL connection string.
std::string withMysqlDatabase(const std::string& dsn, const std::string& name) {
    // The last "/" begins the database name, and "?" is sought only after it:
    // "u:p@tcp(h:1)/old?x=1" with "new" gives "u:p@tcp(h:1)/new?x=1". The options must therefore
    // hold no "/".
    auto slash = dsn.rfind('/');
    auto query = dsn.find('?', slash);
    return dsn.substr(0, slash + 1) + name + (query == std::string::npos ? "" : dsn.substr(query));
}

/// The text without ANSI colour sequences; carriage returns stay.
std::string withoutColours(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips up to the closing "m", which the loop's own ++i then passes. A sequence that is
        // never closed swallows the rest of the text.
        if (text[i] == '\33') {
            while (i < text.size() && text[i] != 'm') ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Recognises a line that opens with a timestamp of the shape YYYY-MM-DDT. The length is tested
// first so that both indexes exist.
bool isConsoleLine(const std::string& line) { return line.size() > 20 && line[4] == '-' && line[10] == 'T'; }

}  // namespace

ToolRun runTool(const std::vector<std::string>& args, const EnvVars& env, bool noColor) {
    return ToolProcess(args, env, noColor).finish();
}

ToolRun runToolAt(const std::string& program, const std::vector<std::string>& args, const EnvVars& env) {
    return ToolProcess(args, env, true, program).finish();
}

ToolProcess::ToolProcess(const std::vector<std::string>& args, const EnvVars& env, bool noColor,
                         const std::string& program) {
    // The child sees only this list, not the environment of the test run, so settings of the
    // developer's shell cannot change its behaviour. The fixed time zone keeps printed times the
    // same on each machine.
    std::vector<std::string> envStrings{"PATH=" + envOr("PATH", "/usr/bin:/bin"), "HOME=" + envOr("HOME", "/tmp"),
                                        "TZ=UTC"};
    if (noColor) envStrings.push_back("NO_COLOR=1");
    for (const auto& [k, v] : env) {
        // A value from the caller replaces the default instead of standing beside it as a second
        // entry. The "=" keeps PATH from matching a longer name.
        std::erase_if(envStrings, [&](const std::string& e) { return e.starts_with(k + "="); });
        envStrings.push_back(k + "=" + v);
    }
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    // These are pointers into the strings above, so neither list may change from here until
    // execve().
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // With O_CLOEXEC, tools started at the same time do not inherit these pipe ends; a stray write
    // end would hold back the end of output. dup2() clears the flag on the child's descriptors 1
    // and 2, so those two survive execve().
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve() failed. _exit() skips the exit handlers and buffered output
        // copied from the parent, and 127 is the status a shell gives for a command it cannot
        // find.
        _exit(127);
    }
    // The parent must give up its write ends, or read() would never report the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    fds_[0] = outPipe[0];
    fds_[1] = errPipe[0];
}

ToolProcess::~ToolProcess() {
    // Still positive only when finish() was not called; the wait after the kill keeps a zombie
    // from staying behind.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_) {
        if (fd >= 0) close(fd);
    }
}

void ToolProcess::signal(int sig) const {
    // After finish() the id is -1, which kill() would take to mean every process it may signal.
    if (pid_ > 0) kill(pid_, sig);
}

// Takes at most one chunk from each pipe. True means that a pipe is still open, even if nothing
// came before `until`; false means that both have ended.
bool ToolProcess::readSome(std::chrono::steady_clock::time_point until) {
    pollfd fds[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    // Rounding up keeps a last fraction of a millisecond from becoming a time-out of 0 and a busy
    // loop. The max() below is needed because poll() waits without end on a negative time-out.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (poll(fds, 2, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return true;
    std::string* sinks[2] = {&run_.out, &run_.err};
    char buf[65536];
    for (int i = 0; i < 2; ++i) {
        // A closed pipe is -1, which poll() ignores. A hang-up counts as readable, since data may
        // still be waiting and the read that returns 0 is what marks the end.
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

// Searches all standard output gathered so far, so text that an earlier call already saw matches
// at once. Standard error is drained along the way, which keeps the tool from blocking on a full
// pipe.
bool ToolProcess::waitForOutput(std::string_view seen, std::chrono::seconds watchdog) {
    const auto until = std::chrono::steady_clock::now() + watchdog;
    while (run_.out.find(seen) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= until || !readSome(until)) return false;
    }
    return true;
}

ToolRun ToolProcess::finish(std::chrono::seconds watchdog) {
    const auto until = std::chrono::steady_clock::now() + watchdog;
    // Reading goes on after the kill, to collect what the pipes still hold. The wait comes only
    // after both have ended, since a tool blocked on a full pipe would never exit.
    while (readSome(until)) {
        if (std::chrono::steady_clock::now() >= until) {
            run_.watchdogFired = true;
            kill(pid_, SIGKILL);
        }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // Death by a signal is reported as a shell does it: SIGKILL, number 9, gives 137.
    run_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run_;
}

// Unlike waitUntil(), it leaves the test's verdict to the caller. The check runs at least once,
// even with a watchdog of zero.
bool eventually(const std::function<bool()>& check, std::chrono::seconds watchdog) {
    const auto until = std::chrono::steady_clock::now() + watchdog;
    while (!check()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string plain(std::string_view text) {
    std::string out = withoutColours(text);
    std::erase(out, '\r');
    return out;
}

std::vector<std::string> tracedStatements(std::string_view out) {
    // Every trace record begins with "\r\n" and its date line, then "[1.234ms] [rows:1] <sql>". The sql may
    // go on over further lines, blank and tab-indented ones included, until the next record's "\r" line or
    // a console line; a failing statement's error sits on the date line.
    std::vector<std::string> statements;
    // plain() would not do here: it removes the "\r" that marks where the next record begins.
    std::istringstream in{withoutColours(out)};
    std::string line;
    bool inStatement = false;
    while (std::getline(in, line)) {
        if (line.starts_with("[") && line.find("ms] [rows:") != std::string::npos) {
            // The search starts at "[rows:" to pass over the "] " after the time: "[1.2ms]
            // [rows:1] SELECT 1" yields "SELECT 1".
            auto close = line.find("] ", line.find("[rows:"));
            statements.push_back(line.substr(close + 2));
            inStatement = true;
        } else if (line == "\r" || isConsoleLine(line)) {
            inStatement = false;
        } else if (inStatement) {
            statements.back() += "\n" + line;
        }
    }
    return statements;
}

const db::Dialect& dialectOf(db::DialectKind kind) {
    switch (kind) {
    case db::DialectKind::Postgres: return db::postgres::dialect();
    case db::DialectKind::Mysql: return db::mysql::dialect();
    case db::DialectKind::Sqlite: return db::sqlite::dialect();
    }
    // Getting here is undefined behaviour, so a new dialect needs its case above.
    std::unreachable();
}

std::string dialectName(db::DialectKind kind) {
    switch (kind) {
    case db::DialectKind::Postgres: return "Postgres";
    case db::DialectKind::Mysql: return "Mysql";
    case db::DialectKind::Sqlite: return "Sqlite";
    }
    return "";
}

std::vector<db::DialectKind> allDialects() {
    return {db::DialectKind::Sqlite, db::DialectKind::Postgres, db::DialectKind::Mysql};
}

// Looks only at whether the variable is set and makes no connection, so a server that is down
// shows up later, in create().
bool serverAvailable(db::DialectKind kind, std::string* why) {
    const char* var = kind == db::DialectKind::Postgres ? "TEST_POSTGRES_DSN" : "TEST_MYSQL_DSN";
    if (kind == db::DialectKind::Sqlite || !envOr(var).empty()) return true;
    if (why) *why = std::string("set ") + var + " to run";
    return false;
}

// A leftover of the same name is removed first, so an aborted earlier run does not get in the way.
// Null is returned when the admin connection fails; a failed CREATE marks the test as failed but
// still returns the object.
std::unique_ptr<TestDatabase> TestDatabase::create(db::DialectKind kind, const std::string& testName,
                                                   const std::string& adminDsn) {
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    t->kind_ = kind;
    t->name_ = databaseName(testName);
    switch (kind) {
    case db::DialectKind::Sqlite: {
        // The process id in the path keeps test programs that run at the same time apart.
        auto dir = std::filesystem::temp_directory_path() / ("pakstow-e2e-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        t->file_ = (dir / (t->name_ + ".db")).string();
        std::filesystem::remove(t->file_);
        t->driver_ = "sqlite";
        t->dsn_ = t->file_;
        break;
    }
    case db::DialectKind::Postgres: {
        t->adminDsn_ = adminDsn.empty() ? envOr("TEST_POSTGRES_DSN") : adminDsn;
        auto admin = db::connectToDatabase("postgres", t->adminDsn_, quietTrace());
        if (!admin) ADD_FAILURE() << admin.error().text();
        if (!admin) return nullptr;
        (void)(*admin)->exec({"DROP DATABASE IF EXISTS " + t->name_ + " WITH (FORCE)", {}});
        auto created = (*admin)->exec({"CREATE DATABASE " + t->name_, {}});
        if (!created) ADD_FAILURE() << created.error().text();
        t->driver_ = "postgres";
        // The database is appended as a keyword, so the admin string must consist of "key=value"
        // pairs and not be a URI.
        t->dsn_ = t->adminDsn_ + " dbname=" + t->name_;
        break;
    }
    case db::DialectKind::Mysql: {
        t->adminDsn_ = adminDsn.empty() ? envOr("TEST_MYSQL_DSN") : adminDsn;
        auto admin = db::connectToDatabase("mysql", t->adminDsn_, quietTrace());
        if (!admin) ADD_FAILURE() << admin.error().text();
        if (!admin) return nullptr;
        (void)(*admin)->exec({"DROP DATABASE IF EXISTS " + t->name_, {}});
        auto created = (*admin)->exec({"CREATE DATABASE " + t->name_, {}});
        if (!created) ADD_FAILURE() << created.error().text();
        t->driver_ = "mysql";
        t->dsn_ = withMysqlDatabase(t->adminDsn_, t->name_);
        break;
    }
    }
    return t;
}

// Leaves name_ empty, which tells the destructor that the database belongs to someone else.
std::unique_ptr<TestDatabase> TestDatabase::attach(db::DialectKind kind, const std::string& dsn) {
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    t->kind_ = kind;
    t->driver_ = kind == db::DialectKind::Postgres ? "postgres" : kind == db::DialectKind::Mysql ? "mysql" : "sqlite";
    t->dsn_ = dsn;
    return t;
}

TestDatabase::~TestDatabase() {
    if (handle_) {
        if (auto pool = handle_->pool()) (*pool)->close();
    }
    handle_.reset();
    if (name_.empty()) return;  // attached: not ours to drop
    if (kind_ == db::DialectKind::Sqlite) {
        // SQLite may leave its write-ahead log and shared-memory file beside the database.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(file_);
        std::filesystem::remove(file_ + "-wal");
        std::filesystem::remove(file_ + "-shm");
        return;
    }
    auto admin = db::connectToDatabase(driver_, adminDsn_, quietTrace());
    if (!admin) return;
    // FORCE ends sessions that are still connected, which would otherwise make PostgreSQL refuse
    // the drop.
    const std::string drop = kind_ == db::DialectKind::Postgres ? "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"
                                                                 : "DROP DATABASE IF EXISTS " + name_;
    (void)(*admin)->exec({drop, {}});
}

db::Database& TestDatabase::handle() {
    if (!handle_) {
        auto h = db::connectToDatabase(driver_, dsn_, quietTrace());
        if (!h) {
            ADD_FAILURE() << h.error().text();
            // There is no reference to return without a connection, so the whole test program
            // ends, not just this test.
            std::abort();
        }
        handle_ = std::move(*h);
    }
    return *handle_;
}

db::Rows TestDatabase::query(const std::string& sql) {
    auto rows = handle().query({sql, {}});
    if (!rows) {
        ADD_FAILURE() << sql << ": " << rows.error().text();
        return {};
    }
    return *rows;
}

void TestDatabase::exec(const std::string& sql) {
    auto r = handle().exec({sql, {}});
    if (!r) ADD_FAILURE() << sql << ": " << r.error().text();
}

// Meant for statements that are expected to fail: the error comes back as text without failing the
// test, and success gives an empty string.
std::string TestDatabase::execError(const std::string& sql) {
    auto r = handle().exec({sql, {}});
    return r ? std::string() : r.error().text();
}

void TestDatabase::enableSqliteForeignKeys() {
    if (kind_ != db::DialectKind::Sqlite) return;
    if (handle_) {
        if (auto pool = handle_->pool()) (*pool)->close();
    }
    // SQLite switches foreign keys on per connection, so the handle is dropped and the next use
    // connects with the new string. Tools started later get it too.
    handle_.reset();
    dsn_ = file_ + "?_fk=1";
}

// SQL NULL, a result without rows and a failed query all give "<null>"; only the last also fails
// the test.
std::string TestDatabase::scalar(const std::string& sql) {
    db::Rows rows = query(sql);
    if (rows.values.empty() || rows.values[0].empty() || !rows.values[0][0]) return "<null>";
    return *rows.values[0][0];
}

ToolRun TestDatabase::run(std::vector<std::string> args, const EnvVars& env) {
    return start(std::move(args), "", env)->finish();
}

std::unique_ptr<ToolProcess> TestDatabase::start(std::vector<std::string> args, const std::string& dsnSuffix,
                                                 const EnvVars& env) {
    // Our own handle keeps no connection open while the tool runs (SQLite locks, MySQL metadata locks).
    if (handle_) {
        if (auto pool = handle_->pool()) (*pool)->close();
    }
    std::vector<std::string> full{"--driver", driver_, "--dsn", dsn_ + dsnSuffix};
    full.insert(full.end(), args.begin(), args.end());
    return std::make_unique<ToolProcess>(full, env);
}

// A variable that is set but empty gives "", not the fallback.
std::string envOr(const char* name, std::string fallback) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : fallback;
}

std::string fatalError(const ToolRun& run) {
    static constexpr std::string_view kField = "FTL Migration failed error=";
    const std::string out = plain(run.out);
    const auto at = out.find(kField);
    if (at == std::string::npos) return "";
    const auto from = at + kField.size();
    // Without a newline the count becomes huge, and substr() clips it to the end of the text.
    return out.substr(from, out.find('\n', from) - from);
}

// Undoes the quoting of the error field: \n and \t become the characters they stand for, and
// another escaped character stands for itself, so "a \"b\"" in quotes gives a "b". The first
// unescaped quote ends the text, and an unquoted value is returned as it is.
std::string fatalErrorText(const ToolRun& run) {
    const std::string quoted = fatalError(run);
    if (!quoted.starts_with('"')) return quoted;
    std::string text;
    for (std::size_t i = 1; i < quoted.size() && quoted[i] != '"'; ++i) {
        if (quoted[i] != '\\' || i + 1 == quoted.size()) {
            text += quoted[i];
            continue;
        }
        const char c = quoted[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return text;
}

std::string withMysqlHost(const std::string& dsn, const std::string& host) {
    const auto open = dsn.find("@tcp(");
    // Searching from "@tcp(" passes over the colon between user and password: "u:p@tcp(a:3306)/d"
    // with "b" gives "u:p@tcp(b:3306)/d". The string must have this form, port included.
    const auto colon = dsn.find(':', open);
    return dsn.substr(0, open + 5) + host + dsn.substr(colon);
}

}  // namespace e2e
