/*
 * Turns the parsed connection settings into the forms a connect needs: a TLS plan, a plugin list,
 * attribute pairs, character sets and whole seconds. The functions keep no state and open no
 * connection themselves. The plan from tlsPlan is also what retryInPlainText weighs a failed
 * connect against.
 */
#include "db/mysql/client_settings.hpp"

#include <algorithm>
#include <limits>

#include "db/messages.hpp"
#include "db/mysql/client_error.hpp"

namespace db::mysql {
namespace {

// An empty text still gives one empty part, and "a,,b" gives three, so a caller that wants
// something else for an empty list tests for it first.
std::vector<std::string_view> splitOn(std::string_view text, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(sep);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

/// The attribute in which a server shows the program of a session.
constexpr std::string_view kProgramNameAttribute = "program_name";

}  // namespace

TlsPlan tlsPlan(const ConnConfig& cfg) {
    // "preferred" has allowFallbackToPlaintext set by the parser.
    const bool required = !cfg.allowFallbackToPlaintext;
    if (cfg.tls == "true") return {.use = true, .verify = true, .required = required};
    if (cfg.tls == "skip-verify" || cfg.tls == "preferred") return {.use = true, .verify = false, .required = required};
    // Any other value of tls means no TLS, whatever allowFallbackToPlaintext says.
    return {};
}

bool retryInPlainText(const TlsPlan& plan, const Error& failure) {
    return plan.verify && !plan.required && failure.kind == ErrorKind::WithoutTls;
}

std::string allowedAuthPlugins(const ConnConfig& cfg) {
    // The plugins that never put the password itself on the wire come first.
    std::string out = "caching_sha2_password,sha256_password,client_ed25519";
    if (cfg.allowNativePasswords) out += ",mysql_native_password";
    if (cfg.allowCleartextPasswords) out += ",mysql_clear_password";
    if (cfg.allowOldPasswords) out += ",mysql_old_password";
    return out;
}

std::vector<std::pair<std::string, std::string>> connectionAttributes(std::string_view list) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!list.empty()) {
        for (std::string_view part : splitOn(list, ',')) {
            const auto colon = part.find(':');
            if (colon == std::string_view::npos) continue;
            // Only the first colon divides, so "a:b:c" gives the key a with the value b:c.
            out.emplace_back(part.substr(0, colon), part.substr(colon + 1));
        }
    }
    if (std::ranges::none_of(out, [](const auto& attribute) { return attribute.first == kProgramNameAttribute; })) {
        out.emplace_back(kProgramNameAttribute, db::messages::kProgramName);
    }
    return out;
}

std::vector<std::string> charsetCandidates(std::string_view list) {
    if (list.empty()) return {"utf8mb4"};
    std::vector<std::string> out;
    for (std::string_view name : splitOn(list, ',')) out.emplace_back(name);
    return out;
}

unsigned wholeSeconds(std::chrono::nanoseconds span) {
    using namespace std::chrono;
    // 1200 ms become 2, and a zero or negative span becomes 1. The cap matters because 64-bit
    // nanoseconds reach about 9.2 billion seconds, more than a 32-bit unsigned holds.
    const auto s = ceil<seconds>(span).count();
    if (s < 1) return 1;
    return s > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max() : static_cast<unsigned>(s);
}

}  // namespace db::mysql
