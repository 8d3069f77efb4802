#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "db/error.hpp"

namespace db {

/// Writes the SQL trace: one record per statement, and the access layer's own messages.
/// Every record starts with "\r\n" and the local date and time; colours are always on.
class TraceLog {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    explicit TraceLog(std::ostream& out, WallClock clock = {});

    /// `rows` empty means a single-row or row-stream query, written "-".
    void statement(const std::source_location& where, std::chrono::nanoseconds elapsed, std::string_view sql,
                   std::optional<std::int64_t> rows, const Error* error);
    void info(const std::source_location& where, std::string_view message);
    void warn(const std::source_location& where, std::string_view message);
    void error(const std::source_location& where, std::string_view message);

private:
    void write(std::string_view record);

    std::ostream& out_;
    WallClock clock_;
};

/// "file:line" of a source location; empty when unknown.
std::string formatLocation(const std::source_location& where);

}  // namespace db
