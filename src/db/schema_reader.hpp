#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db {

/// What the database reports about one existing column; an empty optional was not reported.
struct ColumnInfo {
    std::string name;
    std::optional<std::string> typeName;
    std::optional<std::string> fullType;
    std::optional<long long> length;
    std::optional<long long> precision;
    std::optional<long long> scale;
    std::optional<bool> nullable;
    std::optional<std::string> defaultValue;
    std::optional<bool> unique;
    std::optional<bool> primaryKey;
    std::optional<bool> autoIncrement;
    std::optional<std::string> comment;
};

/// The columns of an existing table as the database reports them.
[[nodiscard]] Result<std::vector<ColumnInfo>> ReadColumns(Database& db, const TableSpec& table,
                                                          std::source_location where);

/// Compares one existing column with its declaration and rewrites it when they differ.
[[nodiscard]] Result<void> ReconcileColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                           const ColumnInfo& info, std::source_location where);

}  // namespace db
