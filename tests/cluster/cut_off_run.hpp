#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

#include "partition.hpp"
#include "run_tool.hpp"
#include "tool_output.hpp"

namespace e2e {

/// Far above every bound the tests of a cut network check, so that a hung run fails instead of
/// holding ctest (whose time-out for them is 400 s).
inline constexpr std::chrono::seconds kCutWatchdog{240};
/// A run whose server stops answering ends by itself within this.
inline constexpr std::chrono::seconds kDeadPeerBound{60};

/// Cuts `address` off while `run` waits on it, and checks that the run ends by itself within the
/// bound, failed with the client's `error` and having applied nothing; prints what that took.
inline void expectCutOffRunEnds(ToolProcess& run, const std::string& address, const std::string& error) {
    cutOff(address);
    const auto cut = std::chrono::steady_clock::now();
    const ToolRun ended = run.finish(kCutWatchdog);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - cut;
    std::cout << "[ measured ] cut to the run's exit: " << took.count() << " s" << std::endl;
    EXPECT_FALSE(ended.watchdogFired);
    EXPECT_EQ(ended.status, 1) << ended.out;
    EXPECT_THAT(fatalErrorText(ended), ::testing::HasSubstr(error)) << ended.out;
    EXPECT_THAT(plain(ended.out), ::testing::Not(::testing::HasSubstr("All migrations applied")));
    EXPECT_LT(took, kDeadPeerBound);
}

}  // namespace e2e
