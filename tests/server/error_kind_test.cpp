#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "db/registry.hpp"
#include "db/stop.hpp"
#include "dialect_fixture.hpp"
#include "silent_server.hpp"

namespace e2e {
namespace {

using db::ErrorKind;
using namespace std::chrono_literals;

/// A loopback port that nothing listens on: taken from the kernel, then let go.
int unusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

/// Real failures of each dialect, to see which kind each one is given: the kind is what the code
/// above the clients decides on (the readiness wait, the one-connection rule, the TLS fallback).
class ErrorKinds : public DialectTest {
public:  // the table of cases names the failures
    void SetUp() override {
        DialectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        db_->exec("CREATE TABLE t (n int)");
        db_->exec("INSERT INTO t VALUES (1)");
    }

    /// The test database's connection string with one more setting.
    std::string dsnWith(const std::string& setting) const {
        const std::string& dsn = db_->dsn();
        if (is(DialectKind::Postgres)) return dsn + " " + setting;
        return dsn + (dsn.find('?') == std::string::npos ? "?" : "&") + setting;
    }
    /// The same connection string to a loopback port of our choosing.
    std::string dsnAtPort(int port) const {
        const std::string& dsn = db_->dsn();
        if (is(DialectKind::Postgres)) return dsn + " port=" + std::to_string(port);
        const auto open = dsn.find("tcp(");
        const auto close = dsn.find(')', open);
        return dsn.substr(0, open) + "tcp(127.0.0.1:" + std::to_string(port) + dsn.substr(close);
    }

    db::Result<std::unique_ptr<db::Database>> open(const std::string& dsn, db::OpenOptions options = {}) {
        return db::connectToDatabase(db_->driver(), dsn, trace_, options);
    }
    std::unique_ptr<db::Database> opened(const std::string& dsn, db::OpenOptions options = {}) {
        auto h = open(dsn, options);
        EXPECT_TRUE(h) << h.error().text();
        return h ? std::move(*h) : nullptr;
    }
    /// Why opening failed.
    db::Error openFailure(const std::string& dsn, db::OpenOptions options = {}) {
        auto h = open(dsn, options);
        if (h) return db::makeError("no error");
        return std::move(h.error());
    }
    static db::Error errorOf(const db::Result<db::ExecResult>& r) {
        return r ? db::makeError("no error") : r.error();
    }

    /// A handle whose open transaction holds the write lock on t until the handle goes.
    std::unique_ptr<db::Database> lockHolder() {
        auto holder = opened(db_->dsn());
        if (!holder) return nullptr;
        db::Connection& conn = **holder->pool();
        EXPECT_TRUE(conn.begin());
        EXPECT_TRUE(conn.exec("UPDATE t SET n = 2", {}));
        return holder;
    }

    std::optional<db::Error> refusedConnect() {
        if (is(DialectKind::Sqlite)) {
            const auto missing = std::filesystem::path(::testing::TempDir()) / "no-such-directory" / "store.db";
            return openFailure(missing.string());
        }
        return openFailure(dsnAtPort(unusedPort()), {db::Deadline::after(10s)});
    }

    /// A server that takes the connection and never says a word, as a dead host's kernel would.
    std::optional<db::Error> deadPeer() {
        if (is(DialectKind::Sqlite)) return std::nullopt;  // no peer
        SilentServer silent;
        return openFailure(dsnAtPort(silent.port()), {db::Deadline::after(1s)});
    }

    std::optional<db::Error> serverEndedSession() { return endSessionThenRun(1); }
    std::optional<db::Error> statementAfterTheLoss() { return endSessionThenRun(2); }

    /// Ends the session of a held connection from the test's own, then runs `statements` on it; the
    /// error of the last.
    std::optional<db::Error> endSessionThenRun(int statements) {
        if (is(DialectKind::Sqlite)) return std::nullopt;  // no session to end
        auto h = opened(db_->dsn());
        if (!h) return std::nullopt;
        (*h->pool())->holdConnection();
        if (is(DialectKind::Postgres)) {
            const std::string pid = *h->query({"SELECT pg_backend_pid()", {}})->values.at(0).at(0);
            db_->exec("SELECT pg_terminate_backend(" + pid + ")");
        } else {
            const std::string id = *h->query({"SELECT CONNECTION_ID()", {}})->values.at(0).at(0);
            db_->exec("KILL CONNECTION " + id);
        }
        std::this_thread::sleep_for(200ms);  // the session ends on the server
        db::Error last = db::makeError("no error");
        for (int i = 0; i < statements; ++i) last = errorOf(h->exec({"SELECT 1", {}}));
        return last;
    }

    std::optional<db::Error> syntaxError() {
        auto h = opened(db_->dsn());
        if (!h) return std::nullopt;
        return errorOf(h->exec({"SELEC 1", {}}));
    }

