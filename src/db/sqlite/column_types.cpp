/*
 * Maps column types to SQLite declarations; a new TypeKind needs its own case, because running
 * past the switch is undefined behaviour.
 */
#include "db/sqlite/column_types.hpp"

#include <utility>

namespace db::sqlite {

std::string columnType(const ColumnType& type) {
    // Tested before the kind, since SQLite allows AUTOINCREMENT only on an INTEGER PRIMARY KEY.
    if (type.autoIncrement) return "integer PRIMARY KEY AUTOINCREMENT";
    switch (type.kind) {
    case TypeKind::Int32:
    case TypeKind::Int64: return "integer";
    case TypeKind::Boolean: return "numeric";
    case TypeKind::Float: return "real";
    case TypeKind::String:
    case TypeKind::Text: return "text";
    case TypeKind::Json: return "jsonb";
    case TypeKind::Time: return "datetime";
    }
    std::unreachable();
}

std::span<const TypeAlias> typeAliases() { return {}; }

}  // namespace db::sqlite
