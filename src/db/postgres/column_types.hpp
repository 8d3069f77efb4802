#pragma once

#include <span>
#include <string>

#include "db/table_spec.hpp"
#include "db/type_alias.hpp"

namespace db::postgres {

/// How PostgreSQL declares a column of this type: "bigserial", "varchar(50)", "timestamptz".
std::string columnType(const ColumnType& type);

/// The type names PostgreSQL reports for the names it is declared with, and the other way round.
std::span<const TypeAlias> typeAliases();

}  // namespace db::postgres
