/*
 * Checks which time zone names checkTimeZone accepts and which of two errors it gives for the
 * rest.
 */
#include "db/time_zone.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TimeZone, AcceptsKnownZones) {
    // The empty name and Local pass too, although neither is a region name.
    for (std::string_view name : {"", "UTC", "Local", "Europe/Berlin", "America/New_York", "Etc/GMT+5"}) {
        SCOPED_TRACE(name);
        auto ok = db::checkTimeZone(name);
        EXPECT_TRUE(ok) << ok.error().text();
    }
}

TEST(TimeZone, RefusesOtherNames) {
    struct Case {
        std::string_view name, error;
    };
    // Names are case-sensitive, and a bare region such as America is no zone. Names shaped like
    // paths get a different error from unknown ones.
    const Case cases[] = {
        {"Mars/Olympus", "unknown time zone Mars/Olympus"},
        {"America", "unknown time zone America"},
        {"utc", "unknown time zone utc"},
        {"zone.tab", "unknown time zone zone.tab"},
        {"../../etc/passwd", "invalid location name"},
        {"/usr/share/zoneinfo/UTC", "invalid location name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ok = db::checkTimeZone(c.name);
        ASSERT_FALSE(ok);
        EXPECT_EQ(ok.error().text(), c.error);
    }
}

}  // namespace
