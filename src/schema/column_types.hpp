#pragma once

#include <optional>
#include <string>

#include "db/dialect.hpp"
#include "db/table_spec.hpp"
#include "schema/table_model.hpp"

namespace schema {

/// A table's single integer primary key always draws its values from a counter, marked so or not.
bool autoIncrements(const TableModel& model, const ColumnDef& column);

/// The declared SQL type of a column, as the dialect names what it holds: "varchar(50)", "bigserial",
/// "datetime(3) NULL", "integer PRIMARY KEY AUTOINCREMENT". It may depend on the server version.
std::string declaredType(const TableModel& model, const ColumnDef& column, const db::Dialect& dialect,
                         const db::ServerInfo& server);

/// What follows the column name in CREATE TABLE and ADD COLUMN: the declared type, " NOT NULL" when
/// required, " DEFAULT " and the default when there is one.
std::string columnDefinition(const TableModel& model, const ColumnDef& column, const db::Dialect& dialect,
                             const db::ServerInfo& server);

/// "true", "false" or the decimal digits; nothing when the column has no default.
std::optional<std::string> renderDefault(const DefaultValue& value);

/// The kind of value the access layer sees in a column of this type.
db::ValueKind valueKind(LogicalType type);

}  // namespace schema
