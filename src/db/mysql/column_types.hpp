#pragma once

#include <span>
#include <string>

#include "db/connection.hpp"
#include "db/table_spec.hpp"
#include "db/type_alias.hpp"

namespace db::mysql {

/// How MySQL declares a column of this type: "int AUTO_INCREMENT", "varchar(50)", "datetime(3) NULL".
/// Servers whose date-times take no precision get "datetime".
std::string columnType(const ColumnType& type, const ServerInfo& server);

/// The type names MySQL and MariaDB report for the names they are declared with.
std::span<const TypeAlias> typeAliases();

}  // namespace db::mysql
