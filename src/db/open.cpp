#include "db/open.hpp"

#include <optional>

#include "db/mysql/connection.hpp"
#include "db/mysql/dsn.hpp"
#include "db/mysql/time_zone.hpp"
#include "db/postgres/connection.hpp"
#include "db/sqlite/connection.hpp"

namespace db {
namespace {

std::optional<DialectKind> dialectForDriver(std::string_view driver) {
    if (driver == "postgres" || driver == "postgresql") return DialectKind::Postgres;
    if (driver == "mysql") return DialectKind::Mysql;
    if (driver == "sqlite") return DialectKind::Sqlite;
    return std::nullopt;
}

Result<std::unique_ptr<Connection>> openPool(DialectKind kind, std::string_view dsn, const OpenOptions& options) {
    switch (kind) {
    case DialectKind::Postgres: return postgres::open(dsn, options);
    case DialectKind::Mysql: return mysql::open(dsn, options);
    case DialectKind::Sqlite: return sqlite::open(dsn, options);
    }
    std::unreachable();
}

/// MySQL shows date-times in the zone its connection string names; the others in their own.
Database::TraceZone traceZone(DialectKind kind, std::string_view dsn) {
    if (kind != DialectKind::Mysql) return {};
    auto parsed = mysql::parseDsn(dsn);
    return mysql::zoneConverter(parsed ? std::string_view(parsed->loc) : std::string_view("UTC"));
}

}  // namespace

Result<std::unique_ptr<Database>> connectToDatabase(std::string_view driver, std::string_view dsn, TraceLog& trace,
                                                    const OpenOptions& options, std::source_location where) {
    auto kind = dialectForDriver(driver);
    if (!kind) return fail("unsupported driver: " + std::string(driver));
    auto zone = traceZone(*kind, dsn);
    auto pool = openPool(*kind, dsn, options);
    if (!pool) return std::unexpected(std::move(pool.error()));
    auto handle = std::make_unique<Database>(std::move(*pool), trace, std::move(zone));
    auto conn = handle->pool();
    if (auto pinged = (*conn)->ping(options.deadline); !pinged) {
        trace.error(where, "failed to initialize database, got error " + pinged.error().text());
        (*conn)->close();
        return std::unexpected(std::move(pinged.error()));
    }
    return handle;
}

}  // namespace db
