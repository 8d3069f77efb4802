#pragma once

#include <functional>

#include "db/deadline.hpp"

struct st_mysql;

namespace db::mysql {

enum class Waited { Done, TimedOut, Stopped };

/// Drives one call of the client's non-blocking interface to its end: `status` is what its _start
/// function returned, and `resume` calls its _cont function with what became ready. Gives up when
/// the deadline passes or `stopFd` (-1: none) becomes readable; the connection is then unusable.
Waited finishCall(st_mysql* m, int status, const std::function<int(int)>& resume, const Deadline& deadline,
                  int stopFd);

}  // namespace db::mysql
