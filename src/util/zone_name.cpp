/*
 * Accepts "Local" as it stands and any other name only if its zone loads.
 */
#include "util/zone_name.hpp"

#include "util/messages.hpp"
#include "util/time_zone.hpp"

namespace util {

Result<void> checkZoneName(std::string_view name) {
    if (name == "Local" || loadTimeZone(name)) return {};
    return fail(messages::unknownTimeZone(name));
}

}  // namespace util
