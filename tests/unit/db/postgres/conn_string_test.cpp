#include "db/postgres/conn_string.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace std::chrono_literals;
using db::postgres::ConnConfig;
using db::postgres::ExecMode;
using Pairs = std::vector<std::pair<std::string, std::string>>;
namespace fs = std::filesystem;

/// A home directory of its own and an environment holding only what the test sets.
class PostgresConninfo : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::path(testing::TempDir()) / (std::string("conninfo_") + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
    }
    void TearDown() override { fs::remove_all(root_); }

    db::postgres::Environment env() const {
        db::postgres::Environment e;
        e.getenv = [vars = vars_](const std::string& name) {
            const auto it = vars.find(name);
            return it == vars.end() ? std::string() : it->second;
        };
        e.homeDir = home().string();
        e.userName = "alice";
        e.socketDirs = socketDirs_;
        return e;
    }
    fs::path home() const { return root_ / "home"; }
    void write(const fs::path& path, std::string_view text) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    db::Result<ConnConfig> parse(std::string_view s) const { return db::postgres::parseConnString(s, env()); }
    ConnConfig parseOk(std::string_view s) const {
        auto c = parse(s);
        EXPECT_TRUE(c) << c.error().text();
        return c ? *c : ConnConfig{};
    }

    fs::path root_;
    std::map<std::string, std::string> vars_;
    std::vector<std::string> socketDirs_{"/nonexistent/socket/dir"};
};

std::string targetsText(const ConnConfig& c) {
    std::string out;
    for (const auto& t : c.targets) out += t.host + ":" + std::to_string(t.port) + "=" + t.password + " ";
    return out;
}

TEST_F(PostgresConninfo, UsesBuiltInDefaults) {
    const auto c = parseOk("");
    EXPECT_EQ(targetsText(c), "localhost:5432= ");
    EXPECT_EQ(c.user, "alice");
    EXPECT_EQ(c.database, "");
    EXPECT_EQ(c.passfile, (home() / ".pgpass").string());
    EXPECT_EQ(c.sslMode, "prefer");
    EXPECT_EQ(c.sslCert, "");
    EXPECT_EQ(c.sslRootCert, "");
    EXPECT_EQ(c.targetSessionAttrs, "any");
    EXPECT_EQ(c.connectTimeout, 0s);
    EXPECT_EQ(c.statementCacheCapacity, 512);
    EXPECT_EQ(c.descriptionCacheCapacity, 512);
    EXPECT_EQ(c.execMode, ExecMode::CacheStatement);
    EXPECT_TRUE(c.runtimeParams.empty());
    EXPECT_FALSE(c.timeZone);
}

TEST_F(PostgresConninfo, DefaultsToTheFirstSocketDirectoryThatExists) {
    fs::create_directories(root_ / "sock2");
    fs::create_directories(root_ / "sock3");
    socketDirs_ = {(root_ / "sock1").string(), (root_ / "sock2").string(), (root_ / "sock3").string()};
    const auto c = parseOk("dbname=app");
    ASSERT_EQ(c.targets.size(), 1u);
    EXPECT_EQ(c.targets[0].host, (root_ / "sock2").string());
    EXPECT_TRUE(c.targets[0].unixSocket());
}

TEST_F(PostgresConninfo, UsesClientCertificatesOnlyInPairs) {
    write(home() / ".postgresql/postgresql.crt", "cert");
    auto c = parseOk("");
    EXPECT_EQ(c.sslCert, "");
    EXPECT_EQ(c.sslKey, "");
    write(home() / ".postgresql/postgresql.key", "key");
    write(home() / ".postgresql/root.crt", "root");
    c = parseOk("");
    EXPECT_EQ(c.sslCert, (home() / ".postgresql/postgresql.crt").string());
    EXPECT_EQ(c.sslKey, (home() / ".postgresql/postgresql.key").string());
    EXPECT_EQ(c.sslRootCert, (home() / ".postgresql/root.crt").string());
}

