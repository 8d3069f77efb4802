#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/error.hpp"
#include "db/mysql/conn_string.hpp"

namespace db::mysql {

/// How a connection asks for TLS.
struct TlsPlan {
    bool use = false;       // TLS whenever the server offers it
    bool verify = false;    // the chain checked against the system trust store, and the host name
    bool required = false;  // a server without TLS is refused
    bool operator==(const TlsPlan&) const = default;
};
TlsPlan tlsPlan(const ConnConfig& cfg);

/// Whether a connect that failed with `failure` is made again in plain text: only where TLS was to be
/// verified but not required (allowFallbackToPlaintext), and only for a server that offers no TLS at
/// all, never after a failed handshake or a rejected certificate.
bool retryInPlainText(const TlsPlan& plan, const Error& failure);

/// The authentication plugins the client may answer with, comma-separated.
std::string allowedAuthPlugins(const ConnConfig& cfg);

/// "key:value,key:value" as pairs, in order, and then program_name with our name unless the list gives
/// one; parts without ":" are ignored.
std::vector<std::pair<std::string, std::string>> connectionAttributes(std::string_view list);

/// The character sets to try in turn; "utf8mb4" alone when none are given.
std::vector<std::string> charsetCandidates(std::string_view list);

/// A time span as the client takes it: whole seconds, rounded up, at least 1.
unsigned wholeSeconds(std::chrono::nanoseconds span);

}  // namespace db::mysql
