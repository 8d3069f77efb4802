/*
 * Checks couldBeHostName against a table of texts, one expected verdict per row.
 */
#include "util/host_name.hpp"

#include <gtest/gtest.h>

namespace {

TEST(HostName, TellsWhatAResolverMayBeAskedAbout) {
    struct Case {
        std::string_view host;
        bool name;
    };
    // In these rows a space and an @ pass after a leading slash, as in a socket path, and refuse
    // the text elsewhere. Colons pass in an IPv6 address but not in db:odd, and the zone after its
    // % may not be empty.
    const Case cases[] = {
        {"", true},          {"db1", true},          {"db-1.example_x.org", true}, {"127.0.0.1", true},
        {"::1", true},       {"fe80::1%eth0", true}, {"2001:DB8::1", true},        {"/var/run/postgresql", true},
        {"/tmp/a b@c", true}, {"ret42@127.0.0.1", false}, {"@abstract", false},    {"h st", false},
        {"db:odd", false},   {"fe80::1%", false},    {"a%40b", false},             {"h\n", false},
        {"caf\xC3\xA9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(util::couldBeHostName(c.host), c.name);
    }
}

}  // namespace
