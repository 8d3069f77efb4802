/*
 * Owning pointers that release libpq connections and results through libpq's own calls.
 */
#pragma once

#include <memory>

// Declared here so that including this header doesn't pull in libpq-fe.h.
struct pg_conn;
struct pg_result;

namespace db::postgres {

struct FinishConn {
    void operator()(pg_conn* conn) const;
};
using ConnPtr = std::unique_ptr<pg_conn, FinishConn>;

struct ClearResult {
    void operator()(pg_result* r) const;
};
using ResultPtr = std::unique_ptr<pg_result, ClearResult>;

}  // namespace db::postgres