    std::optional<db::Error> lockTimeOut() {
        auto holder = lockHolder();
        const std::string setting = is(DialectKind::Postgres) ? "lock_timeout=200ms"
                                    : is(DialectKind::Mysql)  ? "innodb_lock_wait_timeout=1"
                                                              : "_busy_timeout=200";
        auto h = opened(dsnWith(setting));
        if (!holder || !h) return std::nullopt;
        return errorOf(h->exec({"UPDATE t SET n = 3", {}}));
    }

    /// A stop while the statement waits for a lock: the server cancels it (SQLite ends its wait).
    std::optional<db::Error> stopMidStatement() {
        auto holder = lockHolder();
        db::StopRequest stop;
        auto h = opened(is(DialectKind::Sqlite) ? dsnWith("_busy_timeout=30000") : db_->dsn(), {{}, &stop});
        if (!holder || !h) return std::nullopt;
        std::thread stopper([&] {
            std::this_thread::sleep_for(300ms);
            stop.request("interrupted by SIGTERM");
        });
        db::Error e = errorOf(h->exec({"UPDATE t SET n = 3", {}}));
        stopper.join();
        return e;
    }

    /// A stop once the deadline has passed (a run with no time left): the ping says stopped.
    std::optional<db::Error> stopAfterTheDeadline() {
        db::StopRequest stop;
        auto h = opened(db_->dsn(), {{}, &stop});
        if (!h) return std::nullopt;
        stop.request("interrupted by SIGINT");
        auto pinged = (*h->pool())->ping(db::Deadline::after(0ns));
        return pinged ? db::makeError("no error") : pinged.error();
    }

    std::ostringstream traceOut_;
    db::TraceLog trace_{traceOut_};
};

TEST_P(ErrorKinds, EachFailureHasTheKindSharedCodeDecidesOn) {
    struct Case {
        std::string_view name;
        std::optional<db::Error> (ErrorKinds::*fail)();
        ErrorKind kind;
    };
    const Case cases[] = {
        {"refused connect", &ErrorKinds::refusedConnect, ErrorKind::Unreachable},
        {"dead peer", &ErrorKinds::deadPeer, ErrorKind::TimedOut},
        {"session ended by the server", &ErrorKinds::serverEndedSession, ErrorKind::ConnectionLost},
        {"statement after the loss", &ErrorKinds::statementAfterTheLoss, ErrorKind::ConnectionLost},
        {"syntax error", &ErrorKinds::syntaxError, ErrorKind::DatabaseRefusal},
        {"lock time-out", &ErrorKinds::lockTimeOut, ErrorKind::TimedOut},
        {"stop mid-statement", &ErrorKinds::stopMidStatement, ErrorKind::Stopped},
        {"stop after the deadline", &ErrorKinds::stopAfterTheDeadline, ErrorKind::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<db::Error> e = (this->*c.fail)();
        if (!e) continue;  // nothing of the kind in this dialect
        EXPECT_EQ(e->kind, c.kind) << e->text();
    }
}

TEST_P(ErrorKinds, TheNativeCodeNamesItsClient) {
    const auto e = syntaxError();
    ASSERT_TRUE(e);
    const db::NativeCode expected = is(DialectKind::Postgres) ? db::NativeCode{db::CodeSource::Postgres, "42601"}
                                    : is(DialectKind::Mysql)  ? db::NativeCode{db::CodeSource::Mysql, "1064"}
                                                              : db::NativeCode{db::CodeSource::Sqlite, "1"};
    EXPECT_EQ(e->root().native, expected);
}

class MysqlErrorKinds : public ErrorKinds {};

// MariaDB gives a MySQL 8 idle disconnection's number to a refused CREATE TRIGGER: there it is a
// refusal like any other, and the held connection goes on.
TEST_P(MysqlErrorKinds, MariadbsTriggerRefusalIsNoLostConnection) {
    auto h = opened(db_->dsn());
    ASSERT_TRUE(h);
    (*h->pool())->holdConnection();
    if (h->query({"SELECT VERSION()", {}})->values.at(0).at(0)->find("MariaDB") == std::string::npos) {
        GTEST_SKIP() << "the server is MySQL";
    }
    const db::Error refused = errorOf(
        h->exec({"CREATE TRIGGER t_before BEFORE INSERT ON t FOR EACH ROW FOLLOWS missing SET NEW.n = NEW.n", {}}));
    EXPECT_EQ(refused.root().native, (db::NativeCode{db::CodeSource::Mysql, "4031"})) << refused.text();
    EXPECT_EQ(refused.kind, ErrorKind::DatabaseRefusal);
    EXPECT_TRUE(h->exec({"SELECT 1", {}}));
}

INSTANTIATE_DIALECTS(ErrorKinds);
INSTANTIATE_DIALECTS(MysqlErrorKinds, DialectKind::Mysql);

}  // namespace
}  // namespace e2e
