#pragma once

#include <source_location>
#include <span>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace reconcile {

/// Brings the database in line with a list of table descriptions: creates missing tables with their
/// keys, indexes and constraints, and adds what existing tables lack. Never drops a column or a row.
/// What differs between the databases it asks of the handle's dialect.
class SchemaReconciler {
public:
    using Where = std::source_location;

    explicit SchemaReconciler(db::Database& db) : db_(db) {}

    /// Every table in dependency order; the first error ends the call.
    [[nodiscard]] db::Result<void> ReconcileSchema(std::span<const db::TableSpec> tables,
                                                   Where where = Where::current());

    /// Tables reordered so that each comes after the tables its constraints reference.
    static std::vector<const db::TableSpec*> OrderByDependencies(std::span<const db::TableSpec> tables);

    // The steps ReconcileSchema takes, each usable alone. A column or index name the table lacks fails
    // before any statement, a constraint name it lacks does nothing; an existence query that fails
    // answers "absent".
    bool TableExists(const db::TableSpec& table, Where where = Where::current());
    [[nodiscard]] db::Result<void> CreateMissingTable(const db::TableSpec& table, Where where = Where::current());
    [[nodiscard]] db::Result<void> AddMissingColumn(const db::TableSpec& table, std::string_view column,
                                                    Where where = Where::current());
    /// Rewrites an existing column to its declaration; a name the record lacks fails in the dialect's
    /// words.
    [[nodiscard]] db::Result<void> RewriteColumn(const db::TableSpec& table, std::string_view column,
                                                 Where where = Where::current());
    bool ConstraintExists(const db::TableSpec& table, std::string_view name, Where where = Where::current());
    [[nodiscard]] db::Result<void> AddNamedConstraint(const db::TableSpec& table, std::string_view name,
                                                      Where where = Where::current());
    bool IndexExists(const db::TableSpec& table, std::string_view name, Where where = Where::current());
    [[nodiscard]] db::Result<void> CreateNamedIndex(const db::TableSpec& table, std::string_view name,
                                                    Where where = Where::current());

private:
    [[nodiscard]] db::Result<void> reconcileExisting(const db::TableSpec& table, Where where);

    db::Database& db_;
};

}  // namespace reconcile
