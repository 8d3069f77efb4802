/*
 * Makes a database for a test on SQLite, PostgreSQL or MySQL, and runs both SQL checks and the
 * tool against it. create() clears leftovers, makes the database and stores a driver name and
 * connection string. start() and run() hand those two to the tool, while handle() opens the test's
 * own connection from them on first use, and the query methods go through that handle. The
 * destructor closes it before removing what create() made.
 */
#include "test_databases.hpp"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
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
    static db::TraceLog trace(nullStream());
    return trace;
}

// Lower-case letters, digits and underscores let the name stand unquoted in SQL. PostgreSQL folds
// unquoted names to lower case, so a capital would make CREATE DATABASE and the connection string
// disagree. "Foo/Bar.1" becomes "pk_foo_bar_1".
std::string databaseName(const std::string& testName) {
    std::string out = "pk_";
    for (char c : testName) {
        out += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    }
    if (out.size() > 60) {
        // Keep long names apart: tests that run at the same time must not share a database.
        char suffix[16];
        // The hash covers the whole name, before the cut below. 51 characters plus "_" and 8 hex
        // digits make 60, within the name limits of PostgreSQL (63 bytes) and MySQL (64
        // characters).
        std::snprintf(suffix, sizeof suffix, "_%08zx", std::hash<std::string>{}(out) & 0xffffffffu);
        out.resize(51);
        out += suffix;
    }
    return out;
}

/// The tests of the `versions` label name in PAKSTOW_TEST_PG_MAJOR the PostgreSQL major they run
/// against; the PostgreSQL settings then point at that major's server (TEST_PG<major>_* of the env
/// file), before any test reads them. Without that server's settings the PostgreSQL tests find no
/// server: they skip, or fail under CI.
[[maybe_unused]] const bool postgresMajorChosen = [] {
    const std::string major = envOr("PAKSTOW_TEST_PG_MAJOR");
    if (major.empty()) return false;
    const std::pair<const char*, const char*> settings[] = {
        {"TEST_POSTGRES_DSN", "DSN"}, {"TEST_POSTGRES_URL", "URL"}, {"TEST_PG_PORT", "PORT"},
        {"TEST_PG_SOCKET_DIR", "SOCKET_DIR"}};
    for (const auto& [name, suffix] : settings) {
        const std::string value = envOr(("TEST_PG" + major + "_" + suffix).c_str());
        if (value.empty()) {
            // With major "16", TEST_PG16_PORT replaces TEST_PG_PORT. If it is missing, the general
            // setting is cleared, since a leftover value could lead the tests to a server of
            // another major.
            unsetenv(name);
        } else {
            setenv(name, value.c_str(), 1);
        }
    }
    return true;
}();

/// Replaces the database name of a MySQL connection string.
std::string withMysqlDatabase(const std::string& dsn, const std::string& name) {
    // "u:p@tcp(h:3306)/old?x=1" with the name "new" becomes "u:p@tcp(h:3306)/new?x=1". Searching
    // from the right passes over a slash in the password.
    auto slash = dsn.rfind('/');
    auto query = dsn.find('?', slash);
    return dsn.substr(0, slash + 1) + name + (query == std::string::npos ? "" : dsn.substr(query));
}

}  // namespace

const db::Dialect& dialectOf(DialectKind kind) {
    switch (kind) {
    case DialectKind::Postgres: return db::postgres::dialect();
    case DialectKind::Mysql: return db::mysql::dialect();
    case DialectKind::Sqlite: return db::sqlite::dialect();
    }
    std::unreachable();
}

std::string dialectName(DialectKind kind) {
    switch (kind) {
    case DialectKind::Postgres: return "Postgres";
    case DialectKind::Mysql: return "Mysql";
    case DialectKind::Sqlite: return "Sqlite";
    }
    return "";
}

std::vector<DialectKind> allDialects() {
    return {DialectKind::Sqlite, DialectKind::Postgres, DialectKind::Mysql};
}

bool serverAvailable(DialectKind kind, std::string* why) {
    const char* var = kind == DialectKind::Postgres ? "TEST_POSTGRES_DSN" : "TEST_MYSQL_DSN";
    if (kind == DialectKind::Sqlite || !envOr(var).empty()) return true;
    if (why) *why = std::string("set ") + var + " to run";
    const std::string major = envOr("PAKSTOW_TEST_PG_MAJOR");
    // TEST_POSTGRES_DSN is filled from the major's own variable at startup, so the message names
    // that one, such as TEST_PG16_DSN.
    if (why && kind == DialectKind::Postgres && !major.empty()) {
        *why = "set TEST_PG" + major + "_DSN to run (scripts/start-test-servers.sh starts PostgreSQL " + major + ")";
    }
    return false;
}

