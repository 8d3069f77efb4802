#include "db/sqlite/conn_string.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "db/sqlite/messages.hpp"
#include "util/ascii.hpp"
#include "util/choice.hpp"
#include "util/parse_int.hpp"
#include "util/password_key.hpp"
#include "util/percent.hpp"
#include "util/query_string.hpp"
#include "util/time_zone.hpp"

namespace db::sqlite {
namespace {

using util::Choice;

// The words each parameter takes, in the order its refusal lists them; compared in any case.
constexpr util::Choice<int> kBooleans[] = {{"0", 0},  {"1", 1},   {"false", 0}, {"true", 1},
                                     {"no", 0}, {"yes", 1}, {"off", 0},   {"on", 1}};
constexpr util::Choice<std::string_view> kSecureDelete[] = {{"0", "OFF"},  {"1", "ON"},    {"false", "OFF"},
                                                      {"true", "ON"}, {"no", "OFF"},  {"yes", "ON"},
                                                      {"off", "OFF"}, {"on", "ON"},   {"fast", "FAST"}};
// Number and word are two spellings of one setting: "1" and "full" both give 1.
constexpr util::Choice<int> kAutoVacuum[] = {{"0", 0}, {"NONE", 0}, {"1", 1}, {"FULL", 1}, {"2", 2}, {"INCREMENTAL", 2}};
// The words map to themselves so that a match in any case comes out in upper case: "wal" gives
// "WAL".
constexpr util::Choice<std::string_view> kJournalModes[] = {{"DELETE", "DELETE"}, {"TRUNCATE", "TRUNCATE"},
                                                      {"PERSIST", "PERSIST"}, {"MEMORY", "MEMORY"},
                                                      {"WAL", "WAL"},         {"OFF", "OFF"}};
constexpr util::Choice<std::string_view> kLockingModes[] = {{"NORMAL", "NORMAL"}, {"EXCLUSIVE", "EXCLUSIVE"}};
constexpr util::Choice<std::string_view> kSynchronous[] = {{"0", "0"}, {"OFF", "OFF"},       {"1", "1"}, {"NORMAL", "NORMAL"},
                                                     {"2", "2"}, {"FULL", "FULL"},     {"3", "3"}, {"EXTRA", "EXTRA"}};

using Refusal = std::string (*)(std::string_view name, std::string_view value, std::string_view accepted);

/// What the value of parameter `name` stands for; a value of none of the words is refused with the list.
template <class T, std::size_t N>
[[nodiscard]] Result<T> pick(const util::Choice<T> (&choices)[N], std::string_view name, std::string_view value,
                             Refusal refuse) {
    // For the string_view tables the copied view points at a literal, so it stays valid after the
    // query text is gone.
    if (const T* picked = util::choose(choices, value, util::Letters::AnyCase)) return *picked;
    return fail(refuse(name, value, util::listWords(choices, " ")));
}

/// The query's parameters: names lower-cased, the first value of each name kept.
class Params {
public:
    [[nodiscard]] static Result<Params> parse(std::string_view query) {
        Params params;
        for (const auto& pair : util::splitQuery(query)) {
            // Names are decoded before they are compared, so "%5Ffk" is found as "_fk".
            auto name = util::percentDecode(pair.name, util::PlusSign::Space);
            if (!name) return std::unexpected(std::move(name.error()));
            auto value = util::percentDecode(pair.value, util::PlusSign::Space);
            // The escape error would quote a piece of the value.
            if (!value && util::namesPassword(pair.name)) return fail(std::string(messages::kPasswordEscape));
            if (!value) return std::unexpected(std::move(value.error()));
            std::string key = util::asciiLower(*name);
            // The lookup has to come before the moves. With "_fk=1&_FK=0" both keys become "_fk"
            // and the 1 stays; the dropped pair must still decode without error.
            if (!params.has(key)) params.values_.emplace_back(std::move(key), std::move(*value));
        }
        return params;
    }

