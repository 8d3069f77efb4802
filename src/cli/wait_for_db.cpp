#include "cli/wait_for_db.hpp"

#include <thread>

#include "cli/messages.hpp"

namespace cli {

db::Result<void> waitForDB(const db::Deadline& run, db::Connection& pool, std::chrono::nanoseconds window,
                           ConsoleLog& log, const Sleep& sleep) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + window;
    int attempts = 0;
    for (;;) {
        if (Clock::now() > deadline) return db::fail(readinessTimeout(attempts));
        ++attempts;
        if (pool.ping(run)) {
            log.info(kDatabaseReady, {{"attempts", std::int64_t{attempts}}});
            return {};
        }
        log.debug(kWaitingForDatabase, {{"attempt", std::int64_t{attempts}}});
        if (sleep) {
            sleep(std::chrono::seconds(2));
        } else {
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }
}

}  // namespace cli
