/*
 * Answers the general Dialect interface for MySQL, mostly by forwarding each question to a free
 * function of this namespace. The object keeps no state: what an answer depends on, such as the
 * database, the server's info or the connection string, arrives with the call. Results and errors
 * of the forwarded calls go back to the caller unchanged.
 */
#include "db/mysql/dialect.hpp"

#include "db/mysql/catalog.hpp"
#include "db/mysql/connection.hpp"
#include "db/mysql/conn_string.hpp"
#include "db/mysql/date_time_conversion.hpp"
#include "db/mysql/column_types.hpp"
#include "db/mysql/schema_ops.hpp"
#include "db/mysql/syntax.hpp"

namespace db::mysql {
namespace {

class MysqlDialect final : public Dialect {
public:
    std::string_view name() const override { return "mysql"; }
    // The mysql:: prefix here and below is needed: inside the class the bare name finds the member
    // itself, which would then call itself without end.
    const Syntax& syntax() const override { return mysql::syntax(); }

    Result<std::unique_ptr<Connection>> open(std::string_view connString, const OpenOptions& options) const override {
        return mysql::open(connString, options);
    }
    /// Date-times are shown in the zone the connection string's `loc` names, UTC by default.
    TraceZone traceZone(std::string_view connString) const override {
        // A string that does not parse is no error here; its times are shown in UTC.
        auto parsed = parseConnString(connString);
        // The view points into `parsed`, which is gone after the return. The function handed back
        // captures the loaded zone and not this text.
        return zoneConverter(parsed ? std::string_view(parsed->loc) : std::string_view("UTC"));
    }

    std::span<const TypeAlias> typeAliases() const override { return mysql::typeAliases(); }
    std::string columnType(const ColumnType& type, const ServerInfo& server) const override {
        return mysql::columnType(type, server);
    }
    // Depends on the server connected to, so it is read from its info and not fixed for the
    // dialect.
    bool returning(const ServerInfo& server) const override { return server.returning; }
    bool indexesInCreateTable() const override { return true; }

    bool tableExists(Database& db, std::string_view table, Where where) const override {
        return mysql::tableExists(db, table, where);
    }
    bool indexExists(Database& db, std::string_view table, std::string_view index, Where where) const override {
        return mysql::indexExists(db, table, index, where);
    }
    bool constraintExists(Database& db, std::string_view table, std::string_view name, Where where) const override {
        return mysql::constraintExists(db, table, name, where);
    }
    Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table, Where where) const override {
        return mysql::readColumns(db, table, where);
    }

    Result<void> addColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                           Where where) const override {
        return mysql::addColumn(db, table, column, where);
    }
    Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                               Where where) const override {
        return mysql::rewriteColumn(db, table, column, where);
    }
    Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column, bool reportedUnique,
                                  Where where) const override {
        return mysql::repairUniqueness(db, table, column, reportedUnique, where);
    }
    Result<void> dropTable(Database& db, std::string_view table, Where where) const override {
        return mysql::dropTable(db, table, where);
    }
};

}  // namespace

const Dialect& dialect() {
    // Built on the first call, which the language makes thread-safe, and kept until the program
    // exits, so callers may hold the reference.
    static const MysqlDialect instance;
    return instance;
}

}  // namespace db::mysql
