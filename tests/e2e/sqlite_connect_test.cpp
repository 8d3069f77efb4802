/*
 * Checks how the tool opens SQLite databases from different connection strings: plain paths, file:
 * URIs, in-memory databases and the parameters after the question mark. The tool is run on files
 * in a directory made for each test, and its status, fatal error and trace are examined. What it
 * left in a file is then read back through a separate connection opened by the test itself. Bad
 * strings must fail with an exact message, send no statement and leave no new file behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "db/registry.hpp"
#include "dialect_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

/// The tool on SQLite files of a directory of its own.
class SqliteConnect : public DialectTest {
protected:
    void SetUp() override {
        DialectTest::SetUp();
        // The process ID and the test's name keep test processes that run at the same time out of
        // each other's files. Whatever an earlier process left under the same name is removed
        // first.
        dir_ = fs::temp_directory_path() / ("pakstow-sqlite-" + std::to_string(getpid()) + "-" + testName());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        DialectTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The string is passed to the tool as it stands, so each test decides on the path, the URI
    // form and the parameters.
    static ToolRun run(const std::string& action, const std::string& dsn) {
        return runTool({"--driver", "sqlite", "--dsn", dsn, "--action", action});
    }
    /// The same as a user without privileges: run as root (as in CI), the tool runs as nobody.
    static ToolRun runUnprivileged(const std::string& action, const std::string& dsn) {
        std::vector<std::string> args{"--driver", "sqlite", "--dsn", dsn, "--action", action};
        // Permission bits do not stop root, so a test of a locked folder would see the file
        // created. Any other user can run the tool directly.
        if (geteuid() != 0) return runTool(args);
        // These go in front of the tool's own arguments: the options of setpriv, then the -- that
        // ends them, then the program to run. Clearing the groups drops the supplementary ones
        // that root would pass on.
        args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--", PAKSTOW_MIGRATE_PATH});
        return runToolAt("/usr/bin/setpriv", args);
    }
    /// The fatal error of a file that cannot be opened: the file, never the string's query, and the
    /// system's reason after the library's words.
    static std::string cannotOpen(const std::string& file, const std::string& why) {
        // The backslashes before the inner quotes are meant literally, since the log escapes
        // quotes within a quoted error value.
        return R"(failed to connect to database: unable to open database file \")" + file + R"(\": )" + why;
    }
    /// The first column of the first row, read through a connection of our own to `file`.
    std::string scalarOf(const std::string& file, const std::string& sql) {
        // Runs in the test process with its own trace, so this query never mixes with the
        // statements traced from the tool.
        auto h = db::connectToDatabase("sqlite", file, trace_);
        // An error is returned as text, so a failed open or query shows up in the caller's
        // comparison with its reason.
        if (!h) return h.error().text();
        auto rows = (*h)->query({sql, {}});
        if (!rows) return rows.error().text();
        // No rows and a null first column both read as <null>.
        return rows->values.empty() || !rows->values[0][0] ? "<null>" : *rows->values[0][0];
    }

    fs::path dir_;
    // Must stay declared before trace_, which is constructed from it; members are initialized in
    // the order of declaration.
    std::ostringstream traceOut_;
    db::TraceLog trace_{traceOut_};
};

TEST_P(SqliteConnect, OpensFilesUrisAndMemory) {
    struct Case {
        std::string dsn, file;
    };
    // The second value is the file expected on disk, without the parameters. It is empty for the
    // in-memory databases, which are gone when the tool exits and cannot be read afterwards.
    const Case cases[] = {
        {path("plain.db"), "plain.db"},
        {path("params.db") + "?_fk=1&_txlock=immediate", "params.db"},
        {"file:" + path("uri.db") + "?cache=private&_sync=FULL", "uri.db"},
        {":memory:", ""},
        {"file::memory:?_mutex=no", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        ToolRun r = run("migrate", c.dsn);
        EXPECT_EQ(r.status, 0) << r.out;
        if (!c.file.empty()) {
            EXPECT_EQ(scalarOf(path(c.file), "SELECT count(*) FROM registries"), "3");
        }
    }
    // The exact listing shows that no parameter ended up in a file name and that no journal file
    // stayed behind. It is sorted because directory iteration has no fixed order.
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir_)) files.push_back(e.path().filename().string());
    std::ranges::sort(files);
    EXPECT_EQ(files, (std::vector<std::string>{"params.db", "plain.db", "uri.db"}));
}

TEST_P(SqliteConnect, LeavesTheFileInTheJournalModeAsked) {
    ASSERT_EQ(run("migrate", path("wal.db") + "?_journal=wal").status, 0);
    ASSERT_EQ(run("migrate", path("default.db")).status, 0);
    // WAL mode is stored in the database file, so a new connection that asks for no mode still
    // reports it. The file migrated without the parameter reports delete, SQLite's default.
    EXPECT_EQ(scalarOf(path("wal.db"), "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalarOf(path("default.db"), "PRAGMA journal_mode"), "delete");
}

TEST_P(SqliteConnect, EnforcesForeignKeysOnlyWhenAsked) {
    struct Case {
        std::string params;
        bool enforced;
    };
    // Enforcement is off by default, and both spellings turn it on. The last case gives both with
    // opposite values, and _fk=0 decides.
    const Case cases[] = {
        {"", false}, {"?_fk=1", true}, {"?_foreign_keys=on", true}, {"?_foreign_keys=on&_fk=0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const std::string file = path("fk.db");
        ASSERT_EQ(run("migrate", file + c.params).status, 0);
        // Enforcement belongs to a connection and is not stored in the file, so the rollback needs
        // the parameters again.
        ToolRun rollback = run("rollback", file + c.params);
        ASSERT_EQ(rollback.status, 0) << rollback.out;
        // The rollback turns enforcement off around each drop only when it finds it on.
        const auto statements = tracedStatements(rollback.out);
        if (c.enforced) {
            EXPECT_THAT(statements, Contains("PRAGMA foreign_keys = OFF"));
        } else {
            EXPECT_THAT(statements, Not(Contains("PRAGMA foreign_keys = OFF")));
        }
        // All cases use the same file name; removing it gives the next one a new database to
        // migrate.
        fs::remove(file);
    }
}

TEST_P(SqliteConnect, MigratesWithEachTransactionLock) {
    // The upper-case entry shows that the value is accepted in any case. The lock also names the
    // file, which gives each run its own database.
    for (const std::string lock : {"deferred", "immediate", "exclusive", "IMMEDIATE"}) {
        SCOPED_TRACE(lock);
        const std::string file = path(lock + ".db");
        ToolRun r = run("migrate", file + "?_txlock=" + lock);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(scalarOf(file, "SELECT count(*) FROM registries"), "3");
    }
}

// A new file in a folder the user cannot write: the reason is what stopped the open, not what the
// library's read-only second try found. A string that opens only an existing file finds none.
TEST_P(SqliteConnect, NamesWhatStoppedTheOpenInAFolderTheUserCannotWrite) {
    const fs::path locked = dir_ / "locked";
    fs::create_directories(locked);
    // Read and execute for everyone, the owner included: the folder can be entered, but no file
    // can be created in it.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string file = (locked / "pakstow.db").string();
    struct Case {
        std::string dsn, why;
    };
    // The default mode and rwc try to create the file and are denied. The modes rw and ro never
    // create one, so their reason is that the file is missing.
    const Case cases[] = {
        {file, "Permission denied"},
        {file + "?_fk=1&_journal=wal", "Permission denied"},
        {"file:" + file + "?mode=rwc", "Permission denied"},
        {"file:" + file + "?mode=rw", "No such file or directory"},
        {"file:" + file + "?mode=ro", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        ToolRun r = runUnprivileged("migrate", c.dsn);
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // The compared value includes the quotes that the log puts around the error.
        EXPECT_EQ(fatalError(r), "\"" + cannotOpen(file, c.why) + "\"");
    }
    EXPECT_FALSE(fs::exists(file));
    // The README quotes the line the run ends with, for its /data/pakstow.db.
    std::ifstream readme(PAKSTOW_README_PATH);
    // The expected line is built by the same helper as the cases above, so a change in the message
    // fails here until the README follows.
    const std::string docs{std::istreambuf_iterator<char>(readme), std::istreambuf_iterator<char>()};
    EXPECT_THAT(docs, HasSubstr("`FTL Migration failed error=\"" + cannotOpen("/data/pakstow.db", "Permission denied") +
                                "\"`"));
}

TEST_P(SqliteConnect, ReportsSqliteErrorsAndRefusedParameters) {
    // Needed by the cases below that must get past opening the file and fail on something else.
    ASSERT_EQ(run("migrate", path("existing.db")).status, 0);
    struct Case {
        std::string dsn, error;
    };
    const std::string missing = path("missing.db");
    // In a URI the path is decoded before it is reported: %20 becomes a space, and the query and
    // the #x are dropped. An empty name gives the directory itself. Messages use a parameter's
    // long name even when the string has the short one, so _journal=fast is reported as
    // _journal_mode.
    const Case cases[] = {
        {path("no/such/dir.db"), cannotOpen(path("no/such/dir.db"), "No such file or directory")},
        {path("no/such/dir.db") + "?_auth_user=app&_auth_pass=Qz7Kx9Vw",
         cannotOpen(path("no/such/dir.db"), "No such file or directory")},
        {"file:" + path("no/such%20dir.db") + "?_auth_pass=Qz7Kx9Vw&mode=rwc#x",
         cannotOpen(path("no/such dir.db"), "No such file or directory")},
        {path(""), cannotOpen(path(""), "Is a directory")},
        {path("existing.db") + "?vfs=nope", "failed to connect to database: no such vfs: nope"},
        {"file:" + missing + "?mode=ro", cannotOpen(missing, "No such file or directory")},
        {"file:" + path("existing.db") + "?mode=ro&_journal=wal",
         "failed to connect to database: attempt to write a readonly database"},
        {missing + "?_synchronous=often",
         "failed to connect to database: Invalid _synchronous: often, expecting value of '0 OFF 1 NORMAL 2 FULL 3 EXTRA'"},
        {missing + "?_journal=fast",
         "failed to connect to database: Invalid _journal_mode: fast, expecting value of "
         "'DELETE TRUNCATE PERSIST MEMORY WAL OFF'"},
        {missing + "?_vacuum=3",
         "failed to connect to database: Invalid _auto_vacuum: 3, expecting value of '0 NONE 1 FULL 2 INCREMENTAL'"},
        {missing + "?_locking=shared",
         "failed to connect to database: Invalid _locking_mode: shared, expecting value of 'NORMAL EXCLUSIVE'"},
        {missing + "?_fk=maybe",
         "failed to connect to database: Invalid _foreign_keys: maybe, expecting boolean value of "
         "'0 1 false true no yes off on'"},
        {missing + "?_secure_delete=slow",
         "failed to connect to database: Invalid _secure_delete: slow, expecting boolean value of "
         "'0 1 false true no yes off on fast'"},
        {missing + "?_timeout=soon",
         R"(failed to connect to database: Invalid _busy_timeout: soon: parsing \"soon\": invalid syntax)"},
        {missing + "?_cache_size=big",
         R"(failed to connect to database: Invalid _cache_size: big: parsing \"big\": invalid syntax)"},
        {missing + "?_loc=Nowhere%2FAtAll",
         "failed to connect to database: Invalid _loc: Nowhere/AtAll: unknown time zone Nowhere/AtAll"},
        {missing + "?_mutex=some", "failed to connect to database: Invalid _mutex: some"},
        {missing + "?_txlock=later", "failed to connect to database: Invalid _txlock: later"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        ToolRun r = run("migrate", c.dsn);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fatalError(r), "\"" + c.error + "\"");
        // Each of these strings fails while connecting, before a statement is traced.
        EXPECT_TRUE(tracedStatements(r.out).empty());
    }
    // A refused parameter must not leave an empty database behind, and mode=ro must not create
    // one.
    EXPECT_FALSE(fs::exists(missing));

    // A read-only file opens, and the first write is refused by SQLite.
    ASSERT_EQ(scalarOf(path("empty.db"), "SELECT 1"), "1");
    // The file is there because the query above created it on opening. The prefix of the error
    // differs from the cases above, as connecting succeeds and the migration is what fails.
    ToolRun readOnly = run("migrate", "file:" + path("empty.db") + "?mode=ro");
    EXPECT_EQ(readOnly.status, 1);
    EXPECT_EQ(fatalError(readOnly), "\"migration failed: attempt to write a readonly database\"");
    // No table was created, not even for tracking.
    EXPECT_EQ(scalarOf(path("empty.db"), "SELECT count(*) FROM sqlite_master"), "0");
}

INSTANTIATE_DIALECTS(SqliteConnect, DialectKind::Sqlite);

}  // namespace
}  // namespace e2e
