/*
 * Guards a column rewrite by counting the rows it would harm. rowsInTheWayCount builds the
 * statement for one column, and refuseChangedValues runs such a statement and turns its counts
 * into success or one error. The two agree on the layout of the result: a pair per column, NULLs
 * first.
 */
#include "db/value_check.hpp"

#include <string>
#include <utility>

#include "db/catalog_query.hpp"
#include "db/messages.hpp"

namespace db {

Statement rowsInTheWayCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column,
                            const std::string& inTheWay) {
    // count(column) skips NULLs, so the difference from count(*) is the number of NULLs: with 5
    // matching rows of which 2 hold NULL, the answers are 5 - 3 = 2 and 3.
    return buildStatement(syntax, "SELECT count(*) - count(?), count(?) FROM ? WHERE ?",
                          {Ident{column.name}, Ident{column.name}, Ident{table.name}, Expr{inTheWay}});
}

Result<void> refuseChangedValues(Database& db, const Statement& count, const TableSpec& table,
                                 const std::vector<const ColumnSpec*>& columns, std::source_location where) {
    auto target = [&](const ColumnSpec& c) {
        return messages::columnTarget(table.name, c.name, c.declaredType, c.notNull);
    };
    auto context = [&] {
        std::string targets;
        for (const ColumnSpec* c : columns) targets += (targets.empty() ? "" : " and ") + target(*c);
        return messages::valueCheckFailed(targets);
    };
    auto rows = db.queryRow(count, where);
    if (!rows) return std::unexpected(wrap(std::move(rows.error()), context()));
    std::string inTheWay;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Column i owns positions 2i and 2i + 1, so the second column reads 2 and 3. The order of
        // `columns` must therefore match the statement's.
        auto nulls = readCount(*rows, 2 * i);
        if (!nulls) return std::unexpected(wrap(std::move(nulls.error()), context()));
        auto changed = readCount(*rows, 2 * i + 1);
        if (!changed) return std::unexpected(wrap(std::move(changed.error()), context()));
        if (*nulls == 0 && *changed == 0) continue;
        const ColumnSpec& c = *columns[i];
        // Collects instead of returning at once, so a single error names all the columns
        // concerned.
        inTheWay += (inTheWay.empty() ? "" : "; ") + messages::rowsInTheWay(target(c), c.declaredType, *nulls, *changed);
    }
    if (inTheWay.empty()) return {};
    return fail(messages::valuesWouldChange(inTheWay));
}

}  // namespace db
