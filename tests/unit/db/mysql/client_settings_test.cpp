#include "db/mysql/client_settings.hpp"

#include <gtest/gtest.h>

#include "db/mysql/client_error.hpp"

namespace {

using namespace std::chrono_literals;
using db::mysql::ConnConfig;
using db::mysql::parseConnString;
using db::mysql::TlsPlan;

ConnConfig parsed(std::string_view dsn) {
    auto cfg = parseConnString(dsn);
    EXPECT_TRUE(cfg) << cfg.error().text();
    return cfg ? *cfg : ConnConfig{};
}

TEST(MysqlClientSettings, MapsTlsModes) {
    struct Case {
        std::string_view dsn;
        TlsPlan plan;
    };
    const Case cases[] = {
        {"/db", {}},
        {"/db?tls=false", {}},
        {"/db?tls=0&allowFallbackToPlaintext=true", {}},
        {"/db?tls=true", {.use = true, .verify = true, .required = true}},
        {"/db?tls=TRUE&allowFallbackToPlaintext=1", {.use = true, .verify = true, .required = false}},
        {"/db?tls=skip-verify", {.use = true, .verify = false, .required = true}},
        {"/db?tls=skip-verify&allowFallbackToPlaintext=true", {.use = true, .verify = false, .required = false}},
        {"/db?tls=preferred", {.use = true, .verify = false, .required = false}},
        {"/db?tls=PREFERRED", {.use = true, .verify = false, .required = false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        EXPECT_EQ(db::mysql::tlsPlan(parsed(c.dsn)), c.plan);
    }
}

TEST(MysqlClientSettings, FallsBackToPlainTextOnlyForAServerWithoutTls) {
    const TlsPlan fallback{.use = true, .verify = true, .required = false};
    const TlsPlan required{.use = true, .verify = true, .required = true};
    const TlsPlan preferred{.use = true, .verify = false, .required = false};
    const db::NativeCode tlsFailure{db::CodeSource::Mysql, "2026"};  // the client's number for every TLS failure
    const db::Error noTls = db::makeError("TLS/SSL error: SSL is required, but the server does not support it",
                                          db::ErrorKind::WithoutTls, tlsFailure);
    // Whatever its text says, a failure is decided on by its kind.
    const db::Error mentionsTls = db::makeError("TLS/SSL error: SSL is required, but the server does not support it",
                                                db::ErrorKind::Unclassified, tlsFailure);
    const db::Error badCertificate = db::makeError("TLS/SSL error: Validation of SSL server certificate failed",
                                                   db::ErrorKind::Unclassified, tlsFailure);
    struct Case {
        std::string_view name;
        TlsPlan plan;
        const db::Error& failure;
        bool retry;
    };
    const Case cases[] = {
        {"server without TLS, fallback allowed", fallback, noTls, true},
        {"server without TLS, TLS required", required, noTls, false},
        {"server without TLS, nothing verified", preferred, noTls, false},
        {"the same text under the client's code", fallback, mentionsTls, false},
        {"a rejected certificate", fallback, badCertificate, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db::mysql::retryInPlainText(c.plan, c.failure), c.retry);
    }
}

TEST(MysqlClientSettings, AllowsOnlyTheAuthenticationPluginsAskedFor) {
    struct Case {
        std::string_view dsn, plugins;
    };
    const Case cases[] = {
        {"/db", "caching_sha2_password,sha256_password,client_ed25519,mysql_native_password"},
        {"/db?allowNativePasswords=false", "caching_sha2_password,sha256_password,client_ed25519"},
        {"/db?allowCleartextPasswords=true",
         "caching_sha2_password,sha256_password,client_ed25519,mysql_native_password,mysql_clear_password"},
        {"/db?allowOldPasswords=1&allowNativePasswords=0",
         "caching_sha2_password,sha256_password,client_ed25519,mysql_old_password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        EXPECT_EQ(db::mysql::allowedAuthPlugins(parsed(c.dsn)), c.plugins);
    }
}

TEST(MysqlClientSettings, SplitsListsOfTheConnectionString) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(db::mysql::connectionAttributes(""), (Pairs{{"program_name", "pakstow-migrate"}}));
    EXPECT_EQ(db::mysql::connectionAttributes("app:migrate,team:store:eu,bare,empty:"),
              (Pairs{{"app", "migrate"}, {"team", "store:eu"}, {"empty", ""}, {"program_name", "pakstow-migrate"}}));
    EXPECT_EQ(db::mysql::connectionAttributes("program_name:nightly,app:migrate"),
              (Pairs{{"program_name", "nightly"}, {"app", "migrate"}}));
    EXPECT_EQ(parsed("/db?connectionAttributes=app%3Amigrate").connectionAttributes, "app:migrate");

    EXPECT_EQ(db::mysql::charsetCandidates(""), std::vector<std::string>{"utf8mb4"});
    EXPECT_EQ(db::mysql::charsetCandidates("utf8mb4,utf8"), (std::vector<std::string>{"utf8mb4", "utf8"}));
}

TEST(MysqlClientSettings, RoundsTimeSpansUpToWholeSeconds) {
    EXPECT_EQ(db::mysql::wholeSeconds(0ns), 1u);
    EXPECT_EQ(db::mysql::wholeSeconds(1ms), 1u);
    EXPECT_EQ(db::mysql::wholeSeconds(1s), 1u);
    EXPECT_EQ(db::mysql::wholeSeconds(1500ms), 2u);
    EXPECT_EQ(db::mysql::wholeSeconds(90s), 90u);
    EXPECT_EQ(db::mysql::wholeSeconds(std::chrono::hours(24 * 365 * 200)), 4294967295u);
}

}  // namespace
