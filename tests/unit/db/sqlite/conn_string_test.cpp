#include "db/sqlite/conn_string.hpp"

#include <gtest/gtest.h>

namespace {

using db::sqlite::parseConnString;
using db::sqlite::TxLock;

using Statements = std::vector<std::string>;

const Statements kDefaultStatements = {
    "PRAGMA busy_timeout = 5000;",
    "PRAGMA locking_mode = NORMAL;",
    "PRAGMA synchronous = NORMAL;",
};

// The library gets the string up to its parameters, a "file:" URI whole; messages name the file alone,
// never the query, which may hold _auth_pass.
TEST(SqliteDsn, HandsFileNamesAndUrisToTheLibrary) {
    struct Case {
        std::string_view dsn, fileName, path;
    };
    const Case cases[] = {
        {"app.db", "app.db", "app.db"},
        {":memory:", ":memory:", ":memory:"},
        {"/var/lib/app/app.db", "/var/lib/app/app.db", "/var/lib/app/app.db"},
        {"app.db?_fk=1", "app.db", "app.db"},
        {"app.db?", "app.db", "app.db"},
        {"?app.db", "?app.db", "?app.db"},
        {"app.db?_auth_user=app&_auth_pass=s3cr3t", "app.db", "app.db"},
        {"file:data.db", "file:data.db", "data.db"},
        {"file:/home/fred/data.db", "file:/home/fred/data.db", "/home/fred/data.db"},
        {"file:///home/fred/data.db", "file:///home/fred/data.db", "/home/fred/data.db"},
        {"file://localhost/home/fred/data.db", "file://localhost/home/fred/data.db", "/home/fred/data.db"},
        {"file:data.db?mode=ro&cache=private", "file:data.db?mode=ro&cache=private", "data.db"},
        {"file:app.db?mode=ro", "file:app.db?mode=ro", "app.db"},
        {"file::memory:?cache=shared", "file::memory:?cache=shared", ":memory:"},
        {"file:memdb1?mode=memory&cache=shared&_fk=true", "file:memdb1?mode=memory&cache=shared&_fk=true", "memdb1"},
        {"file:data.db?vfs=unix-dotfile", "file:data.db?vfs=unix-dotfile", "data.db"},
        {"file:data.db?_auth_pass=s3cr3t&mode=rwc", "file:data.db?_auth_pass=s3cr3t&mode=rwc", "data.db"},
        {"file:///home/fred/my%20data.db#part", "file:///home/fred/my%20data.db#part", "/home/fred/my data.db"},
        {"file:bad%zz.db", "file:bad%zz.db", "bad%zz.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_TRUE(cfg) << cfg.error().text();
        EXPECT_EQ(cfg->fileName, c.fileName);
        EXPECT_EQ(cfg->path, c.path);
    }
}

TEST(SqliteDsn, RunsTheDefaultStatementsWithoutParameters) {
    auto cfg = parseConnString("app.db");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->connectStatements, kDefaultStatements);
    EXPECT_TRUE(cfg->fullMutex);
    EXPECT_EQ(cfg->txLock, TxLock::Deferred);
    EXPECT_EQ(cfg->vfs, "");
    EXPECT_EQ(cfg->loc, "");
}

TEST(SqliteDsn, BuildsStatementsFromParameters) {
    struct Case {
        std::string_view dsn;
        Statements statements;
    };
    const Case cases[] = {
        {"app.db?_fk=1",
         {"PRAGMA busy_timeout = 5000;", "PRAGMA foreign_keys = 1;", "PRAGMA locking_mode = NORMAL;",
          "PRAGMA synchronous = NORMAL;"}},
        {"app.db?_journal=wal",
         {"PRAGMA busy_timeout = 5000;", "PRAGMA journal_mode = WAL;", "PRAGMA locking_mode = NORMAL;",
          "PRAGMA synchronous = NORMAL;"}},
        {"app.db?_FOREIGN_KEYS=Off&_Busy_Timeout=250",
         {"PRAGMA busy_timeout = 250;", "PRAGMA foreign_keys = 0;", "PRAGMA locking_mode = NORMAL;",
          "PRAGMA synchronous = NORMAL;"}},
        // Every statement, in the fixed order whatever the order given.
        {"file:x.db?_cache_size=-2000&_writable_schema=no&_sync=3&_secure_delete=FAST&_rt=yes&_query_only=off"
         "&_locking=exclusive&_journal_mode=truncate&_ignore_check_constraints=true&_fk=on&_defer_fk=1"
         "&_cslike=0&_timeout=100&_vacuum=incremental",
         {"PRAGMA busy_timeout = 100;", "PRAGMA auto_vacuum = 2;", "PRAGMA case_sensitive_like = 0;",
          "PRAGMA defer_foreign_keys = 1;", "PRAGMA foreign_keys = 1;", "PRAGMA ignore_check_constraints = 1;",
          "PRAGMA journal_mode = TRUNCATE;", "PRAGMA locking_mode = EXCLUSIVE;", "PRAGMA query_only = 0;",
          "PRAGMA recursive_triggers = 1;", "PRAGMA secure_delete = FAST;", "PRAGMA synchronous = 3;",
          "PRAGMA writable_schema = 0;", "PRAGMA cache_size = -2000;"}},
        {"app.db?_auto_vacuum=none&_secure_delete=1&_synchronous=full",
         {"PRAGMA busy_timeout = 5000;", "PRAGMA auto_vacuum = 0;", "PRAGMA locking_mode = NORMAL;",
          "PRAGMA secure_delete = ON;", "PRAGMA synchronous = FULL;"}},
        // The short name wins, even when it is empty; an empty value is no value.
        {"app.db?_foreign_keys=1&_fk=0", {"PRAGMA busy_timeout = 5000;", "PRAGMA foreign_keys = 0;",
                                          "PRAGMA locking_mode = NORMAL;", "PRAGMA synchronous = NORMAL;"}},
        {"app.db?_foreign_keys=1&_fk=", kDefaultStatements},
        {"app.db?_busy_timeout=1&_timeout=2", {"PRAGMA busy_timeout = 2;", "PRAGMA locking_mode = NORMAL;",
                                               "PRAGMA synchronous = NORMAL;"}},
        {"app.db?_fk", kDefaultStatements},
        // The first of repeated names counts.
        {"app.db?_fk=1&_fk=0", {"PRAGMA busy_timeout = 5000;", "PRAGMA foreign_keys = 1;",
                                "PRAGMA locking_mode = NORMAL;", "PRAGMA synchronous = NORMAL;"}},
        {"app.db?_journal_mode=%57%41%4c", {"PRAGMA busy_timeout = 5000;", "PRAGMA journal_mode = WAL;",
                                            "PRAGMA locking_mode = NORMAL;", "PRAGMA synchronous = NORMAL;"}},
        {"app.db?unknown=1&_auth&_auth_user=admin", kDefaultStatements},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_TRUE(cfg) << cfg.error().text();
        EXPECT_EQ(cfg->connectStatements, c.statements);
    }
}

TEST(SqliteDsn, ReadsClientOptions) {
    struct Case {
        std::string_view dsn;
        bool fullMutex;
        TxLock txLock;
        std::string_view vfs, loc;
    };
    const Case cases[] = {
        {"app.db?_mutex=no", false, TxLock::Deferred, "", ""},
        {"app.db?_mutex=FULL", true, TxLock::Deferred, "", ""},
        {"app.db?_txlock=immediate", true, TxLock::Immediate, "", ""},
        {"app.db?_TXLOCK=Exclusive", true, TxLock::Exclusive, "", ""},
        {"app.db?_txlock=deferred", true, TxLock::Deferred, "", ""},
        {"app.db?vfs=unix-none", true, TxLock::Deferred, "unix-none", ""},
        {"app.db?_loc=auto", true, TxLock::Deferred, "", "auto"},
        {"app.db?_loc=AUTO", true, TxLock::Deferred, "", "auto"},
        {"app.db?_loc=Europe%2FBerlin", true, TxLock::Deferred, "", "Europe/Berlin"},
        {"app.db?_loc=UTC", true, TxLock::Deferred, "", "UTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_TRUE(cfg) << cfg.error().text();
        EXPECT_EQ(cfg->fullMutex, c.fullMutex);
        EXPECT_EQ(cfg->txLock, c.txLock);
        EXPECT_EQ(cfg->vfs, c.vfs);
        EXPECT_EQ(cfg->loc, c.loc);
    }
}

TEST(SqliteDsn, RefusesValuesOutsideTheirLists) {
    struct Case {
        std::string_view dsn, error;
    };
    const Case cases[] = {
        {"app.db?_synchronous=sometimes",
         "Invalid _synchronous: sometimes, expecting value of '0 OFF 1 NORMAL 2 FULL 3 EXTRA'"},
        {"app.db?_sync=4", "Invalid _synchronous: 4, expecting value of '0 OFF 1 NORMAL 2 FULL 3 EXTRA'"},
        {"app.db?_fk=maybe", "Invalid _foreign_keys: maybe, expecting boolean value of '0 1 false true no yes off on'"},
        {"app.db?_cslike=2",
         "Invalid _case_sensitive_like: 2, expecting boolean value of '0 1 false true no yes off on'"},
        {"app.db?_defer_fk=x",
         "Invalid _defer_foreign_keys: x, expecting boolean value of '0 1 false true no yes off on'"},
        {"app.db?_ignore_check_constraints=x",
         "Invalid _ignore_check_constraints: x, expecting boolean value of '0 1 false true no yes off on'"},
        {"app.db?_query_only=x", "Invalid _query_only: x, expecting boolean value of '0 1 false true no yes off on'"},
        {"app.db?_rt=x", "Invalid _recursive_triggers: x, expecting boolean value of '0 1 false true no yes off on'"},
        {"app.db?_writable_schema=x",
         "Invalid _writable_schema: x, expecting boolean value of '0 1 false true no yes off on'"},
        {"app.db?_secure_delete=slow",
         "Invalid _secure_delete: slow, expecting boolean value of '0 1 false true no yes off on fast'"},
        {"app.db?_vacuum=3", "Invalid _auto_vacuum: 3, expecting value of '0 NONE 1 FULL 2 INCREMENTAL'"},
        {"app.db?_journal=fast", "Invalid _journal_mode: fast, expecting value of 'DELETE TRUNCATE PERSIST MEMORY WAL OFF'"},
        {"app.db?_locking_mode=shared", "Invalid _locking_mode: shared, expecting value of 'NORMAL EXCLUSIVE'"},
        {"app.db?_busy_timeout=soon", R"(Invalid _busy_timeout: soon: parsing "soon": invalid syntax)"},
        {"app.db?_timeout=1.5", R"(Invalid _busy_timeout: 1.5: parsing "1.5": invalid syntax)"},
        {"app.db?_cache_size=99999999999999999999",
         R"(Invalid _cache_size: 99999999999999999999: parsing "99999999999999999999": value out of range)"},
        {"app.db?_loc=Mars%2FOlympus", "Invalid _loc: Mars/Olympus: unknown time zone Mars/Olympus"},
        {"app.db?_mutex=half", "Invalid _mutex: half"},
        {"app.db?_txlock=later", "Invalid _txlock: later"},
        {"app.db?_fk=%zz", R"(invalid URL escape "%zz")"},
        // A password's escape error never quotes the value.
        {"app.db?_auth_pass=s3%zz", "invalid URL escape in a password"},
        {"app.db?_AUTH%5Fpass=s3%zz", "invalid URL escape in a password"},
        {"app.db?sslpassword=s3%zz", "invalid URL escape in a password"},
        // Bad escapes are reported before any value is looked at.
        {"app.db?_fk=maybe&x=%4", R"(invalid URL escape "%4")"},
        // The client's own options are checked first.
        {"app.db?_fk=maybe&_txlock=later", "Invalid _txlock: later"},
        // SQLite would quote the authority, user and password with it.
        {"file://u:secret@host/app.db", R"(invalid uri authority: only "localhost" or none may follow "file://")"},
        {"file://u:se/cret@localhost/app.db", R"(invalid uri authority: only "localhost" or none may follow "file://")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        auto cfg = parseConnString(c.dsn);
        ASSERT_FALSE(cfg);
        EXPECT_EQ(cfg.error().text(), c.error);
    }
}

TEST(SqliteDsn, NamesTheBeginStatement) {
    EXPECT_EQ(db::sqlite::beginStatement(TxLock::Deferred), "BEGIN");
    EXPECT_EQ(db::sqlite::beginStatement(TxLock::Immediate), "BEGIN IMMEDIATE");
    EXPECT_EQ(db::sqlite::beginStatement(TxLock::Exclusive), "BEGIN EXCLUSIVE");
}

}  // namespace