    // Tells a parameter given as empty from one not given at all, a difference that get() hides.
    bool has(std::string_view name) const { return find(name) != nullptr; }
    /// The value of `name`; empty when absent.
    std::string_view get(std::string_view name) const {
        const auto* v = find(name);
        return v ? std::string_view(*v) : std::string_view{};
    }
    /// The value of the short name when it is given, even empty; else that of the long name.
    std::string_view get(std::string_view longName, std::string_view shortName) const {
        return has(shortName) ? get(shortName) : get(longName);
    }

private:
    // The pointer leads into values_ and holds as long as that vector is unchanged; parse() does
    // all the adding before a caller can look anything up.
    const std::string* find(std::string_view name) const {
        for (const auto& [k, v] : values_) {
            if (k == name) return &v;
        }
        return nullptr;
    }
    std::vector<std::pair<std::string, std::string>> values_;
};

// The value goes in as it stands, without quoting. Callers pass words from the choice tables or
// printed integers, and raw parameter text must not come here.
std::string pragma(std::string_view name, std::string_view value) {
    return "PRAGMA " + std::string(name) + " = " + std::string(value) + ";";
}

/// A boolean pragma: nothing when the value is absent or empty, else 0 or 1.
[[nodiscard]] Result<std::optional<int>> readBool(std::string_view name, std::string_view value) {
    if (value.empty()) return std::nullopt;
    auto b = pick(kBooleans, name, value, messages::notBoolean);
    if (!b) return std::unexpected(std::move(b.error()));
    return *b;
}

// An absent or empty value gives nullopt, which leaves the caller's default in force. The whole
// 64-bit range is taken, negatives included: "-2000" gives -2000. A parse error is wrapped with
// the parameter's name and value.
[[nodiscard]] Result<std::optional<std::int64_t>> readInteger(std::string_view name, std::string_view value) {
    if (value.empty()) return std::nullopt;
    auto n = util::parseInteger(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    if (!n) return std::unexpected(wrap(std::move(n.error()), messages::unparsable(name, value)));
    return *n;
}

/// The statements of the boolean pragmas, in the order they are run.
struct BoolPragma {
    std::string_view longName, shortName, pragma;
};
// The addresses of these constants serve as keys: Settings::bools stores them and boolOf compares
// them, so pass them by reference and do not copy them.
constexpr BoolPragma kCaseSensitiveLike = {"_case_sensitive_like", "_cslike", "case_sensitive_like"};
constexpr BoolPragma kDeferForeignKeys = {"_defer_foreign_keys", "_defer_fk", "defer_foreign_keys"};
constexpr BoolPragma kForeignKeys = {"_foreign_keys", "_fk", "foreign_keys"};
constexpr BoolPragma kIgnoreCheck = {"_ignore_check_constraints", "", "ignore_check_constraints"};
constexpr BoolPragma kQueryOnly = {"_query_only", "", "query_only"};
constexpr BoolPragma kRecursiveTriggers = {"_recursive_triggers", "_rt", "recursive_triggers"};
constexpr BoolPragma kWritableSchema = {"_writable_schema", "", "writable_schema"};

/// Everything read from the parameters, before it becomes statements.
struct Settings {
    // A field with a default here leads to a statement on every connection; an empty string or
    // nullopt leads to none, which leaves SQLite's own setting alone.
    std::int64_t busyTimeout = 5000;
    std::optional<int> autoVacuum;
    std::vector<std::pair<const BoolPragma*, int>> bools;
    std::string journalMode;
    std::string lockingMode = "NORMAL";
    std::string secureDelete;
    std::string synchronous = "NORMAL";
    std::optional<std::int64_t> cacheSize;

    // Finds the value by the identity of the constant, not by its name; nullopt means that the
    // parameter was absent or empty.
    std::optional<int> boolOf(const BoolPragma& p) const {
        for (const auto& [which, v] : bools) {
            if (which == &p) return v;
        }
        return std::nullopt;
    }
};

// Stores a value only when one was given. Errors name the long parameter even if the short one was
// used.
[[nodiscard]] Result<void> readBoolPragma(Settings& s, const Params& params, const BoolPragma& p) {
    // An empty shortName means there is none. It must not be looked up, or a parameter with an
    // empty name would take the place of the long one.
    const std::string_view value = p.shortName.empty() ? params.get(p.longName) : params.get(p.longName, p.shortName);
    auto b = readBool(p.longName, value);
    if (!b) return std::unexpected(std::move(b.error()));
    if (*b) s.bools.emplace_back(&p, **b);
    return {};
}

/// Reads the client's own options into `cfg` and the pragma settings into `s`, in the order
/// the client checks them.
[[nodiscard]] Result<void> readParams(ConnConfig& cfg, Settings& s, const Params& params) {
    if (const auto v = params.get("_loc"); !v.empty()) {
        if (util::asciiLower(v) == "auto") {
            cfg.loc = "auto";
        } else {
            // The zone name is checked and stored in the case it was given; only the word "auto"
            // is folded to lower case.
            if (auto ok = util::checkZoneName(v); !ok) {
                return std::unexpected(wrap(std::move(ok.error()), messages::unparsable("_loc", v)));
            }
            cfg.loc = v;
        }
    }
    if (const auto v = params.get("_mutex"); !v.empty()) {
        const std::string m = util::asciiLower(v);
        if (m != "no" && m != "full") return fail(messages::invalid("_mutex", v));
        cfg.fullMutex = m == "full";
    }
    if (const auto v = params.get("_txlock"); !v.empty()) {
        const std::string t = util::asciiLower(v);
        if (t == "immediate") {
            cfg.txLock = TxLock::Immediate;
        } else if (t == "exclusive") {
            cfg.txLock = TxLock::Exclusive;
        } else if (t == "deferred") {
            cfg.txLock = TxLock::Deferred;
        } else {
            return fail(messages::invalid("_txlock", v));
        }
    }
    if (const auto v = params.get("_auto_vacuum", "_vacuum"); !v.empty()) {
        auto mode = pick(kAutoVacuum, "_auto_vacuum", v, messages::notInList);
        if (!mode) return std::unexpected(std::move(mode.error()));
        s.autoVacuum = *mode;
    }
    // With "_timeout=&_busy_timeout=100" the short name wins although it is empty, so the result
    // is nullopt and 5000 stays.
    auto busy = readInteger("_busy_timeout", params.get("_busy_timeout", "_timeout"));
    if (!busy) return std::unexpected(std::move(busy.error()));
    if (*busy) s.busyTimeout = **busy;
    // The position of these loops among the other checks decides which of several bad parameters
    // is reported. It does not set the order of the statements.
    for (const BoolPragma* p : {&kCaseSensitiveLike, &kDeferForeignKeys, &kForeignKeys, &kIgnoreCheck}) {
        if (auto ok = readBoolPragma(s, params, *p); !ok) return ok;
    }
    if (const auto v = params.get("_journal_mode", "_journal"); !v.empty()) {
        auto mode = pick(kJournalModes, "_journal_mode", v, messages::notInList);
        if (!mode) return std::unexpected(std::move(mode.error()));
        s.journalMode = *mode;
    }
    if (const auto v = params.get("_locking_mode", "_locking"); !v.empty()) {
        auto mode = pick(kLockingModes, "_locking_mode", v, messages::notInList);
        if (!mode) return std::unexpected(std::move(mode.error()));
        s.lockingMode = *mode;
    }
    for (const BoolPragma* p : {&kQueryOnly, &kRecursiveTriggers}) {
        if (auto ok = readBoolPragma(s, params, *p); !ok) return ok;
    }
    if (const auto v = params.get("_secure_delete"); !v.empty()) {
        auto mode = pick(kSecureDelete, "_secure_delete", v, messages::notBoolean);
        if (!mode) return std::unexpected(std::move(mode.error()));
        s.secureDelete = *mode;
    }
    if (const auto v = params.get("_synchronous", "_sync"); !v.empty()) {
        auto mode = pick(kSynchronous, "_synchronous", v, messages::notInList);
        if (!mode) return std::unexpected(std::move(mode.error()));
        s.synchronous = *mode;
    }
    if (auto ok = readBoolPragma(s, params, kWritableSchema); !ok) return ok;
    auto cache = readInteger("_cache_size", params.get("_cache_size"));
    if (!cache) return std::unexpected(std::move(cache.error()));
    s.cacheSize = *cache;
    // Taken without a check; when empty, the connection passes a null pointer and SQLite uses its
    // default VFS.
    cfg.vfs = params.get("vfs");
    return {};
}

// Prints the settings in a fixed order, whatever their order in the connection string.
// busy_timeout has to stay first, because SqliteConnection::connect installs its own busy handler
// right after statement 0.
std::vector<std::string> connectStatements(const Settings& s) {
    std::vector<std::string> out;
    out.push_back(pragma("busy_timeout", std::to_string(s.busyTimeout)));
    if (s.autoVacuum) out.push_back(pragma("auto_vacuum", std::to_string(*s.autoVacuum)));
    auto addBool = [&](const BoolPragma& p) {
        if (const auto v = s.boolOf(p)) out.push_back(pragma(p.pragma, std::to_string(*v)));
    };
    addBool(kCaseSensitiveLike);
    addBool(kDeferForeignKeys);
    addBool(kForeignKeys);
    addBool(kIgnoreCheck);
    // Sent only on request, so a database file already in WAL mode keeps that mode.
    if (!s.journalMode.empty()) out.push_back(pragma("journal_mode", s.journalMode));
    out.push_back(pragma("locking_mode", s.lockingMode));
    addBool(kQueryOnly);
    addBool(kRecursiveTriggers);
    if (!s.secureDelete.empty()) out.push_back(pragma("secure_delete", s.secureDelete));
    out.push_back(pragma("synchronous", s.synchronous));
    addBool(kWritableSchema);
    if (s.cacheSize) out.push_back(pragma("cache_size", std::to_string(*s.cacheSize)));
    return out;
}

/// The file a "file:" URI names: no authority, query or fragment, escapes decoded where they decode.
std::string uriPath(std::string_view uri) {
    // Skips the five characters of "file:", so the caller must have checked for that prefix.
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        // The search starts behind the two slashes. In "//localhost/tmp/a%20b.db?mode=ro" it stops
        // at index 11, and the path ends up as "/tmp/a b.db". With no further slash the path is
        // empty.
        const auto slash = rest.find('/', 2);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    rest = rest.substr(0, rest.find_first_of("?#"));
    auto decoded = util::percentDecode(rest);
    return decoded ? std::move(*decoded) : std::string(rest);
}

}  // namespace

// For "test.db?_fk=1" the file name and path are "test.db", and the statements set busy_timeout to
// 5000, foreign_keys to 1, locking_mode to NORMAL and synchronous to NORMAL, in that order.
Result<ConnConfig> parseConnString(std::string_view dsn) {
    // SQLite would quote a refused authority in its error, and one may hold user and password.
    if (dsn.starts_with("file://")) {
        const std::string_view rest = dsn.substr(7);
        const std::string_view authority = rest.substr(0, rest.find('/'));
        if (!authority.empty() && authority != "localhost") return fail(std::string(messages::kUriAuthority));
    }
    ConnConfig cfg;
    Settings settings;
    cfg.fileName = dsn;
    const auto q = dsn.find('?');
    // A "?" in front names a file; it starts no parameters.
    if (q != std::string_view::npos && q >= 1) {
        auto params = Params::parse(dsn.substr(q + 1));
        if (!params) return std::unexpected(std::move(params.error()));
        if (auto ok = readParams(cfg, settings, *params); !ok) return std::unexpected(std::move(ok.error()));
        // SQLite reads its own URI parameters (mode, cache, ...) from a "file:" name.
        if (!dsn.starts_with("file:")) {
            // A plain name loses its query here, since SQLite would take it as part of the file
            // name. A URI keeps its query in fileName.
            cfg.fileName = dsn.substr(0, q);
        } else if (const auto mode = params->get("mode"); mode == "ro" || mode == "rw") {
            cfg.createsFile = false;
        }
    }
    // Must follow the cut above, because for a plain name the path is a copy of the shortened
    // fileName.
    cfg.path = dsn.starts_with("file:") ? uriPath(dsn) : cfg.fileName;
    cfg.connectStatements = connectStatements(settings);
    return cfg;
}

// Plain BEGIN is SQLite's deferred transaction. The switch has no default, so a new TxLock value
// needs its own case: reaching the end is undefined behaviour.
std::string_view beginStatement(TxLock lock) {
    switch (lock) {
    case TxLock::Deferred: return "BEGIN";
    case TxLock::Immediate: return "BEGIN IMMEDIATE";
    case TxLock::Exclusive: return "BEGIN EXCLUSIVE";
    }
    std::unreachable();
}

}  // namespace db::sqlite
