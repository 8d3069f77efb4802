#pragma once

#include <optional>
#include <string>

namespace db {

/// What the database reports about one existing column; an empty optional was not reported.
struct ColumnInfo {
    std::string name;
    std::optional<std::string> typeName;  // without size: "int8", "varchar", "bool"
    std::optional<std::string> fullType;  // as the database writes it: "character varying(50)"
    std::optional<long long> length;      // characters, or bits of a fixed-size PostgreSQL type
    std::optional<long long> precision;   // numeric precision, or fractional seconds of a date-time
    std::optional<long long> scale;
    std::optional<bool> nullable;
    std::optional<std::string> defaultValue;
    std::optional<bool> unique;  // a uniqueness of this column alone
    std::optional<bool> primaryKey;
    std::optional<bool> autoIncrement;
    std::optional<std::string> comment;

    bool operator==(const ColumnInfo&) const = default;
};

}  // namespace db
