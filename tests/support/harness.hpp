#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <string>
#include <utility>
#include <vector>

#include "db/database.hpp"
#include "db/dialect.hpp"

namespace db {
/// The databases the tests run on, as they choose their servers and name their cases.
enum class DialectKind { Postgres, Mysql, Sqlite };
}  // namespace db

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

/// The text without ANSI colour sequences and carriage returns.
std::string plain(std::string_view text);
/// The traced statements of a run's output, in order, without timing lines.
std::vector<std::string> tracedStatements(std::string_view out);

/// A fresh, empty database of one dialect, named after the test and dropped afterwards.
class TestDatabase {
public:
    /// `adminDsn` reaches the server (default: TEST_POSTGRES_DSN or TEST_MYSQL_DSN).
    static std::unique_ptr<TestDatabase> create(db::DialectKind kind, const std::string& testName,
                                                const std::string& adminDsn = {});
    /// A database that exists already, seen through `dsn` (another node of a cluster, a standby);
    /// nothing is made or dropped.
    static std::unique_ptr<TestDatabase> attach(db::DialectKind kind, const std::string& dsn);
    ~TestDatabase();

    db::DialectKind kind() const { return kind_; }
    const std::string& driver() const { return driver_; }
    const std::string& dsn() const { return dsn_; }
    /// A handle of our own for checks; its trace goes nowhere.
    db::Database& handle();
    /// Runs a statement through the handle and returns the rows; fails the test on error.
    db::Rows query(const std::string& sql);
    void exec(const std::string& sql);
    /// Runs a statement that may fail: its error text, empty when it succeeded.
    std::string execError(const std::string& sql);
    /// The first column of the first row.
    std::string scalar(const std::string& sql);

    /// SQLite only: the tool and the handle open the file with foreign keys enforced ("?_fk=1").
    void enableSqliteForeignKeys();

    /// The tool with --driver and --dsn of this database and `args`.
    ToolRun run(std::vector<std::string> args, const EnvVars& env = {});
    /// The same, left running in the background; `dsnSuffix` is added to the connection string.
    std::unique_ptr<ToolProcess> start(std::vector<std::string> args, const std::string& dsnSuffix = "",
                                       const EnvVars& env = {});

private:
    TestDatabase() = default;
    db::DialectKind kind_{};
    std::string driver_, dsn_, name_, adminDsn_, file_;
    std::unique_ptr<db::Database> handle_;
};

/// The dialect of that kind, whose answers the tests compare with what the tool did.
const db::Dialect& dialectOf(db::DialectKind kind);
/// "Postgres", "Mysql", "Sqlite": for test names.
std::string dialectName(db::DialectKind kind);
/// The dialects a test runs on: all three; a server dialect without its DSN is skipped outside CI.
std::vector<db::DialectKind> allDialects();
/// Skips (or, under CI, fails) when the server of `kind` is not configured.
bool serverAvailable(db::DialectKind kind, std::string* why);

/// The value of an environment variable; `fallback` when it is not set.
std::string envOr(const char* name, std::string fallback = {});
/// The error field of a run's fatal line, quotes included; empty when the run has none.
std::string fatalError(const ToolRun& run);
/// The same without its quotes and escapes.
std::string fatalErrorText(const ToolRun& run);
/// A MySQL connection string of the test server that reaches it by another host name ("localhost").
std::string withMysqlHost(const std::string& dsn, const std::string& host);

}  // namespace e2e
