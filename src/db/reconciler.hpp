#pragma once

#include <source_location>
#include <span>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db {

/// Brings the database in line with a list of table descriptions: creates missing tables with their
/// keys, indexes and constraints, and adds what existing tables lack. Never drops a column or a row.
class SchemaReconciler {
public:
    using Where = std::source_location;

    explicit SchemaReconciler(Database& db) : db_(db) {}

    /// Every table in dependency order; the first error ends the call.
    [[nodiscard]] Result<void> ReconcileSchema(std::span<const TableSpec> tables, Where where = Where::current());

    /// Tables reordered so that each comes after the tables its constraints reference.
    static std::vector<const TableSpec*> OrderByDependencies(std::span<const TableSpec> tables);

    bool TableExists(const TableSpec& table, Where where = Where::current());
    [[nodiscard]] Result<void> CreateMissingTable(const TableSpec& table, Where where = Where::current());
    [[nodiscard]] Result<void> AddMissingColumn(const TableSpec& table, std::string_view column,
                                                Where where = Where::current());
    bool ConstraintExists(const TableSpec& table, std::string_view name, Where where = Where::current());
    [[nodiscard]] Result<void> AddNamedConstraint(const TableSpec& table, std::string_view name,
                                                  Where where = Where::current());
    bool IndexExists(const TableSpec& table, std::string_view name, Where where = Where::current());
    [[nodiscard]] Result<void> CreateNamedIndex(const TableSpec& table, std::string_view name,
                                                Where where = Where::current());

private:
    [[nodiscard]] Result<void> ReconcileExisting(const TableSpec& table, Where where);

    Database& db_;
};

/// The text and slots of one foreign-key clause: CONSTRAINT ... ON DELETE ... ON UPDATE ...
std::string foreignKeyClause(const ForeignKeySpec& fk, std::vector<Slot>& slots);

}  // namespace db
