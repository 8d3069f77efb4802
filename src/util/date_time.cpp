/*
 * Reads the system clock and has localDateTime attach the local offset.
 */
#include "util/date_time.hpp"

#include "util/civil_time.hpp"

namespace util {

DateTime DateTime::now() { return localDateTime(std::chrono::system_clock::now()); }

}  // namespace util
