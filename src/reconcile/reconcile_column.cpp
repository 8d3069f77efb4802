/*
 * Rewrites a drifted column, then repairs its uniqueness, then reads its comment, and stops at the
 * first failure.
 */
#include "reconcile/reconcile_column.hpp"

#include "db/dialect.hpp"
#include "reconcile/column_compare.hpp"

namespace reconcile {

db::Result<void> ReconcileColumn(db::Database& db, const db::TableSpec& table, const db::ColumnSpec& column,
                                 const db::ColumnInfo& info, std::source_location where) {
    const db::Dialect& dialect = db.dialect();
    // A key column is left alone unless the dialect reconciles keys; its comment is read below
    // either way.
    if (dialect.reconcilesKeyColumns() || !column.primaryKey) {
        if (columnDiffers(column, info, dialect.typeAliases())) {
            if (auto rewritten = dialect.rewriteColumn(db, table, column, where); !rewritten) return rewritten;
        }
        // Uniqueness of a key column is the key's own.
        if (info.unique && !column.primaryKey) {
            auto repaired = dialect.repairUniqueness(db, table, column, *info.unique, where);
            if (!repaired) return repaired;
        }
    }
    return dialect.readComment(db, table, column, where);
}

}  // namespace reconcile
