#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cluster.hpp"
#include "test_databases.hpp"

namespace e2e {

inline constexpr std::chrono::seconds kRunLimit{120};
inline constexpr std::chrono::seconds kReplayLimit{60};

/// A PostgreSQL primary and its hot standby, both on 127.0.0.1, and a fresh database on the primary
/// that the standby replays.
class PostgresPair {
public:
    explicit PostgresPair(const Topology& topology)
        : primaryPort_(topology["CLUSTER_PG_PRIMARY_PORT"]), standbyPort_(topology["CLUSTER_PG_STANDBY_PORT"]),
          user_(topology["CLUSTER_PG_USER"]), password_(topology["CLUSTER_PG_PASSWORD"]),
          primaryLog_(topology["CLUSTER_PG_PRIMARY_LOG"]), standbyLog_(topology["CLUSTER_PG_STANDBY_LOG"]) {}

    const std::string& primaryPort() const { return primaryPort_; }
    const std::string& standbyPort() const { return standbyPort_; }
    const std::string& primaryLog() const { return primaryLog_; }
    const std::string& standbyLog() const { return standbyLog_; }

    /// Makes the test's database on the primary, and waits until the standby has it too.
    std::unique_ptr<TestDatabase> createDatabase(const std::string& testName) {
        auto db = TestDatabase::create(DialectKind::Postgres, testName, dsnFor(primaryPort_, "postgres"));
        if (!db) return nullptr;
        database_ = db->scalar("SELECT current_database()");
        if (!waitReplayed()) return nullptr;
        return db;
    }
    const std::string& database() const { return database_; }

    /// Keyword/value settings for the test's database on the servers at `ports` ("p1" or "p1,p2"),
    /// tried in that order.
    std::string dsn(const std::string& ports, const std::string& extra = "") const {
        return dsnFor(ports, database_, extra);
    }
    std::string dsnFor(const std::string& ports, const std::string& database, const std::string& extra = "") const {
        std::string hosts = "127.0.0.1";
        for (char c : ports) {
            if (c == ',') hosts += ",127.0.0.1";
        }
        return "host=" + hosts + " port=" + ports + " user=" + user_ + " password=" + password_ +
               " dbname=" + database + (extra.empty() ? "" : " " + extra);
    }
    /// The same as a URI; `query` without the "?".
    std::string uri(const std::vector<std::string>& ports, const std::string& query) const {
        std::string hosts;
        for (const auto& port : ports) hosts += (hosts.empty() ? "" : ",") + std::string("127.0.0.1:") + port;
        return "postgres://" + user_ + ":" + password_ + "@" + hosts + "/" + database_ + "?" + query;
    }

    /// The test's database as the standby shows it.
    std::unique_ptr<TestDatabase> onStandby() const {
        return TestDatabase::attach(DialectKind::Postgres, dsn(standbyPort_));
    }

    /// Waits until the standby has replayed everything the primary has written so far.
    bool waitReplayed() const {
        auto primary = TestDatabase::attach(DialectKind::Postgres, dsnFor(primaryPort_, "postgres"));
        auto standby = TestDatabase::attach(DialectKind::Postgres, dsnFor(standbyPort_, "postgres"));
        const std::string written = primary->scalar("SELECT pg_current_wal_lsn()");
        return waitUntil("the standby replays the primary's WAL up to " + written, kReplayLimit, [&] {
            return standby->scalar("SELECT pg_last_wal_replay_lsn() >= '" + written + "'::pg_lsn") == "t";
        });
    }

private:
    std::string primaryPort_, standbyPort_, user_, password_, primaryLog_, standbyLog_;
    std::string database_;
};

}  // namespace e2e