TEST_F(PostgresConninfo, ReadsTheDocumentedExamples) {
    struct Case {
        std::string_view in, targets, user, database;
    };
    const Case cases[] = {
        {"postgres://app_user@db1:5433,db2/app?sslmode=disable&application_name=migrator", "db1:5433= db2:5433= ",
         "app_user", "app"},
        {"host=/tmp dbname=app", "/tmp:5432= ", "alice", "app"},
        {"postgresql://", "localhost:5432= ", "alice", ""},
        {"postgresql://localhost:5433", "localhost:5433= ", "alice", ""},
        {"postgresql://user:secret@localhost", "localhost:5432=secret ", "user", ""},
        {"postgresql://host1:123,host2:456/somedb?target_session_attrs=any&application_name=myapp",
         "host1:123= host2:456= ", "alice", "somedb"},
        {"postgresql:///mydb?host=localhost&port=5433", "localhost:5433= ", "alice", "mydb"},
        {"postgresql://[2001:db8::1234]/database", "2001:db8::1234:5432= ", "alice", "database"},
        {"postgresql://%2Fvar%2Flib%2Fpostgresql/dbname", "/var/lib/postgresql:5432= ", "alice", "dbname"},
        {"host=a,b,c port=1,2", "a:1= b:2= c:1= ", "alice", ""},
        {"host=a,,b", "a:5432= localhost:5432= b:5432= ", "alice", ""},
        {"host=localhost port=5432 dbname=mydb connect_timeout=10", "localhost:5432= ", "alice", "mydb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto cfg = parseOk(c.in);
        EXPECT_EQ(targetsText(cfg), c.targets);
        EXPECT_EQ(cfg.user, c.user);
        EXPECT_EQ(cfg.database, c.database);
    }
}

TEST_F(PostgresConninfo, AppliesEnvironmentUnderTheString) {
    vars_ = {{"PGHOST", "envhost"},       {"PGPORT", "6000"},      {"PGDATABASE", "envdb"},
             {"PGUSER", "envuser"},       {"PGAPPNAME", "envapp"}, {"PGSSLMODE", ""},
             {"PGOPTIONS", "-c geqo=off"}, {"PGTZ", "UTC"},        {"PGCONNECT_TIMEOUT", "5"},
             {"PGTARGETSESSIONATTRS", "read-write"}};
    const auto c = parseOk("host=strhost");
    EXPECT_EQ(targetsText(c), "strhost:6000= ");
    EXPECT_EQ(c.database, "envdb");
    EXPECT_EQ(c.user, "envuser");
    EXPECT_EQ(c.sslMode, "prefer");
    EXPECT_EQ(c.connectTimeout, 5s);
    EXPECT_EQ(c.targetSessionAttrs, "read-write");
    EXPECT_EQ(c.runtimeParams, (Pairs{{"application_name", "envapp"}, {"timezone", "UTC"}, {"options", "-c geqo=off"}}));
}

TEST_F(PostgresConninfo, PlacesTheServiceBetweenEnvironmentAndString) {
    write(home() / ".pg_service.conf",
          "[mydb]\nhost=svchost\nport=7000\ndbname=svcdb\nuser=svcuser\napplication_name=svcapp\n");
    vars_ = {{"PGHOST", "envhost"}, {"PGUSER", "envuser"}, {"PGAPPNAME", "envapp"}};
    const auto c = parseOk("service=mydb user=struser");
    EXPECT_EQ(targetsText(c), "svchost:7000= ");
    EXPECT_EQ(c.database, "svcdb");
    EXPECT_EQ(c.user, "struser");
    EXPECT_EQ(c.runtimeParams, (Pairs{{"application_name", "svcapp"}}));

    write(root_ / "other.conf", "[other]\nhost=otherhost\n");
    vars_ = {{"PGSERVICE", "other"}, {"PGSERVICEFILE", (root_ / "other.conf").string()}};
    EXPECT_EQ(targetsText(parseOk("")), "otherhost:5432= ");
    vars_.clear();
    EXPECT_EQ(targetsText(parseOk("servicefile=" + (root_ / "other.conf").string() + " service=other")),
              "otherhost:5432= ");
}

TEST_F(PostgresConninfo, LooksUpPasswordsPerHost) {
    write(home() / ".pgpass",
          "db1:5432:app:app:db1-secret\n"
          "localhost:5432:app:app:local-secret\n"
          "*:*:alice:alice:own-db-secret\n"
          R"(\:\:1:*:*:app:v6-secret)"
          "\n");
    fs::permissions(home() / ".pgpass", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(targetsText(parseOk("host=db1,/tmp,db2 user=app dbname=app")),
              "db1:5432=db1-secret /tmp:5432=local-secret db2:5432= ");
    EXPECT_EQ(targetsText(parseOk("host=db1 user=app dbname=app password=given")), "db1:5432=given ");
    // Without a database the server takes the user name.
    EXPECT_EQ(targetsText(parseOk("host=anywhere")), "anywhere:5432=own-db-secret ");
    EXPECT_EQ(targetsText(parseOk("host=::1 user=app")), "::1:5432=v6-secret ");
    vars_ = {{"PGPASSFILE", (root_ / "none").string()}};
    EXPECT_EQ(targetsText(parseOk("host=db1 user=app dbname=app")), "db1:5432= ");
}

// As the client library does: a file others may use, or that is no plain file, is not used.
TEST_F(PostgresConninfo, RefusesPasswordFilesOpenToOthers) {
    const fs::path file = home() / ".pgpass";
    write(file, "*:*:*:*:secret\n");
    struct Case {
        fs::perms perms;
        std::string_view warning;
    };
    const Case cases[] = {
        {fs::perms::owner_read, ""},
        {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
         "has group or world access; permissions should be u=rw (0600) or less"},
        {fs::perms::owner_read | fs::perms::others_exec, "has group or world access; permissions should be u=rw (0600) or less"},
    };
    for (const auto& c : cases) {
        fs::permissions(file, c.perms);
        const ConnConfig config = parseOk("host=h");
        SCOPED_TRACE(config.passfileWarning);
        if (c.warning.empty()) {
            EXPECT_EQ(targetsText(config), "h:5432=secret ");
            EXPECT_EQ(config.passfileWarning, "");
        } else {
            EXPECT_EQ(targetsText(config), "h:5432= ");
            EXPECT_EQ(config.passfileWarning, "password file \"" + file.string() + "\" " + std::string(c.warning));
            // The library is kept from reading it again.
            EXPECT_NE(config.passfile, file.string());
        }
    }
    vars_ = {{"PGPASSFILE", home().string()}};
    EXPECT_EQ(parseOk("host=h").passfileWarning, "password file \"" + home().string() + "\" is not a plain file");
}

TEST_F(PostgresConninfo, SettlesTheSslMode) {
    struct Case {
        std::string_view in, sslMode;
    };
    const Case cases[] = {
        {"", "prefer"},
        {"sslmode=", "prefer"},
        {"sslmode=require", "require"},
        {"sslmode=verify-ca", "verify-ca"},
        {"sslnegotiation=direct", "require"},
        {"sslnegotiation=direct sslmode=disable", "disable"},
        {"sslnegotiation=postgres", "prefer"},
        {"sslrootcert=system", "verify-full"},
        {"sslmode=disable sslrootcert=system", "verify-full"},
        {"host=/tmp sslcert=/c.crt", "prefer"},
        {"sslmode=disable sslcert=/c.crt", "disable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(parseOk(c.in).sslMode, c.sslMode);
    }
}

TEST_F(PostgresConninfo, SeparatesRuntimeParameters) {
    const auto c = parseOk(
        "host=h application_name=app search_path=myschema options='-c geqo=off' krbsrvname=pg krbspn=spn "
        "statement_cache_capacity=100 description_cache_capacity=0 default_query_exec_mode=simple_protocol "
        "sslpassword=kp sslsni=0 passfile=/p");
    EXPECT_EQ(c.runtimeParams,
              (Pairs{{"application_name", "app"}, {"search_path", "myschema"}, {"options", "-c geqo=off"}}));
    EXPECT_EQ(c.krbSrvName, "pg");
    EXPECT_EQ(c.krbSpn, "spn");
    EXPECT_EQ(c.statementCacheCapacity, 100);
    EXPECT_EQ(c.descriptionCacheCapacity, 0);
    EXPECT_EQ(c.execMode, ExecMode::SimpleProtocol);
    EXPECT_EQ(c.sslPassword, "kp");
    EXPECT_EQ(c.sslSni, "0");
    EXPECT_EQ(c.passfile, "/p");
}

TEST_F(PostgresConninfo, ReadsEveryExecMode) {
    const std::pair<std::string_view, ExecMode> cases[] = {
        {"cache_statement", ExecMode::CacheStatement}, {"cache_describe", ExecMode::CacheDescribe},
        {"describe_exec", ExecMode::DescribeExec},     {"exec", ExecMode::Exec},
        {"simple_protocol", ExecMode::SimpleProtocol},
    };
    for (const auto& [name, mode] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(parseOk("default_query_exec_mode=" + std::string(name)).execMode, mode);
    }
    for (std::string_view attrs : {"any", "read-write", "read-only", "primary", "standby", "prefer-standby"}) {
        EXPECT_EQ(parseOk("target_session_attrs=" + std::string(attrs)).targetSessionAttrs, attrs);
    }
}

TEST_F(PostgresConninfo, FindsTheTimeZoneAnywhereInTheString) {
    struct Case {
        std::string_view in;
        std::optional<std::string> zone;
    };
    const Case cases[] = {
        {"TimeZone=Europe/Berlin", "Europe/Berlin"},
        {"host=h timezone=UTC port=5432", "UTC"},
        {"time_zone=Asia/Tokyo host=h", "Asia/Tokyo"},
        {"postgres://u@h/db?timezone=UTC", "UTC"},
        {"postgres://u@h/db?sslmode=disable&TimeZone=America%2FNew_York&x=1", "America/New_York"},
        {"TimeZone='America/Argentina/Buenos_Aires' host=h", "America/Argentina/Buenos_Aires"},
        {"host=h TIMEZONE=UTC", std::nullopt},
        {"host=h", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        const auto cfg = parseOk(c.in);
        EXPECT_EQ(cfg.timeZone, c.zone);
        if (c.zone) {
            const Pairs::value_type expected{"timezone", *c.zone};
            EXPECT_NE(std::ranges::find(cfg.runtimeParams, expected), cfg.runtimeParams.end());
        }
    }
    // The zone found replaces the environment's.
    vars_ = {{"PGTZ", "Europe/Paris"}, {"PGAPPNAME", "a"}};
    EXPECT_EQ(parseOk("TimeZone=UTC").runtimeParams,
              (Pairs{{"application_name", "a"}, {"timezone", "UTC"}, {"TimeZone", "UTC"}}));
}

TEST_F(PostgresConninfo, ReportsStringsThatDoNotParse) {
    write(home() / ".pg_service.conf", "[known]\nhost=h\n");
    struct Case {
        std::string_view in, error;
    };
    const Case cases[] = {
        {"Postgres://user@host/db", "cannot parse `Postgres://user@host/db`: failed to parse as keyword/value (invalid keyword/value)"},
        {"host=h junk", "cannot parse `host=h junk`: failed to parse as keyword/value (invalid keyword/value)"},
        {"password='secret", "cannot parse `password=xxxxx`: failed to parse as keyword/value (unterminated quoted string in connection info string)"},
        {"postgres://user:pa%zzss@host/db", "cannot parse `postgres://user:xxxxx@host/db`: failed to parse as URL (invalid URL escape in password)"},
        {"postgresql://[::1/db", "cannot parse `postgresql://[::1/db`: failed to parse as URL (missing ']' in host)"},
        {"service=nope", "cannot parse `service=nope`: failed to read service (unable to find service: nope)"},
        {"service=known servicefile=/nonexistent/svc", "cannot parse `service=known servicefile=/nonexistent/svc`: failed to read service (failed to read service file: /nonexistent/svc)"},
        {"connect_timeout=-1", "cannot parse `connect_timeout=-1`: invalid connect_timeout (negative timeout)"},
        {"connect_timeout=ten", R"(cannot parse `connect_timeout=ten`: invalid connect_timeout (parsing "ten": invalid syntax))"},
        {"connect_timeout=", R"(cannot parse `connect_timeout=`: invalid connect_timeout (parsing "": invalid syntax))"},
        {"port=0", "cannot parse `port=0`: invalid port (outside range)"},
        {"port=65536", R"(cannot parse `port=65536`: invalid port (parsing "65536": value out of range))"},
        {"port=abc", R"(cannot parse `port=abc`: invalid port (parsing "abc": invalid syntax))"},
        {"host=a,b port=1,+2", R"(cannot parse `host=a,b port=1,+2`: invalid port (parsing "+2": invalid syntax))"},
        {"postgres://user:secret@host:99999/db", R"(cannot parse `postgres://user:xxxxx@host:99999/db`: invalid port (parsing "99999": value out of range))"},
        {"password=secret port=x", R"(cannot parse `password=xxxxx port=x`: invalid port (parsing "x": invalid syntax))"},
        // A "/" or "@" left unencoded in a password is refused before its pieces are read as anything else.
        {"postgres://admin:Sec/ret42@127.0.0.1/db", R"(cannot parse `postgres://admin:xxxxx@127.0.0.1/db`: failed to parse as URL (the password holds "@" or "/" unencoded; percent-encode "@" in a password as %40 and "/" as %2F))"},
        {"postgres://u:Sec@ret42@127.0.0.1/db", R"(cannot parse `postgres://u:xxxxx@127.0.0.1/db`: failed to parse as URL (the password holds "@" or "/" unencoded; percent-encode "@" in a password as %40 and "/" as %2F))"},
        // So is a host that no resolver may be asked about; socket directories are no names.
        {"host=ret42@127.0.0.1 password=Sec", R"(cannot parse `host=ret42@127.0.0.1 password=xxxxx`: invalid host (not a host name, IP address or socket directory; percent-encode "@" in a password as %40))"},
        {"postgres:///db?host=%2Ftmp,a%40b", R"(cannot parse `postgres:///db?host=%2Ftmp,a%40b`: invalid host (not a host name, IP address or socket directory; percent-encode "@" in a password as %40))"},
        {"host='a b'", R"(cannot parse `host='a b'`: invalid host (not a host name, IP address or socket directory; percent-encode "@" in a password as %40))"},
        {"sslmode=bogus", "cannot parse `sslmode=bogus`: failed to configure TLS (sslmode is invalid)"},
        {"sslnegotiation=later", "cannot parse `sslnegotiation=later`: failed to configure TLS (sslnegotiation is invalid)"},
        {"sslcert=/c.crt", R"(cannot parse `sslcert=/c.crt`: failed to configure TLS (both "sslcert" and "sslkey" are required))"},
        {"target_session_attrs=master", "cannot parse `target_session_attrs=master`: unknown target_session_attrs value: master"},
        {"statement_cache_capacity=many", R"(cannot parse `statement_cache_capacity=many`: cannot parse statement_cache_capacity (parsing "many": invalid syntax))"},
        {"description_cache_capacity=3000000000", R"(cannot parse `description_cache_capacity=3000000000`: cannot parse description_cache_capacity (parsing "3000000000": value out of range))"},
        {"default_query_exec_mode=fast", "cannot parse `default_query_exec_mode=fast`: invalid default_query_exec_mode"},
        // Checked in this order: port before TLS before the session attributes.
        {"port=0 sslmode=bogus target_session_attrs=x", "cannot parse `port=0 sslmode=bogus target_session_attrs=x`: invalid port (outside range)"},
        {"sslmode=bogus target_session_attrs=x", "cannot parse `sslmode=bogus target_session_attrs=x`: failed to configure TLS (sslmode is invalid)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto cfg = parse(c.in);
        ASSERT_FALSE(cfg);
        EXPECT_EQ(cfg.error().text(), c.error);
    }
}

TEST_F(PostgresConninfo, ReportsBadEnvironmentValues) {
    vars_ = {{"PGPORT", "none"}};
    auto cfg = parse("host=h");
    ASSERT_FALSE(cfg);
    EXPECT_EQ(cfg.error().text(), R"(cannot parse `host=h`: invalid port (parsing "none": invalid syntax))");
}

TEST_F(PostgresConninfo, WritesLibraryKeywordsPerTarget) {
    const auto c = parseOk(
        "postgres://app:pw@db1:5433,%2Ftmp%2Fsock/app?sslmode=require&application_name=migrator"
        "&search_path=a%20b&options=-c%20geqo%3Doff&connect_timeout=7&keepalives=0&TimeZone=UTC&passfile=%2Fp");
    EXPECT_EQ(db::postgres::libpqKeywords(c, 1), (Pairs{
                                                     {"host", "/tmp/sock"},
                                                     {"port", "5433"},
                                                     {"dbname", "app"},
                                                     {"user", "app"},
                                                     {"password", "pw"},
                                                     {"passfile", "/p"},
                                                     {"connect_timeout", "7"},
                                                     {"sslmode", "require"},
                                                     {"target_session_attrs", "any"},
                                                     {"application_name", "migrator"},
                                                     {"keepalives", "0"},
                                                     {"options", R"(-c geqo=off -c search_path=a\ b -c TimeZone=UTC -c timezone=UTC)"},
                                                 }));
    const auto d = parseOk(R"(host=h sslnegotiation=direct sslrootcert=system sslsni=1 krbsrvname=k x=a\\b)");
    EXPECT_EQ(db::postgres::libpqKeywords(d, 0), (Pairs{
                                                     {"host", "h"},
                                                     {"port", "5432"},
                                                     {"user", "alice"},
                                                     {"passfile", (home() / ".pgpass").string()},
                                                     {"connect_timeout", "0"},
                                                     {"sslmode", "verify-full"},
                                                     {"sslrootcert", "system"},
                                                     {"sslsni", "1"},
                                                     {"sslnegotiation", "direct"},
                                                     {"krbsrvname", "k"},
                                                     {"target_session_attrs", "any"},
                                                     {"options", R"(-c x=a\\b)"},
                                                 }));
}

}  // namespace
