/*
 * Checks checkZoneName by itself: accepted names give a result without error, and refused ones an
 * error that repeats the name unchanged.
 */
#include "util/zone_name.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ZoneName, AcceptsKnownZones) {
    // Local and the empty name are accepted although neither is an area/city name.
    for (std::string_view name : {"", "UTC", "Local", "Europe/Berlin", "America/New_York", "Etc/GMT+5"}) {
        SCOPED_TRACE(name);
        auto ok = util::checkZoneName(name);
        EXPECT_TRUE(ok) << ok.error().text();
    }
}

TEST(ZoneName, RefusesOtherNames) {
    struct Case {
        std::string_view name, error;
    };
    // The rows cover an invented zone, a directory, wrong case, a file that is no zone, and a
    // relative and an absolute path.
    const Case cases[] = {
        {"Mars/Olympus", "unknown time zone Mars/Olympus"},
        {"America", "unknown time zone America"},
        {"utc", "unknown time zone utc"},
        {"zone.tab", "unknown time zone zone.tab"},
        {"../../etc/passwd", "unknown time zone ../../etc/passwd"},
        {"/usr/share/zoneinfo/UTC", "unknown time zone /usr/share/zoneinfo/UTC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ok = util::checkZoneName(c.name);
        // Fatal, since error() on the next line may be read only when the check has failed.
        ASSERT_FALSE(ok);
        EXPECT_EQ(ok.error().text(), c.error);
    }
}

}  // namespace
