#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/dialect.hpp"
#include "run_tool.hpp"

namespace e2e {

/// The databases the tests run on, as they choose their servers and name their cases.
enum class DialectKind { Postgres, Mysql, Sqlite };

/// A fresh, empty database of one dialect, named after the test and dropped afterwards.
class TestDatabase {
public:
    /// `adminDsn` reaches the server (default: TEST_POSTGRES_DSN or TEST_MYSQL_DSN).
    static std::unique_ptr<TestDatabase> create(DialectKind kind, const std::string& testName,
                                                const std::string& adminDsn = {});
    /// A database that exists already, seen through `dsn` (another node of a cluster, a standby);
    /// nothing is made or dropped.
    static std::unique_ptr<TestDatabase> attach(DialectKind kind, const std::string& dsn);
    ~TestDatabase();

    DialectKind kind() const { return kind_; }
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
    DialectKind kind_{};
    std::string driver_, dsn_, name_, adminDsn_, file_;
    std::unique_ptr<db::Database> handle_;
};

/// The dialect of that kind, whose answers the tests compare with what the tool did.
const db::Dialect& dialectOf(DialectKind kind);
/// "Postgres", "Mysql", "Sqlite": for test names.
std::string dialectName(DialectKind kind);
/// How the tests' listing shows a dialect parameter ("GetParam() = Mysql").
inline void PrintTo(DialectKind kind, std::ostream* os) { *os << dialectName(kind); }
/// The dialects a test runs on: all three; a server dialect without its DSN is skipped outside CI.
std::vector<DialectKind> allDialects();
/// Whether the server of `kind` is configured; if not, `why` says what to set.
bool serverAvailable(DialectKind kind, std::string* why);

/// A MySQL connection string of the test server that reaches it by another host name ("localhost").
std::string withMysqlHost(const std::string& dsn, const std::string& host);
/// A MySQL connection string of the test server that logs in as another account.
std::string withMysqlUser(const std::string& dsn, const std::string& user, const std::string& password);

}  // namespace e2e
