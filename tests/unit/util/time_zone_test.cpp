/*
 * Compares the offsets of util::TimeZone with those the C library gives for the same zone, then
 * checks the names that loadTimeZone and checkZoneName take. The first test probes hand-picked
 * instants around known changes, the second walks 400 years in daily steps. In both, a LocalZone
 * object selects the zone on the C library's side, and the static LocalZone::offsetAt then answers
 * for it, so the object has to exist before any comparison. The expected offsets therefore come
 * from the machine's zone data, not from numbers written here.
 */
#include "util/time_zone.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "local_zone.hpp"
#include "util/civil_time.hpp"

namespace {

using namespace std::chrono;
using e2e::LocalZone;

// The arguments are UTC, not local time: at(2026, 10, 25, 1) is 01:00 UTC, the moment Berlin's
// clocks go from 03:00 back to 02:00.
sys_seconds at(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
    return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

// Labels traces and failure messages. The Z is added by hand to mark the text as UTC.
std::string shown(sys_seconds t) { return util::formatDateTime({.instant = t}, 0) + "Z"; }

/// Our offset at `t`, against the C library's for the zone TZ names now.
void expectSameOffset(const util::TimeZone& zone, sys_seconds t) {
    EXPECT_EQ(zone.offsetAt(t).count(), LocalZone::offsetAt(t).count()) << "at " << shown(t);
}

// Each case is an instant in UTC. At an edge the offset changes, so local time skips (a gap) or
// repeats (an overlap); the offsets a second before, at and after it must all agree.
TEST(TimeZone, OffsetsAgreeWithTheCLibraryAtTheEdges) {
    struct Case {
        const char* zone;
        sys_seconds instant;
        bool edge;  // the offset changes at `instant`
        const char* what;
    };
    // Edges are given as the first second of the new offset. Berlin's local mean time was 53 min
    // 28 s ahead, so midnight on 1 April 1893 is 23:06:32 UTC the day before. The 2038 row at
    // 03:14:08 is 2^31 seconds after the epoch, one more than a signed 32-bit count holds. Rows
    // past 2037 need the zone's repeating rule instead of its listed transitions.
    const Case cases[] = {
        {"Europe/Berlin", at(1800, 1, 1), false, "local mean time, before the first transition"},
        {"Europe/Berlin", at(1893, 3, 31, 23, 6, 32), true, "local mean time ends"},
        {"Europe/Berlin", at(1916, 4, 30, 22), true, "the first summer time"},
        {"Europe/Berlin", at(1945, 5, 24), true, "double summer time"},
        {"Europe/Berlin", at(2026, 3, 29, 1), true, "02:00 becomes 03:00: a gap"},
        {"Europe/Berlin", at(2026, 10, 25, 1), true, "03:00 becomes 02:00: an overlap"},
        {"Europe/Berlin", at(2037, 10, 25, 1), true, "the last transition the file lists"},
        {"Europe/Berlin", at(2038, 1, 19, 3, 14, 8), false, "past 32-bit seconds"},
        {"Europe/Berlin", at(2038, 3, 28, 1), true, "the first transition after the listed ones"},
        {"Europe/Berlin", at(2050, 7, 1), false, "summer, far in the future"},
        {"Europe/Berlin", at(2099, 10, 25, 1), true, "an overlap, far in the future"},
        {"Europe/Berlin", at(2400, 1, 1), false, "winter, far in the future"},
        {"America/New_York", at(1883, 11, 18, 17), true, "railway time"},
        {"America/New_York", at(2026, 3, 8, 7), true, "a gap"},
        {"America/New_York", at(2026, 11, 1, 6), true, "an overlap"},
        {"America/New_York", at(2060, 3, 14, 7), true, "a gap, far in the future"},
        {"America/New_York", at(2060, 11, 7, 6), true, "an overlap, far in the future"},
        {"Australia/Lord_Howe", at(2026, 4, 4, 15), true, "half an hour back"},
        {"Australia/Lord_Howe", at(2026, 10, 3, 15, 30), true, "half an hour forward"},
        {"Australia/Lord_Howe", at(2055, 1, 1), false, "southern summer, far in the future"},
        {"Pacific/Chatham", at(2070, 4, 5, 14), true, "+13:45 to +12:45, far in the future"},
        {"Europe/Dublin", at(2026, 10, 25, 1), true, "winter time is the daylight-saving time here"},
        {"Europe/Dublin", at(2045, 3, 26, 1), true, "the same, far in the future"},
        {"America/Nuuk", at(2045, 3, 26, 1), true, "a rule time before midnight (-1)"},
        {"Asia/Jerusalem", at(2045, 3, 24), true, "a rule time after midnight (26)"},
        {"America/Sao_Paulo", at(2019, 2, 17, 2), true, "the last summer time ends"},
        {"America/Sao_Paulo", at(2045, 1, 1), false, "no summer time any more"},
        {"Pacific/Apia", at(2011, 12, 30, 10), true, "a whole day skipped"},
        {"Africa/Casablanca", at(2026, 2, 15, 2), true, "an hour back for Ramadan"},
        {"Africa/Casablanca", at(2100, 6, 1), false, "after its listed transitions"},
        {"Antarctica/Troll", at(2050, 3, 27, 1), true, "two hours forward"},
        {"Asia/Kolkata", at(2200, 1, 1), false, "no daylight-saving time"},
        {"Etc/GMT+5", at(2030, 6, 1), false, "a fixed offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + shown(c.instant) + ": " + c.what);
        auto zone = util::loadTimeZone(c.zone);
        ASSERT_TRUE(zone);
        // Must come before the offsetAt calls below and live until the end of the loop body: they
        // take no zone argument and answer for the one selected here.
        LocalZone local(c.zone);
        // Guards the table itself: if the C library sees no change at this instant, the row has a
        // wrong time, or the installed zone data differs, and the comparison below would prove
        // little.
        if (c.edge) {
            EXPECT_NE(LocalZone::offsetAt(c.instant - 1s), LocalZone::offsetAt(c.instant)) << "no edge here";
        }
        // The second before still has the old offset and the instant itself the new one, so a
        // transition applied one second early or late shows up.
        for (sys_seconds t : {c.instant - 1s, c.instant, c.instant + 1s}) expectSameOffset(*zone, t);
    }
}

// Day by day from 1800 to 2200; where the C library's offset changes between two days, the second
// of the change is found and both sides of it compared.
TEST(TimeZone, OffsetsAgreeWithTheCLibraryFor400Years) {
    for (const char* name : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Europe/Dublin",
                             "America/Nuuk", "Asia/Jerusalem", "Africa/Casablanca", "Pacific/Chatham",
                             "America/Santiago", "Asia/Tehran"}) {
        SCOPED_TRACE(name);
        auto zone = util::loadTimeZone(name);
        ASSERT_TRUE(zone);
        LocalZone local(name);
        // Counted by hand, which is why the callback uses ADD_FAILURE and not expectSameOffset:
        // the helper does not report back whether it failed.
        int failures = 0;
        // The range holds 146,097 days, so a zone that is wrong throughout could flood the log
        // with one failure per day.
        LocalZone::sweep(at(1800, 1, 1), at(2200, 1, 1), days{1}, [&](sys_seconds t) {
            if (zone->offsetAt(t) != LocalZone::offsetAt(t)) {
                ADD_FAILURE() << "at " << shown(t) << ": " << zone->offsetAt(t).count() << " s, the C library "
                              << LocalZone::offsetAt(t).count() << " s";
                ++failures;
            }
            // True asks for more; the fifth mismatch turns it false.
            return failures < 5;
        });
    }
}

TEST(TimeZone, UtcNeedsNoFile) {
    // The empty name means UTC too. The instant is in July, so a zone with northern summer time in
    // its place would likely show a non-zero offset.
    for (std::string_view name : {"", "UTC"}) {
        auto zone = util::loadTimeZone(name);
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->offsetAt(at(2026, 7, 1)), 0s);
    }
}

// checkZoneName returns a result without a zone, so this covers the name alone. The error text is
// streamed after EXPECT_TRUE, which evaluates it only on failure, when there is an error to read.
TEST(ZoneName, AcceptsKnownZones) {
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
    // America is a directory of zones and zone.tab an index in the zone database, so existing
    // there is not enough to be a zone. Names are case-sensitive, which refuses utc, and paths are
    // refused both when they climb with .. and when they are absolute, even if they lead to a real
    // zone file.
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
        ASSERT_FALSE(ok);
        EXPECT_EQ(ok.error().text(), c.error);
    }
}

}  // namespace
