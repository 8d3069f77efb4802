#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/error.hpp"
#include "db/value.hpp"
#include "util/json_value.hpp"

namespace schema {

/// A JSON object column: absent (NULL) or a map, possibly empty.
struct JSONBField {
    std::optional<util::JsonMap> map;

    /// NULL when absent, else the map's JSON text as bytes. Fails on a number JSON cannot hold.
    [[nodiscard]] db::Result<db::Value> Value() const;
    /// NULL makes the map absent; bytes are decoded into it (unchanged on failure); any other kind
    /// of value is ignored.
    [[nodiscard]] db::Result<void> Scan(const db::Value& column);
};

/// A list of strings stored as JSON text on every dialect: absent (NULL) or a list, possibly empty.
struct PostgresArray {
    std::optional<std::vector<std::string>> items;

    [[nodiscard]] db::Result<db::Value> Value() const;
    /// As JSONBField::Scan; the text must hold a list of strings.
    [[nodiscard]] db::Result<void> Scan(const db::Value& column);
};

}  // namespace schema
