#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <string_view>
#include <variant>

#include "cli/env.hpp"
#include "util/choice.hpp"

namespace cli {

enum class Level : std::int8_t { Trace = -1, Debug, Info, Warn, Error, Fatal, Panic };

/// The names --log-level accepts, with their levels.
inline constexpr util::Choice<Level> kLogLevels[] = {
    {"debug", Level::Debug}, {"info", Level::Info}, {"warn", Level::Warn}, {"error", Level::Error}};

/// Sets the process-wide level filter: a name of kLogLevels (compared exactly) names its level, any
/// other text gives info.
void setupLogging(std::string_view level);
/// The process-wide level filter; events below it are dropped. Initially Level::Trace.
Level globalLevel();
void setGlobalLevel(Level level);

/// A named value of an event. A field named "error" is written first and in red.
struct LogField {
    std::string_view name;
    std::variant<std::string_view, std::int64_t> value;
};
inline constexpr std::string_view kErrorField = "error";

/// Writes one coloured line per event, in one write each, to the given stream.
class ConsoleLog {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    /// Write failures are reported on `err`. `clock` and `env` default to the wall clock and
    /// the process environment (NO_COLOR is looked up at each write).
    ConsoleLog(std::ostream& out, std::ostream& err, WallClock clock = {}, EnvLookup env = {});

    void log(Level level, std::string_view message, std::initializer_list<LogField> fields = {});
    void debug(std::string_view message, std::initializer_list<LogField> fields = {}) {
        log(Level::Debug, message, fields);
    }
    void info(std::string_view message, std::initializer_list<LogField> fields = {}) {
        log(Level::Info, message, fields);
    }
    void warn(std::string_view message, std::initializer_list<LogField> fields = {}) {
        log(Level::Warn, message, fields);
    }
    void error(std::string_view message, std::initializer_list<LogField> fields = {}) {
        log(Level::Error, message, fields);
    }
    void fatal(std::string_view message, std::initializer_list<LogField> fields = {}) {
        log(Level::Fatal, message, fields);
    }

private:
    void write(const std::string& line);

    std::ostream& out_;
    std::ostream& err_;
    WallClock clock_;
    EnvLookup env_;
};

}  // namespace cli
