#pragma once

#include <mutex>

#include "db/stop.hpp"

struct sqlite3;

namespace db::sqlite {

/// Interrupts the statement a connection runs. The connection takes its handle away before it
/// closes it, so an interrupt never reaches a closed handle.
class SqliteCanceller final : public Canceller {
public:
    /// The handle to interrupt from now on; null before the connection closes it.
    void target(sqlite3* db);
    void cancel() override;

private:
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

}  // namespace db::sqlite
