#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace e2e {

/// Whether the tests run under CI (CI=true), where every server and program they need is there.
inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

}  // namespace e2e

/// Skips the test, saying `why`, when something it needs is missing on a developer's machine; under
/// CI the same fails it. A macro, since GTEST_SKIP and FAIL return from the function they stand in.
#define SKIP_OR_FAIL(why)                      \
    do {                                       \
        if (::e2e::underCi()) FAIL() << (why); \
        GTEST_SKIP() << (why);                 \
    } while (false)
