/*
 * Turns an event into one line of text and sends it to a stream. An event that passes the level
 * filter is stamped with the clock, formatted with or without colour, then written and flushed.
 * The filter is one process-wide value shared by every ConsoleLog, so set it before the events it
 * should govern. The two streams are held by reference and must outlive the log.
 */
#include "cli/console_log.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/messages.hpp"
#include "util/text_quote.hpp"

namespace cli {
namespace {

// Atomic, so one thread may change the level while others log.
std::atomic<Level> gLevel{Level::Trace};

// Select-graphic-rendition codes; 0 means "leave uncoloured".
constexpr int kPlain = 0;
constexpr int kBold = 1;
constexpr int kRed = 31;
constexpr int kGreen = 32;
constexpr int kYellow = 33;
constexpr int kBlue = 34;
constexpr int kCyan = 36;
constexpr int kDarkGrey = 90;

struct LevelStyle {
    std::string_view abbreviation;
    int colour;
    bool boldMessage;
};

// The switch has no default: a new Level needs its own case, since reaching std::unreachable is
// undefined behaviour.
LevelStyle styleOf(Level level) {
    switch (level) {
    case Level::Trace: return {"TRC", kBlue, false};
    case Level::Debug: return {"DBG", kPlain, false};
    case Level::Info: return {"INF", kGreen, true};
    case Level::Warn: return {"WRN", kYellow, true};
    case Level::Error: return {"ERR", kRed, true};
    case Level::Fatal: return {"FTL", kRed, true};
    case Level::Panic: return {"PNC", kRed, true};
    }
    std::unreachable();
}

// Wraps text in an escape sequence and a reset: code 31 and "x" give ESC[31m, x, ESC[0m. When
// disabled, or for kPlain, the text comes back unchanged.
class Painter {
public:
    explicit Painter(bool enabled) : enabled_(enabled) {}
    std::string operator()(int code, std::string_view text) const {
        if (!enabled_ || code == kPlain) return std::string(text);
        return "\x1b[" + std::to_string(code) + "m" + std::string(text) + "\x1b[0m";
    }

private:
    bool enabled_;
};

/// RFC 3339 in the process's local zone, whole seconds, "Z" for a zero offset.
std::string timestamp(std::chrono::system_clock::time_point at) {
    // Rounds towards the past, so half a second before the epoch gives -1 and not 0.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(at.time_since_epoch()).count();
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // The empty result is skipped by addPart, so the line then starts with the level.
    if (!localtime_r(&t, &tm)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    if (tm.tm_gmtoff == 0) return std::string(text) + "Z";
    // The sign is removed before dividing, so an offset of -12600 seconds gives 210 minutes and
    // prints as "-03:30".
    const long minutes = (tm.tm_gmtoff < 0 ? -tm.tm_gmtoff : tm.tm_gmtoff) / 60;
    char offset[32];
    std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", tm.tm_gmtoff < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text) + offset;
}

// True for spaces, control characters, quotes, backslashes and bytes outside ASCII. The unsigned
// cast matters where char is signed, as high bytes would otherwise compare as negative. Empty text
// needs no quotes and prints as a bare "name=".
bool needsQuoting(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < '!' || b == '"' || b == '\\' || b >= 0x7f;
    });
}

// Invalid UTF-8 is replaced first, so the quoting test sees the text that will be printed.
std::string valueText(const LogField& field) {
    if (const auto* number = std::get_if<std::int64_t>(&field.value)) return std::to_string(*number);
    std::string text = util::replaceInvalidUtf8(std::get<std::string_view>(field.value));
    return needsQuoting(text) ? util::quoteText(text) : text;
}

/// Fields in ascending byte order of name, except that "error" comes first.
std::vector<const LogField*> fieldOrder(std::initializer_list<LogField> fields) {
    // The pointers refer to the caller's list and must not outlive the log call.
    std::vector<const LogField*> order;
    order.reserve(fields.size());
    for (const auto& f : fields) order.push_back(&f);
    // Fields named id, error, action come out as error, action, id. Stability keeps repeated names
    // in the order given.
    std::stable_sort(order.begin(), order.end(), [](const LogField* a, const LogField* b) {
        const bool aError = a->name == kErrorField;
        const bool bError = b->name == kErrorField;
        if (aError != bError) return aError;
        return a->name < b->name;
    });
    return order;
}

std::string formatLine(Level level, std::string_view message, std::initializer_list<LogField> fields,
                       std::chrono::system_clock::time_point at, const Painter& paint) {
    const LevelStyle style = styleOf(level);
    std::string line;
    // Skips empty parts and puts a space only between parts, so an empty message leaves no double
    // space.
    auto addPart = [&](int colour, std::string_view text) {
        if (text.empty()) return;
        if (!line.empty()) line += ' ';
        line += paint(colour, text);
    };
    addPart(kDarkGrey, timestamp(at));
    addPart(style.colour, style.abbreviation);
    addPart(style.boldMessage ? kBold : kPlain, util::replaceInvalidUtf8(message));

    for (const LogField* field : fieldOrder(fields)) {
        if (!line.empty()) line += ' ';
        line += paint(kCyan, std::string(field->name) + "=");
        std::string value = valueText(*field);
        // Bold is nested inside red so that both apply to the error value.
        line += field->name == kErrorField ? paint(kRed, paint(kBold, value)) : value;
    }
    line += '\n';
    return line;
}

}  // namespace

void setupLogging(std::string_view level) {
    // "trace", "fatal" and "panic" are not in kLogLevels, so they select info too.
    const Level* named = util::choose(kLogLevels, level, util::Letters::Exact);
    setGlobalLevel(named ? *named : Level::Info);
}

Level globalLevel() { return gLevel.load(); }

void setGlobalLevel(Level level) { gLevel.store(level); }

// An empty function is replaced by its default here, because calling an empty std::function
// throws.
ConsoleLog::ConsoleLog(std::ostream& out, std::ostream& err, WallClock clock, EnvLookup env)
    : out_(out),
      err_(err),
      clock_(clock ? std::move(clock) : WallClock(std::chrono::system_clock::now)),
      env_(env ? std::move(env) : EnvLookup(processEnv)) {}

void ConsoleLog::log(Level level, std::string_view message, std::initializer_list<LogField> fields) {
    // Filtering first spares dropped events the environment lookup, the clock and the formatting.
    if (level < globalLevel()) return;
    const auto noColor = env_("NO_COLOR");
    // NO_COLOR turns colours off only when set to non-empty text.
    write(formatLine(level, message, fields, clock_(), Painter(!noColor || noColor->empty())));
}

void ConsoleLog::write(const std::string& line) {
    // Cleared so that a stale code from an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    // Flushing before the check brings out a buffered failure while its own event is being
    // handled.
    out_.flush();
    if (out_) return;
    // Saved at once, since later calls may change errno.
    const int code = errno;
    // Clear the failure so that the next event is tried, and reported again if it fails too.
    out_.clear();
    err_ << logWriteFailed(code != 0 ? std::error_code(code, std::generic_category()).message()
                                      : std::string(kUnknownWriteError));
}

}  // namespace cli
