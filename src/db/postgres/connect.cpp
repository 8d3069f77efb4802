#include "db/postgres/connect.hpp"

#include <libpq-fe.h>
#include <openssl/x509.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "db/dead_peer.hpp"
#include "db/messages.hpp"
#include "db/socket_wait.hpp"
#include "db/postgres/client_error.hpp"
#include "db/postgres/messages.hpp"
#include "util/duration.hpp"
#include "util/time_zone.hpp"

extern char** environ;

namespace db::postgres {
namespace {

/// libpq reads PG... variables for the keywords it is not given, and some (PGSERVICE, PGDATESTYLE)
/// whatever it is given; one set to the empty text can even fail the connection. The connection
/// string parser has applied the ones that count already, so while libpq connects they are out of
/// its sight. The run has one thread; the signal watcher's only other one reads no environment.
class HiddenClientVariables {
public:
    HiddenClientVariables() {
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view e(*entry);
            const auto eq = e.find('=');
            if (e.starts_with("PG") && eq != std::string_view::npos) {
                saved_.emplace_back(e.substr(0, eq), e.substr(eq + 1));
            }
        }
        for (const auto& [name, value] : saved_) unsetenv(name.c_str());
    }
    ~HiddenClientVariables() {
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 0);
    }
    HiddenClientVariables(const HiddenClientVariables&) = delete;
    HiddenClientVariables& operator=(const HiddenClientVariables&) = delete;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

/// What sslrootcert=system stands for (libpq 15 does not know the value): the file SSL_CERT_FILE
/// names, else OpenSSL's default bundle.
std::string systemRootCert() {
    const char* file = std::getenv(X509_get_default_cert_file_env());
    return file && *file ? file : X509_get_default_cert_file();
}

using Keywords = std::vector<std::pair<std::string, std::string>>;

/// Adds each of `defaults` whose keyword the string or its service file gave no value of its own.
void addDefaults(Keywords& keywords, std::span<const std::pair<std::string, std::string>> defaults) {
    for (const auto& [key, value] : defaults) {
        if (std::ranges::none_of(keywords, [&](const auto& given) { return given.first == key; })) {
            keywords.emplace_back(key, value);
        }
    }
}

/// The dead-peer settings. The cancel request copies them to its own socket.
void addDeadPeerDefaults(Keywords& keywords) {
    using namespace dead_peer;
    const std::pair<std::string, std::string> defaults[] = {
        {"keepalives", "1"},
        {"keepalives_idle", std::to_string(kKeepaliveIdle.count())},
        {"keepalives_interval", std::to_string(kKeepaliveInterval.count())},
        {"keepalives_count", std::to_string(kKeepaliveCount)},
        {"tcp_user_timeout", std::to_string(kUserTimeout.count())},
    };
    addDefaults(keywords, defaults);
}

/// The library keywords for one target, requiring the session kind `sessionAttrs`.
Keywords keywordsFor(const ConnConfig& config, std::size_t target, std::string_view sessionAttrs) {
    Keywords keywords = libpqKeywords(config, target);
    for (auto& [key, value] : keywords) {
        if (key == "target_session_attrs") value = sessionAttrs;
        if (key == "sslrootcert" && value == "system") value = systemRootCert();
    }
    addDeadPeerDefaults(keywords);
    // The name pg_stat_activity and the server's log show for the session; an application_name of the
    // string (or PGAPPNAME) wins over it, as does a fallback_application_name of its own.
    const std::pair<std::string, std::string> name[] = {
        {"fallback_application_name", std::string(db::messages::kProgramName)}};
    addDefaults(keywords, name);
    return keywords;
}

/// True when `a` passes no later than `b`.
bool endsFirst(const Deadline& a, const Deadline& b) {
    const auto left = a.remaining();
    const auto otherLeft = b.remaining();
    return left && (!otherLeft || *left <= *otherLeft);
}

enum class Outcome { Connected, Failed, DeadlineExceeded, Stopped };

struct Attempt {
    Outcome outcome;
    ConnPtr conn;
    Error failure;
};

Attempt connectTarget(const ConnConfig& config, std::size_t index, std::string_view sessionAttrs,
                      const Deadline& deadline, int stopFd, const ServerWarning* warn) {
    const Keywords keywords = keywordsFor(config, index, sessionAttrs);
    std::vector<const char*> keys;
    std::vector<const char*> values;
    for (const auto& [key, value] : keywords) {
        keys.push_back(key.c_str());
        values.push_back(value.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    const Target& target = config.targets[index];
    const Deadline targetDeadline =
        config.connectTimeout.count() > 0 ? Deadline::after(config.connectTimeout) : Deadline{};

    const HiddenClientVariables hidden;
    ConnPtr conn(PQconnectStartParams(keys.data(), values.data(), 0));
    if (!conn) return {Outcome::Failed, nullptr, makeError(std::string(messages::kOutOfMemory))};
    routeNotices(conn.get(), warn);
    PostgresPollingStatusType state =
        PQstatus(conn.get()) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) return {Outcome::Failed, nullptr, connectError(conn.get())};
        const bool runEndsFirst = endsFirst(deadline, targetDeadline);
        const short events = state == PGRES_POLLING_WRITING ? POLLOUT : POLLIN;
        switch (waitSocket(PQsocket(conn.get()), events, runEndsFirst ? deadline : targetDeadline, stopFd).outcome) {
        case Wait::Ready: break;
        case Wait::Stopped: return {Outcome::Stopped, nullptr, {}};
        case Wait::TimedOut:
            if (runEndsFirst) return {Outcome::DeadlineExceeded, nullptr, {}};
            return {Outcome::Failed, nullptr,
                    makeError(messages::timeoutExpired(target.host, target.port), ErrorKind::TimedOut)};
        }
        state = PQconnectPoll(conn.get());
    }
    return {Outcome::Connected, std::move(conn), {}};
}

}  // namespace

