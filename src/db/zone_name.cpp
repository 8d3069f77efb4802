/*
 * Accepts "Local" without a lookup and any other name only if loadTimeZone finds it.
 */
#include "db/zone_name.hpp"

#include "db/connstring_messages.hpp"
#include "db/time_zone.hpp"

namespace db {

Result<void> checkZoneName(std::string_view name) {
    if (name == "Local" || loadTimeZone(name)) return {};
    return fail(connstring_messages::unknownTimeZone(name));
}

}  // namespace db
