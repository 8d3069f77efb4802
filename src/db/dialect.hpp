#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/column_info.hpp"
#include "db/connection.hpp"
#include "db/error.hpp"
#include "db/syntax.hpp"
#include "db/table_spec.hpp"
#include "db/type_alias.hpp"

namespace db {

class Database;

/// Converts a date-time parameter to the zone the trace shows it in.
using TraceZone = std::function<DateTime(const DateTime&)>;

/// Everything beyond the text of a statement that differs between the databases. Shared code asks
/// the question and each dialect answers it; the common SQL forms are written once, here, and a
/// dialect overrides only where its database needs another.
class Dialect {
public:
    using Where = std::source_location;

    virtual ~Dialect() = default;

    /// "postgres", "mysql" or "sqlite": what the handle reports, and what our store keys its own
    /// per-dialect statements by.
    virtual std::string_view name() const = 0;
    virtual const Syntax& syntax() const = 0;

    /// Makes the pool for a connection string, within the deadline of `options`; a string the
    /// dialect's parser refuses fails here.
    [[nodiscard]] virtual Result<std::unique_ptr<Connection>> open(std::string_view connString,
                                                                   const OpenOptions& options) const = 0;
    /// The zone the trace shows date-time parameters in; empty shows them as they are.
    virtual TraceZone traceZone(std::string_view) const { return {}; }

    /// Declared type names that count as the same type as a reported one.
    virtual std::span<const TypeAlias> typeAliases() const = 0;
    /// The declared type of a column, as CREATE TABLE writes it.
    virtual std::string columnType(const ColumnType& type, const ServerInfo& server) const = 0;
    /// Whether an INSERT may end in RETURNING on this server.
    virtual bool returning(const ServerInfo& server) const = 0;
    /// Whether CREATE TABLE declares the table's indexes, instead of one CREATE INDEX each.
    virtual bool indexesInCreateTable() const { return false; }
    /// Whether the declared type of an auto-incrementing column makes it the key, so that CREATE TABLE
    /// writes no key clause of its own.
    virtual bool autoIncrementTypeDeclaresKey() const { return false; }
    /// Whether key columns are compared with their declaration and repaired like the others.
    virtual bool reconcilesKeyColumns() const { return true; }

    /// Existence questions asked of the database's own catalog; a failing query reads as "absent".
    virtual bool tableExists(Database& db, std::string_view table, Where where) const = 0;
    virtual bool indexExists(Database& db, std::string_view table, std::string_view index, Where where) const = 0;
    virtual bool constraintExists(Database& db, std::string_view table, std::string_view name,
                                  Where where) const = 0;
    /// The columns of an existing table as the database reports them.
    [[nodiscard]] virtual Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table,
                                                                      Where where) const = 0;
    /// Reads a column's comment where the catalog keeps it apart. No column declares one, so the answer
    /// changes nothing.
    [[nodiscard]] virtual Result<void> readComment(Database& db, const TableSpec& table, const ColumnSpec& column,
                                                   Where where) const;

    /// ALTER TABLE ... ADD with the column's definition.
    [[nodiscard]] virtual Result<void> addColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                                 Where where) const;
    /// ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY on the holding table.
    [[nodiscard]] virtual Result<void> addForeignKey(Database& db, const ForeignKeySpec& key, Where where) const;
    /// CREATE [UNIQUE] INDEX.
    [[nodiscard]] virtual Result<void> createIndex(Database& db, const TableSpec& table, const IndexSpec& index,
                                                   Where where) const;
    /// Changes an existing column to its declared definition, keeping every row.
    [[nodiscard]] virtual Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                                     Where where) const = 0;
    /// The failure of a rewrite asked for a column that the table's record lacks; its words differ
    /// between the databases.
    virtual Error columnNotInRecord(std::string_view column) const;
    /// Brings the single-column uniqueness of an existing non-key column in line with its declaration:
    /// no unique constraint of its own, and its own unique index where it has one. `reportedUnique` is
    /// what the catalog said.
    [[nodiscard]] virtual Result<void> repairUniqueness(Database& db, const TableSpec& table,
                                                        const ColumnSpec& column, bool reportedUnique,
                                                        Where where) const = 0;
    /// Drops a table if it exists, whatever references it.
    [[nodiscard]] virtual Result<void> dropTable(Database& db, std::string_view table, Where where) const = 0;
};

}  // namespace db
