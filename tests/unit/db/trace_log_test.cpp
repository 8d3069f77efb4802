#include "db/trace_log.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace std::chrono_literals;

struct TraceCase {
    const char* name;
    std::chrono::nanoseconds elapsed;
    std::optional<std::int64_t> rows;
    bool failed;
    std::string expected;
};

class TraceLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // 2026-01-03 10:11:12 UTC
    db::TraceLog::WallClock fixedClock() {
        return [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1767435072)); };
    }
};

TEST_F(TraceLogTest, WritesTheThreeStatementRecordsByteForByte) {
    const std::string head = "\r\n2026/01/03 10:11:12 ";
    const TraceCase cases[] = {
        {"plain", 1234567ns, 1, false,
         head + "\33[32msrc/x.cpp:7\n\33[0m\33[33m[1.235ms] \33[34;1m[rows:1]\33[0m INSERT x\n"},
        {"single row", 1ms, std::nullopt, false,
         head + "\33[32msrc/x.cpp:7\n\33[0m\33[33m[1.000ms] \33[34;1m[rows:-]\33[0m INSERT x\n"},
        {"exactly 200ms is not slow", 200ms, 0, false,
         head + "\33[32msrc/x.cpp:7\n\33[0m\33[33m[200.000ms] \33[34;1m[rows:0]\33[0m INSERT x\n"},
        {"slow", 250ms, 3, false,
         head + "\33[32msrc/x.cpp:7 \33[33mSLOW SQL >= 200ms\n\33[0m\33[31;1m[250.000ms] \33[33m[rows:3]\33[35m "
                "INSERT x\33[0m\n"},
        {"failed and slow", 250ms, 0, true,
         head + "\33[31;1msrc/x.cpp:7 \33[35;1mno such table: x\n\33[0m\33[33m[250.000ms] \33[34;1m[rows:0]\33[0m "
                "INSERT x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        db::TraceLog trace(out, fixedClock());
        const db::Error error = db::makeError("no such table: x");
        const auto where = std::source_location::current();
        // The location under test is this file; normalise it to a fixed text for the table.
        trace.statement(where, c.elapsed, "INSERT x", c.rows, c.failed ? &error : nullptr);
        std::string got = out.str();
        const std::string loc = db::formatLocation(where);
        got.replace(got.find(loc), loc.size(), "src/x.cpp:7");
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(TraceLogTest, WritesAccessLayerMessagesWithTheirPrefixes) {
    std::ostringstream out;
    db::TraceLog trace(out, fixedClock());
    trace.error(std::source_location(), "failed to initialize database, got error boom");
    trace.info(std::source_location(), "hello\n");
    EXPECT_EQ(out.str(),
              "\r\n2026/01/03 10:11:12 \33[35m\n\33[0m\33[31m[error] \33[0mfailed to initialize database, got error "
              "boom\n"
              "\r\n2026/01/03 10:11:12 \33[32m\n\33[0m\33[32m[info] \33[0mhello\n");
}

TEST_F(TraceLogTest, UsesTheLocalZoneForItsPrefix) {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    std::ostringstream out;
    db::TraceLog trace(out, fixedClock());
    trace.info(std::source_location(), "x");
    EXPECT_EQ(out.str().substr(0, 22), "\r\n2026/01/03 11:11:12 ");
}

}  // namespace
