/*
 * Pings the database until it answers, pausing between tries, and gives up once the window has
 * passed or a ping reports a stop.
 */
#include "cli/wait_for_db.hpp"

#include <poll.h>

#include <thread>

#include "cli/messages.hpp"

namespace cli {
namespace {

constexpr auto kPause = std::chrono::seconds(2);

}  // namespace

db::Result<void> waitForDB(const db::Deadline& run, db::Connection& pool, std::chrono::nanoseconds window,
                           ConsoleLog& log, const db::StopRequest* stop, const Sleep& sleep) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + window;
    int attempts = 0;
    for (;;) {
        // Tested only before an attempt, so a ping or pause already begun may overrun the window.
        // With a window of 5 seconds and pings that fail at once, tries start at about 0, 2 and 4
        // seconds, and the test at 6 fails with 3 attempts.
        if (Clock::now() > deadline) return db::fail(readinessTimeout(attempts));
        ++attempts;
        auto pinged = pool.ping(run);
        if (pinged) {
            log.info(kDatabaseReady, {{"attempts", std::int64_t{attempts}}});
            return {};
        }
        // Every other failure may pass while the window lasts; a stop ends the wait.
        if (pinged.error().kind == db::ErrorKind::Stopped) return pinged;
        log.debug(kWaitingForDatabase, {{"attempt", std::int64_t{attempts}}});
        // A given sleep takes precedence, and the stop's descriptor is then not polled.
        if (sleep) {
            sleep(kPause);
        } else if (stop) {
            pollfd p{stop->fd(), POLLIN, 0};  // a stop ends the pause
            ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kPause).count()));
        } else {
            std::this_thread::sleep_for(kPause);
        }
    }
}

}  // namespace cli
