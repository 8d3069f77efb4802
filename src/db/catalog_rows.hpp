#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>

#include "db/value.hpp"

namespace db {

/// One cell of a catalog query's result; an empty optional for NULL or a cell that is not there.
inline std::optional<std::string> cell(const Rows& rows, std::size_t row, std::size_t column) {
    if (row >= rows.values.size() || column >= rows.values[row].size()) return std::nullopt;
    return rows.values[row][column];
}

/// A numeric cell; NULL and text that is no whole number are unreported.
inline std::optional<long long> intCell(const Rows& rows, std::size_t row, std::size_t column) {
    auto text = cell(rows, row, column);
    if (!text) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

/// A boolean cell as the servers write it: "t"/"f" (PostgreSQL) or "1"/"0" (MySQL).
inline std::optional<bool> boolCell(const Rows& rows, std::size_t row, std::size_t column) {
    auto text = cell(rows, row, column);
    if (!text) return std::nullopt;
    return *text == "t" || *text == "1" || *text == "true";
}

}  // namespace db