Error timeLimitError(std::string_view host, std::string_view port, const Deadline& deadline) {
    const auto span = deadline.span().value_or(std::chrono::nanoseconds{0});
    return makeError(messages::timeLimitReached(host, port, util::formatDuration(span)), ErrorKind::TimedOut);
}

Result<ConnPtr> connectFirstFitting(const ConnConfig& config, const Deadline& deadline, const StopRequest* stop,
                                    const ServerWarning* warn) {
    // A standby is looked for on every target before any server is taken.
    std::vector<std::string_view> passes{config.targetSessionAttrs};
    if (config.targetSessionAttrs == "prefer-standby") passes = {"standby", "any"};
    // Each target's failure is a cause of its own.
    std::vector<Error> failures;
    for (std::string_view sessionAttrs : passes) {
        failures.clear();
        for (std::size_t i = 0; i < config.targets.size(); ++i) {
            const Target& target = config.targets[i];
            auto ranOut = [&] {
                return std::unexpected(timeLimitError(target.host, std::to_string(target.port), deadline));
            };
            if (stopRequested(stop)) return std::unexpected(stop->error());
            if (deadline.expired()) return ranOut();
            Attempt attempt = connectTarget(config, i, sessionAttrs, deadline, stopFd(stop), warn);
            switch (attempt.outcome) {
            case Outcome::Connected:
                if (config.timeZone) {
                    if (auto known = util::checkZoneName(*config.timeZone); !known) {
                        return std::unexpected(std::move(known.error()));
                    }
                }
                return std::move(attempt.conn);
            case Outcome::Stopped: return std::unexpected(stop->error());
            case Outcome::DeadlineExceeded: return ranOut();
            case Outcome::Failed: failures.push_back(std::move(attempt.failure)); break;
            }
        }
    }
    return std::unexpected(wrapEach(std::move(failures), {}));
}

}  // namespace db::postgres
