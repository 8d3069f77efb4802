/*
 * Turns the tool's column types into MySQL declarations and lists the type names to be matched
 * with one another. The server's version text affects only the date-time form.
 */
#include "db/mysql/column_types.hpp"

#include <array>
#include <utility>

#include "db/mysql/capabilities.hpp"

namespace db::mysql {

std::string columnType(const ColumnType& type, const ServerInfo& server) {
    switch (type.kind) {
    case TypeKind::Int32: return type.autoIncrement ? "int AUTO_INCREMENT" : "int";
    case TypeKind::Int64: return type.autoIncrement ? "bigint AUTO_INCREMENT" : "bigint";
    case TypeKind::Boolean: return "boolean";
    case TypeKind::Float: return "float";
    case TypeKind::String: return "varchar(" + std::to_string(type.size) + ")";
    case TypeKind::Text: return "text";
    // MySQL servers know no jsonb.
    case TypeKind::Json: return "json";
    case TypeKind::Time: {
        std::string out = capabilitiesOf(server.version).datetimePrecisionDisabled ? "datetime" : "datetime(3)";
        // Only date-times spell out that they may be null; the other kinds leave notNull out of
        // their text.
        return type.notNull ? out : out + " NULL";
    }
    }
    // A TypeKind without a case of its own would arrive here, which is undefined behaviour.
    std::unreachable();
}

std::span<const TypeAlias> typeAliases() {
    // MariaDB stores a json column as longtext with a validity check and reports it so.
    static constexpr std::array<TypeAlias, 3> kAliases = {{
        {"bool", "tinyint"},
        {"tinyint", "bool"},
        {"longtext", "json"},
    }};
    return kAliases;
}

}  // namespace db::mysql
