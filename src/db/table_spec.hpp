#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

/// The kind of value a column holds as the access layer sees it; defaults are compared by it.
enum class ValueKind { Integer, Boolean, Float, Text, Time, None };

/// What a column holds, for a dialect to name its declared type.
enum class TypeKind { Int32, Int64, Boolean, Float, String, Text, Json, Time };

struct ColumnType {
    TypeKind kind = TypeKind::Text;
    int size = 0;                // the longest string, for TypeKind::String
    bool autoIncrement = false;  // a key that draws its values from a counter
    bool notNull = false;
};

/// One column of a table, resolved for the active dialect and server.
struct ColumnSpec {
    std::string name;
    std::string declaredType;                 // "varchar(50)", "integer PRIMARY KEY AUTOINCREMENT", ...
    std::string definition;                   // declared type, " NOT NULL", " DEFAULT x"
    ValueKind kind = ValueKind::None;
    bool notNull = false;
    std::optional<std::string> defaultValue;  // rendered: "true", "false", "0"
    int size = 0;                             // declared size of a string, 0 when none
    bool primaryKey = false;
    bool autoIncrement = false;
    bool uniqueIndex = false;                 // the column alone forms a unique index
    std::string uniqueIndexName;              // that index's name
    std::string uniqueConstraintName;         // the name a unique constraint of this column alone has
};

struct IndexSpec {
    std::string name;
    bool unique = false;
    std::vector<std::string> columns;  // in index order
};

struct ForeignKeySpec {
    std::string name;
    std::string table;  // the holding table
    std::string column;
    std::string refTable;
    std::string refColumn;
    std::string onDelete;
    std::string onUpdate;
};

/// Everything the schema reconciler needs to know about one table.
struct TableSpec {
    std::string name;
    std::vector<ColumnSpec> columns;          // declaration order
    std::vector<std::string> primaryKey;
    std::vector<IndexSpec> indexes;           // in the order buildIndexes gives
    std::vector<ForeignKeySpec> foreignKeys;  // held by this table

    /// The column or index of that name; null when the table has none.
    const ColumnSpec* column(std::string_view columnName) const {
        for (const auto& c : columns) {
            if (c.name == columnName) return &c;
        }
        return nullptr;
    }
    const IndexSpec* index(std::string_view indexName) const {
        for (const auto& i : indexes) {
            if (i.name == indexName) return &i;
        }
        return nullptr;
    }
};

}  // namespace db
