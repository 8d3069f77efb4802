#pragma once

#include <string>

struct pg_conn;

namespace db::postgres {

/// Queries sent in one flight in libpq's pipeline mode. The server answers them in order and, after
/// a refusal, skips the rest up to the next sync point, so a query queued behind another in the
/// same segment runs only when that one succeeded. Each call returns the index of its result among
/// those the caller reads afterwards; a sync point has a result too.
class Pipeline {
public:
    explicit Pipeline(pg_conn* conn);

    int plain(const std::string& sql);  // without parameters
    int prepare(const std::string& name, const std::string& sql, int count);
    int runPrepared(const std::string& name, int count, const char* const* values);
    int runUnnamed(const std::string& sql, int count, const char* const* values);
    int sync();

    /// False when the client refused to queue a query (PQerrorMessage says why).
    bool queued() const { return queued_; }
    /// How many results the server will send.
    int results() const { return results_; }

private:
    int add(bool sent);

    pg_conn* conn_;
    bool queued_;
    int results_ = 0;
};

}  // namespace db::postgres
