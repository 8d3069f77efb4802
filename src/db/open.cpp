/*
 * Opens a pool through the dialect, wraps it in a Database and hands that out only after a ping
 * has succeeded. A pool that fails to open returns its error without a trace entry from here.
 */
#include "db/open.hpp"

#include "db/messages.hpp"

namespace db {

Result<std::unique_ptr<Database>> connectToDatabase(const Dialect& dialect, std::string_view dsn, TraceLog& trace,
                                                    const OpenOptions& options, std::source_location where) {
    auto zone = dialect.traceZone(dsn);
    auto pool = dialect.open(dsn, options);
    if (!pool) return std::unexpected(std::move(pool.error()));
    auto handle = std::make_unique<Database>(std::move(*pool), trace, std::move(zone), where);
    auto conn = handle->pool();
    if (auto pinged = (*conn)->ping(options.deadline); !pinged) {
        // The text is traced before the error is moved into the return value below.
        trace.error(where, std::string(messages::kInitializeFailed) + pinged.error().text());
        (*conn)->close();
        return std::unexpected(std::move(pinged.error()));
    }
    return handle;
}

}  // namespace db
