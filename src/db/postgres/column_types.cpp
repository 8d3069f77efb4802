/*
 * Gives the PostgreSQL name for a column type and a fixed table of type names that stand for one
 * another; neither function changes any state.
 */
#include "db/postgres/column_types.hpp"

#include <array>
#include <utility>

namespace db::postgres {

std::string columnType(const ColumnType& type) {
    switch (type.kind) {
    // Auto-increment changes the name of the two integer kinds only; the other cases ignore the
    // flag.
    case TypeKind::Int32: return type.autoIncrement ? "serial" : "integer";
    case TypeKind::Int64: return type.autoIncrement ? "bigserial" : "bigint";
    case TypeKind::Boolean: return "boolean";
    case TypeKind::Float: return "decimal";
    // The size matters to this kind alone: 50 gives "varchar(50)".
    case TypeKind::String: return "varchar(" + std::to_string(type.size) + ")";
    case TypeKind::Text: return "text";
    case TypeKind::Json: return "jsonb";
    case TypeKind::Time: return "timestamptz";
    }
    // Running into this is undefined behaviour, so a kind added to TypeKind needs its own case
    // above.
    std::unreachable();
}

std::span<const TypeAlias> typeAliases() {
    // Static storage keeps the returned span valid after the call. Each pair reads one way: "int"
    // leads to "integer", but "integer" leads to "int4".
    static constexpr std::array<TypeAlias, 28> kAliases = {{
        {"int", "integer"},
        {"int2", "smallint"},
        {"int4", "integer"},
        {"int8", "bigint"},
        {"smallint", "int2"},
        {"integer", "int4"},
        {"bigint", "int8"},
        {"date", "date"},
        {"decimal", "numeric"},
        {"numeric", "decimal"},
        {"timestamp", "timestamp"},
        {"timestamptz", "timestamp with time zone"},
        {"timestamp without time zone", "timestamp"},
        {"time without time zone", "time"},
        {"timestamp with time zone", "timestamptz"},
        {"bool", "boolean"},
        {"boolean", "bool"},
        {"serial2", "smallserial"},
        {"serial4", "serial"},
        {"serial8", "bigserial"},
        {"varbit", "bit varying"},
        {"char", "character"},
        {"varchar", "character varying"},
        {"float4", "real"},
        {"float8", "double precision"},
        {"time", "time"},
        {"timetz", "time with time zone"},
        {"time with time zone", "timetz"},
    }};
    return kAliases;
}

}  // namespace db::postgres
