// Connection strings with passwords written every way an operator might write them, run through the
// built tool in a network namespace of the test's own that has only loopback, so that a fault cannot
// send anything out. No run of three bytes of a password may reach the tool's output; host, port and
// database must still be there to find the mistake by.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "run_tool.hpp"
#include "skip_or_fail.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

struct EchoCase {
    std::string driver, dsn, password;
    std::vector<std::string> shown;  // texts that must appear in the output
};

/// Bytes an operator may leave unencoded in a password.
constexpr char kSpecials[] = {'/', '@', ':', '?', '#', '%', ' ', '\'', '\\', '='};

std::string encoded(char c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(c);
    return {'%', kHex[b >> 4], kHex[b & 15]};
}

/// A password no message would hold by chance, with `c` inside it.
std::string passwordWith(char c) { return std::string("Qz7") + c + "Kx9Vw"; }

/// The password as written: the byte inside it left as it is or percent-encoded.
std::string written(char c, bool encode) { return "Qz7" + (encode ? encoded(c) : std::string(1, c)) + "Kx9Vw"; }

std::vector<EchoCase> postgresCases() {
    const std::vector<std::string> all = {"127.0.0.1", "5432", "appdb"};
    std::vector<EchoCase> cases = {
        {"postgres", "postgres://admin:Sec/ret42@127.0.0.1/db", "Sec/ret42", {"127.0.0.1", "/db"}},
        {"postgres", "postgres://u:Sec@ret42@127.0.0.1/db", "Sec@ret42", {"127.0.0.1", "/db", "%40"}},
        {"postgres", "password=hun ter2 host=127.0.0.1 port=5432 dbname=appdb", "hun ter2", all},
        {"postgres", "postgres://127.0.0.1/appdb?pass%77ord=Qz7Kx9VwJ4&sslmode=invalid", "Qz7Kx9VwJ4",
         {"127.0.0.1", "appdb", "sslmode=invalid"}},
        {"postgres", "postgres://127.0.0.1/appdb?%70assword=Qz7Kx9VwJ4&zzz", "Qz7Kx9VwJ4", {"127.0.0.1", "appdb"}},
        {"postgres", "postgres://127.0.0.1/appdb?sslpass%77ord=Qz7Kx9VwJ4&zzz", "Qz7Kx9VwJ4", {"127.0.0.1", "appdb"}},
        {"postgres", "postgres://127.0.0.1:5432/appdb?application_name=me@example.com&password=Qz7Kx9Vw&sslmode=invalid",
         "Qz7Kx9Vw", {"127.0.0.1:5432/appdb", "application_name=me@example.com", "sslmode=invalid"}},
        {"postgres", "postgres://127.0.0.1/appdb?options=-cfoo@bar&password=Qz7Kx9Vw&sslmode=invalid", "Qz7Kx9Vw",
         {"127.0.0.1", "appdb", "options=-cfoo@bar"}},
    };
    const std::string keys[] = {"password", "PassWord", "pass%77ord", "%70assword", "sslpassword", "sslpass%77ord"};
    for (char c : kSpecials) {
        const std::string pw = passwordWith(c);
        for (bool encode : {false, true}) {
            const std::string p = written(c, encode);
            cases.push_back({"postgres", "postgres://app:" + p + "@127.0.0.1:5432/appdb?sslmode=invalid", pw, all});
            cases.push_back({"postgres", "postgres://127.0.0.1:5432/appdb?application_name=me@example.com&password=" + p +
                                             "&sslmode=invalid", pw, all});
        }
        // Each spelling of the key with the byte as it is; encoded, the plain key.
        for (const auto& key : keys) {
            cases.push_back({"postgres", "postgres://app@127.0.0.1:5432/appdb?" + key + "=" + pw + "&sslmode=invalid", pw, all});
        }
        cases.push_back({"postgres", "postgres://app@127.0.0.1:5432/appdb?password=" + written(c, true) + "&sslmode=invalid", pw, all});
        // Well written, it reaches the connection, which nothing answers.
        cases.push_back({"postgres", "postgres://app:" + written(c, true) + "@127.0.0.1:5432/appdb", pw, {"127.0.0.1", "5432"}});
        const std::string quoted = c == '\'' || c == '\\' ? "Qz7\\" + std::string(1, c) + "Kx9Vw" : pw;
        for (const std::string key : {"password", "PASSWORD", "sslpassword"}) {
            cases.push_back({"postgres", "host=127.0.0.1 " + key + "='" + quoted + "' port=5432 dbname=appdb sslmode=invalid", pw, all});
            cases.push_back({"postgres", "host=127.0.0.1 " + key + "=" + pw + " port=5432 dbname=appdb sslmode=invalid", pw, all});
        }
    }
    return cases;
}