// A server that can't be reached fails the test and gives nullptr, so callers must check the
// result. A failed CREATE DATABASE is recorded as well, but the object is still returned.
std::unique_ptr<TestDatabase> TestDatabase::create(DialectKind kind, const std::string& testName,
                                                   const std::string& adminDsn) {
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    t->kind_ = kind;
    t->name_ = databaseName(testName);
    switch (kind) {
    case DialectKind::Sqlite: {
        // The process id keeps test processes that run side by side out of each other's files.
        auto dir = std::filesystem::temp_directory_path() / ("pakstow-e2e-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        t->file_ = (dir / (t->name_ + ".db")).string();
        std::filesystem::remove(t->file_);
        t->driver_ = "sqlite";
        t->dsn_ = t->file_;
        break;
    }
    case DialectKind::Postgres: {
        t->adminDsn_ = adminDsn.empty() ? envOr("TEST_POSTGRES_DSN") : adminDsn;
        // The drop comes before the create because an aborted run may have left the database
        // behind. Its result is ignored; WITH (FORCE) also ends sessions still connected to the
        // old database.
        auto admin = db::connectToDatabase("postgres", t->adminDsn_, quietTrace());
        if (!admin) ADD_FAILURE() << admin.error().text();
        if (!admin) return nullptr;
        (void)(*admin)->exec({"DROP DATABASE IF EXISTS " + t->name_ + " WITH (FORCE)", {}});
        auto created = (*admin)->exec({"CREATE DATABASE " + t->name_, {}});
        if (!created) ADD_FAILURE() << created.error().text();
        t->driver_ = "postgres";
        // Appending a pair works for a connection string of key=value words, not for a URL.
        t->dsn_ = t->adminDsn_ + " dbname=" + t->name_;
        break;
    }
    case DialectKind::Mysql: {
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

// name_ stays empty, and the destructor takes that as the sign to drop nothing.
std::unique_ptr<TestDatabase> TestDatabase::attach(DialectKind kind, const std::string& dsn) {
    std::unique_ptr<TestDatabase> t(new TestDatabase);
    t->kind_ = kind;
    t->driver_ = kind == DialectKind::Postgres ? "postgres" : kind == DialectKind::Mysql ? "mysql" : "sqlite";
    t->dsn_ = dsn;
    return t;
}

// Closes the pool before anything is dropped, then uses a separate admin connection, because
// PostgreSQL refuses to drop the database a session is connected to. If that connection fails, the
// database stays until create() is called again with the same name.
TestDatabase::~TestDatabase() {
    if (handle_) {
        if (auto pool = handle_->pool()) (*pool)->close();
    }
    handle_.reset();
    if (name_.empty()) return;  // attached: not ours to drop
    if (kind_ == DialectKind::Sqlite) {
        std::filesystem::remove(file_);
        std::filesystem::remove(file_ + "-wal");
        std::filesystem::remove(file_ + "-shm");
        return;
    }
    auto admin = db::connectToDatabase(driver_, adminDsn_, quietTrace());
    if (!admin) return;
    const std::string drop = kind_ == DialectKind::Postgres ? "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"
                                                                 : "DROP DATABASE IF EXISTS " + name_;
    (void)(*admin)->exec({drop, {}});
}

db::Database& TestDatabase::handle() {
    if (!handle_) {
        auto h = db::connectToDatabase(driver_, dsn_, quietTrace());
        if (!h) {
            ADD_FAILURE() << h.error().text();
            // The method returns a reference and has no database to refer to, so the whole test
            // process ends here.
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

std::string TestDatabase::execError(const std::string& sql) {
    auto r = handle().exec({sql, {}});
    return r ? std::string() : r.error().text();
}

void TestDatabase::enableSqliteForeignKeys() {
    if (kind_ != DialectKind::Sqlite) return;
    if (handle_) {
        if (auto pool = handle_->pool()) (*pool)->close();
    }
    handle_.reset();
    // Built from file_ rather than dsn_, so a second call doesn't add the option twice. The handle
    // was reset because it was opened with the old string.
    dsn_ = file_ + "?_fk=1";
}

// No row, no column, an SQL NULL and a failed query all read as "<null>".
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
    // The suffix is joined as it stands and must bring its own separator: after
    // enableSqliteForeignKeys() the string already has a "?", so a further option starts with "&".
    std::vector<std::string> full{"--driver", driver_, "--dsn", dsn_ + dsnSuffix};
    full.insert(full.end(), args.begin(), args.end());
    return std::make_unique<ToolProcess>(full, env);
}

std::string withMysqlHost(const std::string& dsn, const std::string& host) {
    const auto open = dsn.find("@tcp(");
    const auto colon = dsn.find(':', open);
    return dsn.substr(0, open + 5) + host + dsn.substr(colon);
}

std::string withMysqlUser(const std::string& dsn, const std::string& user, const std::string& password) {
    return user + ":" + password + dsn.substr(dsn.find("@tcp("));
}

}  // namespace e2e
