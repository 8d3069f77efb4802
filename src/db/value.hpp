#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace db {

/// A byte string (a JSON document, a blob); kept apart from text so the trace can tell them apart.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

/// A point in time together with the zone offset it is expressed in.
struct DateTime {
    std::chrono::sys_time<std::chrono::microseconds> instant{};
    std::chrono::seconds offset{0};
    bool zero = false;  // the zero date-time of the access layer

    static DateTime now();  // wall clock, local zone
    bool operator==(const DateTime&) const = default;
};

/// A statement parameter. std::monostate is NULL.
using Value = std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Bytes, DateTime>;

/// A result set in text form: NULL is an empty optional.
struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<std::optional<std::string>>> values;
};

/// Outcome of a statement that returns no rows.
struct ExecResult {
    std::int64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

}  // namespace db
