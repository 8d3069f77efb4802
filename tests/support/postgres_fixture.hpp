#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/registry.hpp"
#include "dialect_fixture.hpp"
#include "run_tool.hpp"
#include "tool_output.hpp"

namespace e2e {

/// DialectTest on PostgreSQL, with a home directory of its own for the tool and the server's settings
/// from the env file of the test servers (TLS and pgbouncer included). Instantiated with
/// INSTANTIATE_DIALECTS(Suite, DialectKind::Postgres).
class PostgresTest : public DialectTest {
protected:
    void SetUp() override {
        std::string missing;
        for (const char* name : {"TEST_POSTGRES_DSN", "TEST_PG_PORT", "TEST_PG_USER", "TEST_PG_PASSWORD", "TEST_TLS_CA",
                                 "TEST_TLS_OTHER_CA", "TEST_PGBOUNCER_DSN"}) {
            if (var(name).empty()) missing += std::string(missing.empty() ? "" : ", ") + name;
        }
        if (!missing.empty()) SKIP_OR_FAIL("set " + missing + " (source the env file of scripts/start-test-servers.sh)");
        DialectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        database_ = db_->scalar("SELECT current_database()");
        home_ = std::filesystem::path(::testing::TempDir()) / ("pakstow-home-" + testName());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
    }
    void TearDown() override {
        DialectTest::TearDown();
        if (!home_.empty()) std::filesystem::remove_all(home_);
    }

    static std::string var(const char* name) {
        const char* v = std::getenv(name);
        return v ? v : "";
    }
    std::string port() const { return var("TEST_PG_PORT"); }
    std::string user() const { return var("TEST_PG_USER"); }
    std::string password() const { return var("TEST_PG_PASSWORD"); }

    /// Keyword/value settings reaching the test database as the test account over TCP.
    std::string dsn(const std::string& extra = "", const std::string& host = "127.0.0.1") const {
        return "host=" + host + " port=" + port() + " user=" + user() + " password=" + password() +
               " dbname=" + database_ + (extra.empty() ? "" : " " + extra);
    }

    /// Writes a file of the test's home directory that only its owner may read.
    std::string writeHomeFile(const std::string& name, const std::string& text) const {
        const auto path = home_ / name;
        std::ofstream(path) << text;
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        return path.string();
    }

    /// Runs the tool on PostgreSQL with `dsn`, HOME pointing at the test's home directory, and
    /// `env`; the test account's password must show nowhere.
    ToolRun tool(const std::string& dsn, std::vector<std::string> args, EnvVars env = {}) const {
        std::vector<std::string> full{"--driver", "postgres", "--dsn", dsn};
        full.insert(full.end(), args.begin(), args.end());
        env.insert(env.begin(), {"HOME", home_.string()});
        ToolRun run = runTool(full, env);
        expectNoSecret(run, password());
        return run;
    }

    static void expectNoSecret(const ToolRun& run, const std::string& secret) {
        EXPECT_THAT(run.out, ::testing::Not(::testing::HasSubstr(secret)));
        EXPECT_THAT(run.err, ::testing::Not(::testing::HasSubstr(secret)));
    }

    /// Opens a handle in-process, as the tool does, to look at the session it gets.
    std::unique_ptr<db::Database> open(const std::string& connString) {
        auto h = db::connectToDatabase("postgres", connString, trace_);
        if (!h) ADD_FAILURE() << h.error().text();
        return h ? std::move(*h) : nullptr;
    }

    /// The first column of the first row, or the error text.
    static std::string scalar(db::Database& h, const db::Statement& st) {
        auto rows = h.query(st);
        if (!rows) return rows.error().text();
        if (rows->values.empty() || rows->values[0].empty()) return "<none>";
        const auto& cell = rows->values[0][0];
        return cell ? *cell : "<null>";
    }

    /// The error field of the run's fatal line, unquoted; empty when there is none.
    static std::string failure(const ToolRun& run) { return fatalErrorText(run); }

    std::string database_;
    std::filesystem::path home_;

private:
    std::ofstream traceSink_{"/dev/null"};
    db::TraceLog trace_{traceSink_};
};

}  // namespace e2e
