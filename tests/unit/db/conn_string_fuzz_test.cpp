// Feeds the three connection-string parsers many inputs made by mutating valid strings, so the
// sanitizer build catches any out-of-bounds read, overflow or endless loop.
#include <gtest/gtest.h>

#include <random>

#include "db/mysql/conn_string.hpp"
#include "db/postgres/conn_string.hpp"
#include "db/postgres/mask_password.hpp"
#include "db/sqlite/conn_string.hpp"
#include "fuzz_mutation.hpp"

namespace {

// Enough to reach every branch many times over while the sanitizer build stays quick.
constexpr int kPostgresInputs = 30000;
constexpr int kMysqlInputs = 40000;
constexpr int kSqliteInputs = 40000;

constexpr std::string_view kTokens[] = {
    ":", "@", "/", "?", "&", "=", "'", "\\", "%", "%2", "%2F", "%zz", "[", "]", "(", ")", ",", " ", "\t", "\n",
    "+", "-", ".", "0", "65536", "-1", "password=", "password='", "timezone=", "TimeZone=", "host=", "port=",
    "dbname=", "service=", "sslmode=", "sslrootcert=system", "postgres://", "postgresql://", "file:", "_fk=",
    "_journal=", "_loc=", "_busy_timeout=", "loc=", "tls=", "timeout=", "1.5h", "\xC2\xB5s", "\xFF", "\0",
};

const std::vector<std::string> kPostgresCorpus = {
    "",
    "postgres://app_user@db1:5433,db2/app?sslmode=disable&application_name=migrator",
    "postgresql://user:secret@localhost:5432/mydb?connect_timeout=10&target_session_attrs=read-write",
    "postgresql://[2001:db8::1234]:5433/database?options=-c%20geqo%3Doff",
    "postgresql://%2Fvar%2Flib%2Fpostgresql/dbname?timezone=Europe%2FBerlin",
    "postgresql:///mydb?host=localhost&port=5433&password=pw",
    "host=/tmp dbname=app",
    "host=a,b port=1,2 user=u password='it\\'s' TimeZone=UTC",
    "host=h sslmode=verify-full sslnegotiation=direct statement_cache_capacity=10 default_query_exec_mode=exec",
    "options='-c search_path=x' description_cache_capacity=5 krbsrvname=pg sslcert=/c sslkey=/k",
};

const std::vector<std::string> kMysqlCorpus = {
    "",
    "app_user@tcp(db:3307)/app?parseTime=true&loc=Local",
    "user:p@ss(word)@tcp([de:ad:be:ef::ca:fe]:80)/dbname?loc=Europe%2FBerlin&timeout=1.5s",
    "user@unix(/path/to/socket)/dbname?charset=utf8mb4,utf8&tls=skip-verify&sql_mode=ANSI",
    "/db?interpolateParams=true&collation=utf8mb4_bin&maxAllowedPacket=1024&readTimeout=1m",
    "u:pw@tcp(h)/d%2Fb?allowAllFiles=1&tls=preferred&writeTimeout=2h45m&time_zone=%27%2B00%3A00%27",
};

const std::vector<std::string> kSqliteCorpus = {
    "app.db",
    ":memory:",
    "app.db?_fk=1&_journal=wal&_busy_timeout=100&_loc=auto",
    "file:data.db?mode=ro&cache=private&_txlock=immediate&_mutex=no",
    "file::memory:?cache=shared&_sync=FULL&_secure_delete=fast&_cache_size=-2000",
    "x.db?_vacuum=incremental&_locking=exclusive&_rt=on&_query_only=0&_loc=Europe%2FBerlin",
};

TEST(ConnstringFuzz, PostgresParserSurvivesMutatedStrings) {
    db::postgres::Environment env;
    env.getenv = [](const std::string&) { return std::string(); };
    env.userName = "fuzz";
    env.socketDirs.clear();
    fuzz::Mutator mutator(kPostgresCorpus, kTokens);
    int parsed = 0;
    for (int i = 0; i < kPostgresInputs; ++i) {
        const std::string input = mutator.next();
        const std::string masked = db::postgres::maskPassword(input);
        auto cfg = db::postgres::parseConnString(input, env);
        if (!cfg) {
            ASSERT_TRUE(cfg.error().text().starts_with("cannot parse `")) << input;
            continue;
        }
        ++parsed;
        ASSERT_FALSE(cfg->targets.empty()) << input;
        for (std::size_t t = 0; t < cfg->targets.size(); ++t) {
            const auto keywords = db::postgres::libpqKeywords(*cfg, t);
            ASSERT_EQ(keywords.at(0).first, "host") << input;
        }
    }
    EXPECT_GT(parsed, kPostgresInputs / 10);
}

TEST(ConnstringFuzz, MysqlParserSurvivesMutatedStrings) {
    fuzz::Mutator mutator(kMysqlCorpus, kTokens);
    int parsed = 0;
    for (int i = 0; i < kMysqlInputs; ++i) {
        const std::string input = mutator.next();
        auto cfg = db::mysql::parseConnString(input);
        if (!cfg) continue;
        ++parsed;
        ASSERT_FALSE(cfg->net.empty()) << input;
        ASSERT_FALSE(cfg->addr.empty()) << input;
        (void)cfg->host();
        (void)cfg->port();
    }
    EXPECT_GT(parsed, kMysqlInputs / 10);
}

TEST(ConnstringFuzz, SqliteParserSurvivesMutatedStrings) {
    fuzz::Mutator mutator(kSqliteCorpus, kTokens);
    int parsed = 0;
    for (int i = 0; i < kSqliteInputs; ++i) {
        const std::string input = mutator.next();
        auto cfg = db::sqlite::parseConnString(input);
        if (!cfg) {
            ASSERT_FALSE(cfg.error().text().empty()) << input;
            continue;
        }
        ++parsed;
        ASSERT_TRUE(cfg->connectStatements.at(0).starts_with("PRAGMA busy_timeout = ")) << input;
        ASSERT_TRUE(input.starts_with(cfg->fileName)) << input;
    }
    EXPECT_GT(parsed, kSqliteInputs / 10);
}

}  // namespace
