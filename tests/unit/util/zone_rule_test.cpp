#include "util/zone_rule.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "local_zone.hpp"

namespace {

using namespace std::chrono;
using e2e::LocalZone;

// Each rule is also a TZ value the C library reads itself; its offsets are compared with ours every
// six hours over two years and to the second around each change.
TEST(ZoneRule, OffsetsAgreeWithTheCLibrary) {
    const char* const rules[] = {
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "EST5EDT,M3.2.0,M11.1.0",
        "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",  // southern: the start comes after the end
        "IST-1GMT0,M10.5.0,M3.5.0/1",             // daylight-saving time behind standard time
        "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",        // a change before midnight
        "IST-2IDT,M3.4.4/26,M10.5.0",             // a change after midnight of the next day
        "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
        "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
        "AAA3BBB,J60/2,J300/2",                   // Julian days: 1 March, leap year or not
        "AAA3BBB,59/2,300/2",                     // zero-based days: 29 February in a leap year
        "AAA-3:20:15BBB-4:30,M4.1.1/1:02:03,M9.3.2/+23",
        "<+0330>-3:30",
    };
    for (const char* text : rules) {
        SCOPED_TRACE(text);
        auto rule = util::ZoneRule::parse(text);
        ASSERT_TRUE(rule);
        LocalZone local(text);
        int failures = 0;
        // A leap year and another.
        LocalZone::sweep(sys_days{year{2024} / 1 / 1}, sys_days{year{2026} / 1 / 1}, hours{6}, [&](sys_seconds t) {
            const auto secs = t.time_since_epoch().count();
            if (rule->offsetAt(secs) != LocalZone::offsetAt(t)) {
                ADD_FAILURE() << "at " << secs << ": " << rule->offsetAt(secs).count() << " s, the C library "
                              << LocalZone::offsetAt(t).count() << " s";
                ++failures;
            }
            return failures < 5;
        });
    }
}

TEST(ZoneRule, RefusesWhatIsNoRule) {
    for (const char* text : {"", "CET", "C-1", "CET-1CEST", "CET-1CEST,M3.5.0", "CET-1CEST,M13.5.0,M10.5.0",
                             "CET-1CEST,M3.6.0,M10.5.0", "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,J0,J365",
                             "CET-1CEST,366,0", "CET-25", "<+01-1", "CET-1CEST,M3.5.0,M10.5.0/168", "CET-1 "}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(util::ZoneRule::parse(text));
    }
}

}  // namespace
