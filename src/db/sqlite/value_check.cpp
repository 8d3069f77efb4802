#include "db/sqlite/value_check.hpp"

#include <string>

namespace db::sqlite {

Statement changedValuesCount(const Syntax& syntax, const ColumnSpec& column, std::string_view table,
                             std::string_view copy) {
    return buildStatement(syntax, "SELECT count(*) FROM ? WHERE quote(?) NOT IN (SELECT quote(?) FROM ?)",
                          {Ident{std::string(table)}, Ident{column.name}, Ident{column.name}, Ident{std::string(copy)}});
}

}  // namespace db::sqlite
