/*
 * Adapts the generic Dialect interface to the PostgreSQL functions of this namespace. A caller
 * takes the shared instance from dialect() and works through the base class; apart from a few
 * fixed answers, an override passes its arguments to a free function and hands back the result
 * unchanged. The object keeps no state, so what a call depends on, such as the Database, the table
 * and the Where, arrives as arguments.
 */
#include "db/postgres/dialect.hpp"

#include "db/postgres/capabilities.hpp"
#include "db/postgres/catalog.hpp"
#include "db/postgres/connection.hpp"
#include "db/postgres/column_types.hpp"
#include "db/postgres/schema_ops.hpp"
#include "db/postgres/syntax.hpp"

namespace db::postgres {
namespace {

class PostgresDialect final : public Dialect {
public:
    std::string_view name() const override { return "postgres"; }
    // The postgres:: qualifier matters here and in the overrides below: inside the class a plain
    // syntax() finds this member first and would call itself without end.
    const Syntax& syntax() const override { return postgres::syntax(); }

    // Success means only that the pool was made; an unreachable server shows at the first ping or
    // statement.
    Result<std::unique_ptr<Connection>> open(std::string_view connString, const OpenOptions& options) const override {
        return postgres::open(connString, options);
    }

    std::span<const TypeAlias> typeAliases() const override { return postgres::typeAliases(); }
    // The ServerInfo is ignored, so a column gets the same type text whatever server is connected.
    std::string columnType(const ColumnType& type, const ServerInfo&) const override {
        return postgres::columnType(type);
    }
    bool returning(const ServerInfo&) const override { return supportsReturning(); }
    // Keys keep their serial type and sequence whatever the catalog reports.
    bool reconcilesKeyColumns() const override { return false; }

    bool tableExists(Database& db, std::string_view table, Where where) const override {
        return postgres::tableExists(db, table, where);
    }
    bool indexExists(Database& db, std::string_view table, std::string_view index, Where where) const override {
        return postgres::indexExists(db, table, index, where);
    }
    bool constraintExists(Database& db, std::string_view table, std::string_view name, Where where) const override {
        return postgres::constraintExists(db, table, name, where);
    }
    Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table, Where where) const override {
        return postgres::readColumns(db, table, where);
    }
    Result<void> readComment(Database& db, const TableSpec& table, const ColumnSpec& column,
                             Where where) const override {
        return postgres::readComment(db, table, column, where);
    }

    Result<void> addColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                           Where where) const override {
        return postgres::addColumn(db, table, column, where);
    }
    Result<void> createIndex(Database& db, const TableSpec& table, const IndexSpec& index,
                             Where where) const override {
        return postgres::createIndex(db, table, index, where);
    }
    Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                               Where where) const override {
        return postgres::rewriteColumn(db, table, column, where);
    }
    Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column, bool reportedUnique,
                                  Where where) const override {
        return postgres::repairUniqueness(db, table, column, reportedUnique, where);
    }
    Result<void> dropTable(Database& db, std::string_view table, Where where) const override {
        return postgres::dropTable(db, table, where);
    }
};

}  // namespace

// The instance is built on the first call, which C++ makes safe across threads, and lives until
// the program exits, so callers may keep the reference.
const Dialect& dialect() {
    static const PostgresDialect instance;
    return instance;
}

}  // namespace db::postgres
