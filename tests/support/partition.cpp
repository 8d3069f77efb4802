#include "partition.hpp"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace e2e {
namespace {

/// Runs scripts/partition.sh with `args`; true when it succeeded.
bool partition(const std::string& args) {
    const std::string command = std::string(PAKSTOW_PARTITION_SCRIPT) + " " + args;
    return std::system(command.c_str()) == 0;
}

}  // namespace

std::string enterPrivateNetwork() {
    if (geteuid() != 0) return "a private network namespace needs root";
    if (unshare(CLONE_NEWNET) != 0) return "unshare(CLONE_NEWNET) failed";
    if (!partition("setup")) return "scripts/partition.sh setup failed";
    return {};
}

void cutOff(const std::string& address) { ASSERT_TRUE(partition("cut " + address)); }
void heal(const std::string& address) { ASSERT_TRUE(partition("heal " + address)); }

NamespacedServer::NamespacedServer(db::DialectKind kind, std::vector<std::string> addresses) : kind_(kind) {
    // Short: the server's socket path under it must fit a socket address.
    static int made = 0;
    const std::string name = "pakstow-net-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    dir_ = (std::filesystem::temp_directory_path() / name).string();
    std::string args = std::string(kind == db::DialectKind::Postgres ? "postgres" : "mariadb") + " start " + dir_;
    for (const auto& a : addresses) args += " " + a;
    started_ = partition(args);
    std::ifstream(dir_ + "/password") >> password_;
    if (password_.empty()) started_ = false;
}

NamespacedServer::~NamespacedServer() { partition("stop " + dir_); }

std::string NamespacedServer::dsn(const std::string& address) const {
    if (kind_ == db::DialectKind::Postgres) {
        return "postgres://pakstow:" + password_ + "@" + address + ":5432/pakstow_test?sslmode=disable";
    }
    return "pakstow:" + password_ + "@tcp(" + address + ":3306)/pakstow_test";
}

}  // namespace e2e
