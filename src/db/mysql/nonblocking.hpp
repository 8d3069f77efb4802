#pragma once

#include <functional>
#include <string>

#include "db/deadline.hpp"
#include "db/error.hpp"
#include "db/stop.hpp"

struct st_mysql;

namespace db::mysql {

enum class Waited { Done, TimedOut, Stopped };

/// Drives one call of the client's non-blocking interface to its end: `status` is what its _start
/// function returned, and `resume` calls its _cont function with what became ready. Gives up when
/// the deadline passes or `stopFd` (-1: none) becomes readable; the connection is then unusable.
Waited finishCall(st_mysql* m, int status, const std::function<int(int)>& resume, const Deadline& deadline,
                  int stopFd);

/// Where the non-blocking calls of the client stop: when the deadline passes, or when a stop comes.
struct Bounds {
    const Deadline& deadline;
    const StopRequest* stop;
    std::string address;  // of the server, for messages
};

/// The error of a deadline that passed while the server had not answered.
Error timeLimitError(const Bounds& bounds);

/// Drives a non-blocking call of the client (`status` from its _start function, `resume` calling its
/// _cont function) within the bounds: the error names the address and the time-out when time ran
/// out, and is the stop's error after a stop; the connection is unusable after either.
[[nodiscard]] Result<void> finish(st_mysql* m, const Bounds& bounds, int status, const std::function<int(int)>& resume);

}  // namespace db::mysql