std::vector<EchoCase> mysqlCases() {
    std::vector<EchoCase> cases;
    for (char c : kSpecials) {
        const std::string pw = passwordWith(c);
        cases.push_back({"mysql", "app:" + pw + "@tcp(127.0.0.1:3306)/appdb", pw, {"127.0.0.1"}});
        cases.push_back({"mysql", "mysql://app:" + pw + "@127.0.0.1:3306/appdb", pw, {"127.0.0.1:3306", "tcp(host:port)"}});
        for (const std::string key : {"password", "PASSWORD", "pass%77ord", "sslpassword"}) {
            cases.push_back({"mysql", "app@tcp(127.0.0.1:3306)/appdb?" + key + "=" + pw, pw, {}});
        }
        cases.push_back({"mysql", "app@tcp(127.0.0.1:3306)/appdb?password=" + written(c, true), pw, {}});
    }
    // Passwords holding two of the bytes that end a part of a MySQL string, in every address form,
    // with and without the database after it: the password ends at the "@" in front of the address.
    constexpr char kSplitters[] = {'/', '@', '(', ')', '?'};
    const std::string addresses[] = {"tcp(127.0.0.1:3306)", "tcp(127.0.0.1:3306)nc", "unix(/tmp/nowhere.sock)",
                                     "127.0.0.1:3306"};
    for (char a : kSplitters) {
        for (char b : kSplitters) {
            const std::string pw = "Qz7" + std::string(1, a) + "Kx9" + std::string(1, b) + "Vw";
            for (const auto& address : addresses) {
                for (const std::string database : {"", "/appdb", "/appdb?parseTime=true"}) {
                    cases.push_back({"mysql", "app:" + pw + "@" + address + database, pw, {}});
                }
            }
        }
    }
    return cases;
}

std::vector<EchoCase> sqliteCases(const std::string& dir) {
    std::vector<EchoCase> cases;
    for (char c : kSpecials) {
        const std::string pw = passwordWith(c);
        cases.push_back({"sqlite", "file://app:" + pw + "@localhost" + dir + "/a.db", pw, {}});
        for (bool encode : {false, true}) {
            cases.push_back({"sqlite", dir + "/b.db?_auth_user=app&_auth_pass=" + written(c, encode) + "&_fk=maybe", pw, {}});
        }
        cases.push_back({"sqlite", dir + "/c.db?Password=" + pw + "&_fk=maybe", pw, {}});
    }
    return cases;
}

/// The first run of three bytes of `secret` found in `text`; empty when there is none.
std::string leakedRun(const std::string& text, const std::string& secret) {
    for (std::size_t i = 0; i + 3 <= secret.size(); ++i) {
        if (text.find(secret.substr(i, 3)) != std::string::npos) return secret.substr(i, 3);
    }
    return "";
}

bool writeFile(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

/// Moves this process, and so every run it starts, into a network namespace of its own with only
/// loopback, up. Unprivileged, through a user namespace where the kernel allows one.
bool enterPrivateNetwork(std::string& why) {
    if (unshare(CLONE_NEWNET) != 0) {
        const auto uid = std::to_string(getuid()), gid = std::to_string(getgid());
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
            why = std::string("cannot make a network namespace: ") + std::strerror(errno);
            return false;
        }
        if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", "0 " + uid + " 1") ||
            !writeFile("/proc/self/gid_map", "0 " + gid + " 1")) {
            why = "cannot map the user into its namespace";
            return false;
        }
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strcpy(lo.ifr_name, "lo");
    const bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &lo) == 0 && ((lo.ifr_flags |= IFF_UP), ioctl(fd, SIOCSIFFLAGS, &lo) == 0);
    if (fd >= 0) close(fd);
    if (!up) why = "cannot bring loopback up in the namespace";
    return up;
}

class PasswordEcho : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (enterPrivateNetwork(why)) return;
        SKIP_OR_FAIL(why);
    }
};

TEST_F(PasswordEcho, NoPieceOfAPasswordReachesTheOutput) {
    const std::string dir = testing::TempDir() + "password_echo";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::vector<EchoCase> cases = postgresCases();
    for (auto& c : mysqlCases()) cases.push_back(std::move(c));
    for (auto& c : sqliteCases(dir)) cases.push_back(std::move(c));
    // Nothing listens in the namespace, and no password file may supply a password of its own.
    const EnvVars env = {{"HOME", dir}};

    constexpr std::size_t kAtOnce = 8;
    for (std::size_t first = 0; first < cases.size(); first += kAtOnce) {
        std::vector<std::unique_ptr<ToolProcess>> running;
        const std::size_t end = std::min(cases.size(), first + kAtOnce);
        for (std::size_t i = first; i < end; ++i) {
            running.push_back(std::make_unique<ToolProcess>(
                std::vector<std::string>{"--driver", cases[i].driver, "--dsn", cases[i].dsn, "--action", "list",
                                         "--timeout", "2s"},
                env));
        }
        for (std::size_t i = first; i < end; ++i) {
            const EchoCase& c = cases[i];
            const ToolRun run = running[i - first]->finish(std::chrono::seconds(60));
            SCOPED_TRACE(c.driver + " " + c.dsn);
            const std::string output = plain(run.out) + plain(run.err);
            EXPECT_EQ(run.status, 1) << output;
            EXPECT_EQ(leakedRun(output, c.password), "") << output;
            for (const auto& text : c.shown) EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace e2e
