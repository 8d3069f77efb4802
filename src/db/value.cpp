/*
 * Gives the current moment as a DateTime by converting the system clock's time through
 * localDateTime.
 */
#include "db/value.hpp"

#include "db/civil_time.hpp"

namespace db {

DateTime DateTime::now() { return localDateTime(std::chrono::system_clock::now()); }

}  // namespace db
