/*
 * Checks that database clients are loaded at run time and only when the chosen driver needs them.
 * One test runs a copy of the tool without its modules and expects an error that names the package
 * to install. The other reads the dynamic loader's trace to see which shared objects a run opened.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "run_tool.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

/// A scratch folder of the test's own, removed afterwards.
class ScratchFolder {
public:
    // The process id and the name keep folders of parallel runs apart. Removing the path first
    // clears what an earlier process with the same id may have left.
    explicit ScratchFolder(const std::string& name)
        : path_(fs::temp_directory_path() / ("pakstow-modules-" + std::to_string(getpid()) + "-" + name)) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(Modules, ToolWithoutItsModulesNamesTheMissingPackage) {
    ScratchFolder folder("alone");
    // Only the program is copied, so its modules are not beside it.
    const fs::path copy = folder.path() / "pakstow-migrate";
    fs::copy_file(PAKSTOW_MIGRATE_PATH, copy);

    struct Case {
        std::string driver, dsn, error;
    };
    // The module is missed before any connection is tried, so the addresses need no server behind
    // them.
    const Case cases[] = {
        {"sqlite", (folder.path() / "x.db").string(),
         "failed to connect to database: the sqlite driver needs the module pakstow-sqlite.so, which is not "
         "installed (install the package pakstow-migrate)"},
        {"postgresql", "host=127.0.0.1 port=1",
         "failed to connect to database: the postgresql driver needs the module pakstow-postgres.so, which is not "
         "installed (install the package pakstow-migrate-postgres)"},
        {"mysql", "u:p@tcp(127.0.0.1:1)/db",
         "failed to connect to database: the mysql driver needs the module pakstow-mysql.so, which is not "
         "installed (install the package pakstow-migrate-mysql)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driver);
        auto run = runToolAt(copy.string(), {"--driver", c.driver, "--dsn", c.dsn});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(fatalErrorText(run), c.error);
    }
    // The database file must not appear, as the run has to fail before SQLite could create it.
    EXPECT_FALSE(fs::exists(folder.path() / "x.db"));
}

/// The shared objects the dynamic loader reports opening during a run.
std::string loadedObjects(const std::vector<std::string>& args) {
    // LD_DEBUG=files makes the glibc loader write its trace to standard error, which is why err is
    // searched.
    auto run = runTool(args, {{"LD_DEBUG", "files"}});
    std::string files;
    std::size_t at = 0;
    // From "file=libpq.so.5 [0]" this takes "libpq.so.5": 5 skips "file=" and the name ends at the
    // space. If nothing follows the name, end is npos, substr takes the rest and the next find
    // ends the loop.
    while ((at = run.err.find("file=", at)) != std::string::npos) {
        const auto end = run.err.find_first_of(" \n", at);
        files += run.err.substr(at + 5, end - at - 5) + "\n";
        at = end;
    }
    return files;
}

TEST(Modules, ARunMapsOnlyTheClientOfItsDriver) {
    ScratchFolder folder("maps");
    const auto sqlite = loadedObjects({"--driver", "sqlite", "--dsn", (folder.path() / "x.db").string()});
    EXPECT_THAT(sqlite, HasSubstr("pakstow-sqlite.so"));
    EXPECT_THAT(sqlite, HasSubstr("libsqlite3"));
    for (const char* other : {"libpq", "libmariadb", "pakstow-postgres", "pakstow-mysql"})
        EXPECT_THAT(sqlite, Not(HasSubstr(other))) << other;

    // These runs end before a database is needed, so not even a module may be opened.
    for (const auto& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"--bogus"},
                             std::vector<std::string>{"--driver", "nosuch", "--dsn", "x"}}) {
        SCOPED_TRACE(args.front());
        const auto files = loadedObjects(args);
        for (const char* client : {"libpq", "libmariadb", "libsqlite3", "pakstow-"})
            EXPECT_THAT(files, Not(HasSubstr(client))) << client;
    }
}

}  // namespace
}  // namespace e2e
