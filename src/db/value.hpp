#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "util/date_time.hpp"

namespace db {

using util::DateTime;

/// A byte string (a JSON document, a blob); kept apart from text so the trace can tell them apart.
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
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
