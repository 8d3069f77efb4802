/*
 * Presents the SQLite functions of this namespace through the Dialect interface, so that callers
 * can work with a database without knowing which one it is. The class holds no data; its methods
 * forward their arguments or return fixed answers, and dialect() hands out the one shared
 * instance.
 */
#include "db/sqlite/dialect.hpp"

#include "db/sqlite/catalog.hpp"
#include "db/sqlite/connection.hpp"
#include "db/sqlite/column_types.hpp"
#include "db/sqlite/messages.hpp"
#include "db/sqlite/schema_ops.hpp"
#include "db/sqlite/syntax.hpp"

namespace db::sqlite {
namespace {

class SqliteDialect final : public Dialect {
public:
    std::string_view name() const override { return "sqlite"; }
    // The sqlite:: prefix is needed here and in the methods below: inside the class the plain name
    // finds the member, which hides the free function.
    const Syntax& syntax() const override { return sqlite::syntax(); }

    Result<std::unique_ptr<Connection>> open(std::string_view connString, const OpenOptions& options) const override {
        return sqlite::open(connString, options);
    }

    std::span<const TypeAlias> typeAliases() const override { return sqlite::typeAliases(); }
    // The server's version plays no part: a column type is spelled the same for each SQLite
    // library.
    std::string columnType(const ColumnType& type, const ServerInfo&) const override {
        return sqlite::columnType(type);
    }
    // Reads the flag that the connection set from the version when it was opened, so no query is
    // run.
    bool returning(const ServerInfo& server) const override { return server.returning; }
    // SQLite allows AUTOINCREMENT only on a column declared INTEGER PRIMARY KEY.
    bool autoIncrementTypeDeclaresKey() const override { return true; }

    bool tableExists(Database& db, std::string_view table, Where where) const override {
        return sqlite::tableExists(db, table, where);
    }
    bool indexExists(Database& db, std::string_view table, std::string_view index, Where where) const override {
        return sqlite::indexExists(db, table, index, where);
    }
    bool constraintExists(Database& db, std::string_view table, std::string_view name, Where where) const override {
        return sqlite::constraintExists(db, table, name, where);
    }
    Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table, Where where) const override {
        return sqlite::readColumns(db, table, where);
    }

    Result<void> addForeignKey(Database& db, const ForeignKeySpec& key, Where where) const override {
        return sqlite::addForeignKey(db, key, where);
    }
    Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                               Where where) const override {
        return sqlite::rewriteColumn(db, table, column, where);
    }
    // Only builds the error, with the column's name appended to the message; returning it is up to
    // the caller.
    Error columnNotInRecord(std::string_view column) const override {
        return makeError(std::string(messages::kAlterFieldNotFound) + std::string(column));
    }
    Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column, bool reportedUnique,
                                  Where where) const override {
        return sqlite::repairUniqueness(db, table, column, reportedUnique, where);
    }
    Result<void> dropTable(Database& db, std::string_view table, Where where) const override {
        return sqlite::dropTable(db, table, where);
    }
};

}  // namespace

// The instance is built on the first call, which C++ makes once even with several threads, and the
// reference stays valid until the program ends. Sharing it works because the methods are const and
// there is no state to change.
const Dialect& dialect() {
    static const SqliteDialect instance;
    return instance;
}

}  // namespace db::sqlite
