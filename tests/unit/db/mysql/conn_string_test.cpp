#include "db/mysql/conn_string.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using db::mysql::ConnConfig;
using db::mysql::parseConnString;

struct AddressCase {
    std::string_view dsn, user, password, net, addr, dbName;
};

TEST(MysqlDsn, ReadsUserAddressAndDatabase) {
    const AddressCase cases[] = {
        {"", "", "", "tcp", "127.0.0.1:3306", ""},
        {"/", "", "", "tcp", "127.0.0.1:3306", ""},
        {"@/", "", "", "tcp", "127.0.0.1:3306", ""},
        {"/dbname", "", "", "tcp", "127.0.0.1:3306", "dbname"},
        {"/dbname%2Fwith%2Fslashes", "", "", "tcp", "127.0.0.1:3306", "dbname/with/slashes"},
        {"app_user@/app", "app_user", "", "tcp", "127.0.0.1:3306", "app"},
        {"app_user@tcp(db)/app", "app_user", "", "tcp", "db:3306", "app"},
        {"app_user@tcp(db:3307)/app?parseTime=true&loc=Local", "app_user", "", "tcp", "db:3307", "app"},
        {"username:password@protocol(address)/dbname", "username", "password", "protocol", "address", "dbname"},
        {"user@unix(/path/to/socket)/dbname", "user", "", "unix", "/path/to/socket", "dbname"},
        {"user@unix/dbname", "user", "", "unix", "/tmp/mysql.sock", "dbname"},
        {"user:p@ss(word)@tcp([de:ad:be:ef::ca:fe]:80)/dbname", "user", "p@ss(word)", "tcp", "[de:ad:be:ef::ca:fe]:80",
         "dbname"},
        {"tcp(de:ad:be:ef::ca:fe)/dbname", "", "", "tcp", "[de:ad:be:ef::ca:fe]:3306", "dbname"},
        {"tcp(127.0.0.1)/dbname", "", "", "tcp", "127.0.0.1:3306", "dbname"},
        {"tcp([::1])/dbname", "", "", "tcp", "[::1]:3306", "dbname"},
        {"user:p@/ssword@/", "user", "p@/ssword", "tcp", "127.0.0.1:3306", ""},
        {"user:pass:word@/db", "user", "pass:word", "tcp", "127.0.0.1:3306", "db"},
        {"tcp6(::1)/db", "", "", "tcp6", "::1", "db"},
        // A password holds "/", "@", "(" and "?" as they are when the database follows the address.
        {"ncapp:Pa@Secr3t/Stuff@tcp(127.0.0.1:3306)/app", "ncapp", "Pa@Secr3t/Stuff", "tcp", "127.0.0.1:3306", "app"},
        {"u:p(a?b=c/d@unix(/run/my.sock)/app", "u", "p(a?b=c/d", "unix", "/run/my.sock", "app"},
        // An "@" after the address, in a database name or a value, stays where it is.
        {"u:pw@/db@x", "u", "pw", "tcp", "127.0.0.1:3306", "db@x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_TRUE(cfg) << cfg.error().text();
        EXPECT_EQ(cfg->user, c.user);
        EXPECT_EQ(cfg->password, c.password);
        EXPECT_EQ(cfg->net, c.net);
        EXPECT_EQ(cfg->addr, c.addr);
        EXPECT_EQ(cfg->dbName, c.dbName);
    }
}

TEST(MysqlDsn, SplitsHostAndPort) {
    struct Case {
        std::string_view dsn, host;
        unsigned port;
    };
    const Case cases[] = {
        {"/db", "127.0.0.1", 3306},
        {"tcp(db.example:3307)/db", "db.example", 3307},
        {"tcp([::1]:3308)/db", "::1", 3308},
        {"tcp(db:port)/db", "db", 0},
        {"unix(/run/mysqld.sock)/db", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_TRUE(cfg) << cfg.error().text();
        EXPECT_EQ(cfg->host(), c.host);
        EXPECT_EQ(cfg->port(), c.port);
    }
}

TEST(MysqlDsn, HasDefaultsWithoutParameters) {
    auto cfg = parseConnString("/db");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->loc, "UTC");
    EXPECT_EQ(cfg->maxAllowedPacket, 67108864);
    EXPECT_TRUE(cfg->allowNativePasswords);
    EXPECT_TRUE(cfg->checkConnLiveness);
    EXPECT_FALSE(cfg->allowAllFiles);
    EXPECT_FALSE(cfg->parseTime);
    EXPECT_FALSE(cfg->interpolateParams);
    EXPECT_FALSE(cfg->timeout);
    EXPECT_EQ(cfg->tls, "");
    EXPECT_TRUE(cfg->systemVariables.empty());
}

TEST(MysqlDsn, ReadsBooleans) {
    struct Case {
        std::string_view dsn;
        bool ConnConfig::*field;
        bool expected;
    };
    const Case cases[] = {
        {"/db?allowAllFiles=1", &ConnConfig::allowAllFiles, true},
        {"/db?allowCleartextPasswords=true", &ConnConfig::allowCleartextPasswords, true},
        {"/db?allowFallbackToPlaintext=TRUE", &ConnConfig::allowFallbackToPlaintext, true},
        {"/db?allowNativePasswords=false", &ConnConfig::allowNativePasswords, false},
        {"/db?allowOldPasswords=True", &ConnConfig::allowOldPasswords, true},
        {"/db?checkConnLiveness=0", &ConnConfig::checkConnLiveness, false},
        {"/db?clientFoundRows=true", &ConnConfig::clientFoundRows, true},
        {"/db?columnsWithAlias=true", &ConnConfig::columnsWithAlias, true},
        {"/db?compress=1", &ConnConfig::compress, true},
        {"/db?interpolateParams=true", &ConnConfig::interpolateParams, true},
        {"/db?multiStatements=true", &ConnConfig::multiStatements, true},
        {"/db?parseTime=true", &ConnConfig::parseTime, true},
        {"/db?rejectReadOnly=true", &ConnConfig::rejectReadOnly, true},
        {"/db?parseTime=true&parseTime=FALSE", &ConnConfig::parseTime, false},
        {"/db?tls=preferred", &ConnConfig::allowFallbackToPlaintext, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_TRUE(cfg) << cfg.error().text();
        EXPECT_EQ((*cfg).*c.field, c.expected);
    }
}

TEST(MysqlDsn, ReadsValuedParameters) {
    auto cfg = parseConnString(
        "user:password@/dbname?loc=Europe%2FBerlin&timeout=30s&readTimeout=1.5s&writeTimeout=1m30s&timeTruncate=1h"
        "&collation=utf8mb4_unicode_ci&maxAllowedPacket=16777216&charset=utf8mb4,utf8"
        "&connectionAttributes=program_name%3AMyApp&tls=skip-verify");
    ASSERT_TRUE(cfg) << cfg.error().text();
    EXPECT_EQ(cfg->loc, "Europe/Berlin");
    EXPECT_EQ(cfg->timeout, 30s);
    EXPECT_EQ(cfg->readTimeout, 1500ms);
    EXPECT_EQ(cfg->writeTimeout, 90s);
    EXPECT_EQ(cfg->timeTruncate, 1h);
    EXPECT_EQ(cfg->collation, "utf8mb4_unicode_ci");
    EXPECT_EQ(cfg->maxAllowedPacket, 16777216);
    EXPECT_EQ(cfg->charset, "utf8mb4,utf8");
    EXPECT_EQ(cfg->connectionAttributes, "program_name:MyApp");
    EXPECT_EQ(cfg->tls, "skip-verify");
}

TEST(MysqlDsn, ReadsTlsAndZoneNames) {
    struct Case {
        std::string_view dsn, tls, loc;
    };
    const Case cases[] = {
        {"/db?tls=true", "true", "UTC"},
        {"/db?tls=1", "true", "UTC"},
        {"/db?tls=FALSE", "false", "UTC"},
        {"/db?tls=Skip-Verify", "skip-verify", "UTC"},
        {"/db?tls=PREFERRED", "preferred", "UTC"},
        {"/db?tls=tru%65", "true", "UTC"},
        {"/db?loc=Local", "", "Local"},
        {"/db?loc=", "", "UTC"},
        {"/db?loc=UTC", "", "UTC"},
        {"/db?loc=America%2FNew_York", "", "America/New_York"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_TRUE(cfg) << cfg.error().text();
        EXPECT_EQ(cfg->tls, c.tls);
        EXPECT_EQ(cfg->loc, c.loc);
    }
}

TEST(MysqlDsn, KeepsOtherNamesAsSystemVariablesInOrder) {
    auto cfg = parseConnString("app_user@tcp(db:3306)/app?sql_mode=ANSI&time_zone=%27%2B00%3A00%27&flag&parseTime=true"
                        "&autocommit=1&sql_mode=TRADITIONAL&note=a+b");
    ASSERT_TRUE(cfg) << cfg.error().text();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"sql_mode", "TRADITIONAL"}, {"time_zone", "'+00:00'"}, {"autocommit", "1"}, {"note", "a b"}};
    EXPECT_EQ(cfg->systemVariables, expected);
    EXPECT_TRUE(cfg->parseTime);
}

TEST(MysqlDsn, RefusesMalformedStrings) {
    struct Case {
        std::string_view dsn, error;
    };
    const Case cases[] = {
        {"User:pass@tcp(1.2.3.4:3306)", "invalid DSN: missing the slash separating the database name"},
        {"dbname", "invalid DSN: missing the slash separating the database name"},
        {"@net(addr/", "invalid DSN: network address not terminated (missing closing brace)"},
        {"@tcp(/", "invalid DSN: network address not terminated (missing closing brace)"},
        {"tcp(/", "invalid DSN: network address not terminated (missing closing brace)"},
        {"(/", "invalid DSN: network address not terminated (missing closing brace)"},
        {"net(addr)//", "invalid DSN: did you forget to escape a param value?"},
        {"user:pass@tcp(127.0.0.1:3306)/db/name", "invalid DSN: did you forget to escape a param value?"},
        {"user@tcp(h)/db?loc=America/New_York", "invalid DSN: did you forget to escape a param value?"},
        {"net()/", "default addr for network 'net' unknown (a MySQL address is written tcp(host:port), as in user:password@tcp(127.0.0.1:3306)/dbname)"},
        {"tcp6()/db", "default addr for network 'tcp6' unknown (a MySQL address is written tcp(host:port), as in user:password@tcp(127.0.0.1:3306)/dbname)"},
        // Behind an "@" the network holds no password: a URI-style address is shown whole, port and all.
        {"mysql://u:pw@127.0.0.1:3306/db", "default addr for network '127.0.0.1:3306' unknown (a MySQL address is written tcp(host:port), as in user:password@tcp(127.0.0.1:3306)/dbname)"},
        // A forgotten "@" leaves user and password where the network stands: the password stays hidden.
        {"app:secret/db", "default addr for network 'app:xxxxx' unknown (a MySQL address is written tcp(host:port), as in user:password@tcp(127.0.0.1:3306)/dbname)"},
        // A password with a "/" and no database after the address: masked from the user's ":" to the
        // "@" in front of the address, whatever the password holds.
        {"app:se/cret@tcp(h:1)", R"x(invalid DSN: missing the slash separating the database name after the address in "app:xxxxx@tcp(h:1)" (write user:password@tcp(host:port)/dbname; the password may keep its "/" and "@"))x"},
        {"app:se/cr%zzet@tcp(h)", R"x(invalid DSN: missing the slash separating the database name after the address in "app:xxxxx@tcp(h)" (write user:password@tcp(host:port)/dbname; the password may keep its "/" and "@"))x"},
        {"ncapp:Pa@Secr3t/Stuff@tcp(127.0.0.1:3306)", R"x(invalid DSN: missing the slash separating the database name after the address in "ncapp:xxxxx@tcp(127.0.0.1:3306)" (write user:password@tcp(host:port)/dbname; the password may keep its "/" and "@"))x"},
        {"ncapp:Pa@Secr3t/Stuff@tcp(127.0.0.1:3306)nc", R"x(invalid DSN: missing the slash separating the database name after the address in "ncapp:xxxxx@tcp(127.0.0.1:3306)nc" (write user:password@tcp(host:port)/dbname; the password may keep its "/" and "@"))x"},
        {"u:a/b?parseTime=cd@unix(my.sock)", R"x(invalid DSN: missing the slash separating the database name after the address in "u:xxxxx@unix(my.sock)" (write user:password@tcp(host:port)/dbname; the password may keep its "/" and "@"))x"},
        {"u:Pa@Se/cr@127.0.0.1:3306", R"x(invalid DSN: missing the slash separating the database name after the address in "u:xxxxx@127.0.0.1:3306" (write user:password@tcp(host:port)/dbname; the password may keep its "/" and "@"))x"},
        {"u:pw@tcp(h)/d@b/x", R"x(invalid DSN: an "@" or "/" after the address of "u:xxxxx@tcp(h)/d@b/x" makes the password end elsewhere (percent-encode them there as %40 and %2F))x"},
        {"/db%zz", R"(invalid dbname "db%zz": invalid URL escape "%zz")"},
        {"/db%4", R"(invalid dbname "db%4": invalid URL escape "%4")"},
        {"/\"d\tb%", R"(invalid dbname "\"d\tb%": invalid URL escape "%")"},
        {"/db?interpolateParams=true&collation=gbk_chinese_ci",
         "invalid DSN: interpolateParams can not be used with unsafe collations"},
        {"/db?collation=sjis_bin&interpolateParams=1",
         "invalid DSN: interpolateParams can not be used with unsafe collations"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_FALSE(cfg);
        EXPECT_EQ(cfg.error().text(), c.error);
    }
}

TEST(MysqlDsn, RefusesBadParameterValues) {
    struct Case {
        std::string_view dsn, error;
    };
    const Case cases[] = {
        {"/db?allowFallbackToPlaintext=PREFERRED", "invalid bool value: PREFERRED"},
        {"/db?parseTime=yes", "invalid bool value: yes"},
        {"/db?parseTime=", "invalid bool value: "},
        {"/db?tls=custom", "invalid value / unknown config name: custom"},
        {"/db?tls=my%20conf", "invalid value / unknown config name: my conf"},
        {"/db?tls=%zz", R"(invalid value for TLS config name: invalid URL escape "%zz")"},
        {"/db?serverPubKey=mykey", "invalid value / unknown server pub key name: mykey"},
        {"/db?serverPubKey=%G0", R"(invalid value for server pub key name: invalid URL escape "%G0")"},
        {"/db?connectionAttributes=%", R"(invalid connectionAttributes value: invalid URL escape "%")"},
        {"/db?strict=true", "strict mode has been removed"},
        // A password in a parameter would reach the server in a SET statement; every spelling is refused.
        {"u@tcp(h)/db?password=pw", R"(invalid DSN: a password is written before the "@" (user:password@tcp(host:port)/dbname), not as a parameter)"},
        {"u@tcp(h)/db?Pass%77ord=pw", R"(invalid DSN: a password is written before the "@" (user:password@tcp(host:port)/dbname), not as a parameter)"},
        {"u@tcp(h)/db?SSLPASSWORD=pw", R"(invalid DSN: a password is written before the "@" (user:password@tcp(host:port)/dbname), not as a parameter)"},
        // A host no resolver may be asked about.
        {"u:pw@tcp(h st:1)/db", "invalid DSN: the address in tcp(...) is not a host name or IP address with an optional port"},
        {"u:pw@tcp(a%40b)/db", "invalid DSN: the address in tcp(...) is not a host name or IP address with an optional port"},
        {"/db?loc=Nowhere%2FAtAll", "unknown time zone Nowhere/AtAll"},
        {"/db?loc=..%2Fetc", "unknown time zone ../etc"},
        {"/db?loc=%zz", R"(invalid URL escape "%zz")"},
        {"/db?sql_mode=%zz", R"(invalid URL escape "%zz")"},
        {"/db?maxAllowedPacket=big", R"(parsing "big": invalid syntax)"},
        {"/db?maxAllowedPacket=99999999999999999999", R"(parsing "99999999999999999999": value out of range)"},
        {"/db?timeout=30", "missing unit in duration"},
        {"/db?readTimeout=5x", R"(unknown unit "x" in duration)"},
        {"/db?writeTimeout=", "invalid duration"},
        {"/db?timeTruncate=.s", "invalid duration"},
        {"/db?timeout=9999999999h", "invalid duration"},
        // The first failing parameter is reported; the address is checked after all of them.
        {"net()/db?parseTime=x&tls=custom", "invalid bool value: x"},
        {"net()/db?tls=custom", "default addr for network 'net' unknown (a MySQL address is written tcp(host:port), as in user:password@tcp(127.0.0.1:3306)/dbname)"},
        {"/db%zz?parseTime=x", "invalid bool value: x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_FALSE(cfg);
        EXPECT_EQ(cfg.error().text(), c.error);
    }
}

TEST(MysqlDsn, ReadsTimeSpans) {
    struct Case {
        std::string_view value;
        std::chrono::nanoseconds expected;
    };
    const Case cases[] = {
        {"0", 0ns}, {"90s", 90s}, {"1.5h", 90min}, {"-1.5s", -1500ms}, {"7\xC2\xB5s", 7us}, {"1h1m1s1ms", 3661001ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto cfg = parseConnString("/db?timeout=" + std::string(c.value));
        ASSERT_TRUE(cfg) << cfg.error().text();
        EXPECT_EQ(cfg->timeout, c.expected);
    }
}

TEST(MysqlDsn, ErrorsNeverRepeatThePassword) {
    const std::string_view failures[] = {
        "",
        "(h:3306",
        "(h)/db/x",
        "(h)/db%zz",
        "(h)/db?parseTime=x",
        "(h)/db?tls=custom",
        "(h)/db?serverPubKey=k",
        "(h)/db?timeout=x",
        "(h)/db?maxAllowedPacket=x",
        "(h)/db?strict=true",
        "(h)/db?interpolateParams=1&collation=big5_bin",
        "(h)/db?loc=Nowhere",
        "(h)/db?sql_mode=%zz",
    };
    for (std::string_view rest : failures) {
        const std::string dsn = "app:s3cr3t(pw)@tcp" + std::string(rest);
        SCOPED_TRACE(dsn);
        auto cfg = parseConnString(dsn);
        ASSERT_FALSE(cfg);
        EXPECT_EQ(cfg.error().text().find("s3cr3t"), std::string::npos) << cfg.error().text();
    }
}

/// The first run of three bytes of `secret` found in `text`; empty when there is none.
std::string leakedRun(const std::string& text, const std::string& secret) {
    for (std::size_t i = 0; i + 3 <= secret.size(); ++i) {
        if (text.find(secret.substr(i, 3)) != std::string::npos) return secret.substr(i, 3);
    }
    return "";
}

// Passwords holding the bytes that end a part of the string, in each address form: with the database
// after the address the password is read whole; without it no three bytes of it are in the error.
TEST(MysqlDsn, EndsThePasswordAtTheAddress) {
    constexpr char kSplitters[] = {'/', '@', '(', ')', '?', ':', '='};
    const std::string addresses[] = {"tcp(127.0.0.1:3306)", "tcp(127.0.0.1:3306)nc", "unix(/tmp/my.sock)",
                                     "unix(my.sock)", "127.0.0.1:3306", "tcp", ""};
    for (char a : kSplitters) {
        for (char b : kSplitters) {
            const std::string pw = "Qz7" + std::string(1, a) + "Kx9" + std::string(1, b) + "Vw";
            for (const auto& address : addresses) {
                for (const std::string database : {"", "/appdb", "/appdb?parseTime=x"}) {
                    const std::string dsn = "app:" + pw + "@" + address + database;
                    SCOPED_TRACE(dsn);
                    auto cfg = parseConnString(dsn);
                    if (cfg) {
                        EXPECT_EQ(cfg->password, pw);
                        EXPECT_EQ(cfg->dbName, "appdb");
                    } else {
                        EXPECT_EQ(leakedRun(cfg.error().text(), pw), "") << cfg.error().text();
                    }
                }
            }
        }
    }
}

}  // namespace
