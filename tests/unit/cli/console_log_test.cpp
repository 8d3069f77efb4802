/*
 * Checks the lines cli::ConsoleLog writes, byte for byte, with a fixed clock, a stubbed
 * environment lookup and string streams in place of the console. The fixture's makeLog() wires
 * these together, a test logs through the result, and takeOut() hands over the text written since
 * its last call. The level filter and TZ belong to the whole process, so the fixture resets the
 * level around each test and ScopedTimeZone restores the zone.
 */
#include "cli/console_log.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using namespace std::chrono_literals;
using cli::Level;

// 2026-01-03T09:11:12Z, plus a fraction that the timestamp drops.
const auto kEventTime = std::chrono::system_clock::time_point{1767431472s} + 999ms;

/// Sets TZ for one test and puts the previous value back.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // Copied, because setenv() below may invalidate the pointer getenv() returned. tzset()
        // then makes the C library read the new TZ.
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was unset; an empty string is a value of its own and is put back as such.
    std::optional<std::string> old_;
};

class ConsoleLogTest : public ::testing::Test {
protected:
    void SetUp() override { cli::setGlobalLevel(Level::Trace); }
    void TearDown() override { cli::setGlobalLevel(Level::Trace); }

    // `noColor` answers the lookup of any variable name: std::nullopt stands for unset, "" for set
    // but empty. It is captured by value because the log outlives this call.
    cli::ConsoleLog makeLog(std::optional<std::string> noColor) {
        return cli::ConsoleLog(
            out_, err_, [] { return kEventTime; }, [noColor](std::string_view) { return noColor; });
    }
    std::string takeOut() {
        std::string text = out_.str();
        out_.str("");
        return text;
    }

    std::ostringstream out_, err_;
    ScopedTimeZone zone_{"UTC0"};
};

TEST_F(ConsoleLogTest, WritesColouredLines) {
    // POSIX zones count west as positive, so "CET-1" is one hour ahead of UTC: 09:11:12Z is
    // written as 10:11:12+01:00.
    ScopedTimeZone zone("CET-1");
    auto log = makeLog(std::nullopt);
    log.info("Starting database migration", {{"driver", "postgres"}, {"action", "migrate"}});
    EXPECT_EQ(takeOut(),
              "\x1b[90m2026-01-03T10:11:12+01:00\x1b[0m \x1b[32mINF\x1b[0m \x1b[1mStarting database migration\x1b[0m"
              " \x1b[36maction=\x1b[0mmigrate \x1b[36mdriver=\x1b[0mpostgres\n");

    // The error field moves ahead of attempt, and its value is both red and bold, hence the two
    // resets after it. A debug line has neither a coloured label nor a bold message.
    log.debug("Database not ready, retrying...", {{"attempt", 3}, {"error", "refused"}});
    EXPECT_EQ(takeOut(),
              "\x1b[90m2026-01-03T10:11:12+01:00\x1b[0m DBG Database not ready, retrying..."
              " \x1b[36merror=\x1b[0m\x1b[31m\x1b[1mrefused\x1b[0m\x1b[0m \x1b[36mattempt=\x1b[0m3\n");

    log.fatal("Migration failed", {{"error", "database not ready: timed out"}});
    EXPECT_EQ(takeOut(),
              "\x1b[90m2026-01-03T10:11:12+01:00\x1b[0m \x1b[31mFTL\x1b[0m \x1b[1mMigration failed\x1b[0m"
              " \x1b[36merror=\x1b[0m\x1b[31m\x1b[1m\"database not ready: timed out\"\x1b[0m\x1b[0m\n");
    EXPECT_EQ(err_.str(), "");
}

TEST_F(ConsoleLogTest, ColoursEachLevel) {
    struct LevelCase {
        Level level;
        std::string_view line;
    };
    // In "\x1b[1mm" the first m ends the escape and the second is the message. Messages are bold
    // from Info up.
    const LevelCase cases[] = {
        {Level::Trace, "\x1b[90m2026-01-03T09:11:12Z\x1b[0m \x1b[34mTRC\x1b[0m m\n"},
        {Level::Debug, "\x1b[90m2026-01-03T09:11:12Z\x1b[0m DBG m\n"},
        {Level::Info, "\x1b[90m2026-01-03T09:11:12Z\x1b[0m \x1b[32mINF\x1b[0m \x1b[1mm\x1b[0m\n"},
        {Level::Warn, "\x1b[90m2026-01-03T09:11:12Z\x1b[0m \x1b[33mWRN\x1b[0m \x1b[1mm\x1b[0m\n"},
        {Level::Error, "\x1b[90m2026-01-03T09:11:12Z\x1b[0m \x1b[31mERR\x1b[0m \x1b[1mm\x1b[0m\n"},
        {Level::Fatal, "\x1b[90m2026-01-03T09:11:12Z\x1b[0m \x1b[31mFTL\x1b[0m \x1b[1mm\x1b[0m\n"},
        {Level::Panic, "\x1b[90m2026-01-03T09:11:12Z\x1b[0m \x1b[31mPNC\x1b[0m \x1b[1mm\x1b[0m\n"},
    };
    auto log = makeLog(std::string());  // NO_COLOR set but empty: colours stay on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        log.log(c.level, "m");
        EXPECT_EQ(takeOut(), c.line);
    }
}

TEST_F(ConsoleLogTest, NoColorDropsEveryEscape) {
    auto log = makeLog("1");
    log.fatal("Migration failed", {{"error", "boom"}, {"action", "migrate"}});
    EXPECT_EQ(takeOut(), "2026-01-03T09:11:12Z FTL Migration failed error=boom action=migrate\n");
}

TEST_F(ConsoleLogTest, SortsFieldsWithErrorFirst) {
    auto log = makeLog("1");
    // After error, names sort by byte value, so "Upper" (U is 0x55) comes before "action" (a is
    // 0x61).
    log.warn("w", {{"zeta", "z"},
                   {"total", std::int64_t{-2}},
                   {"error", "e"},
                   {"attempt", std::int64_t{1}},
                   {"action", "a"},
                   {"Upper", "u"}});
    EXPECT_EQ(takeOut(), "2026-01-03T09:11:12Z WRN w error=e Upper=u action=a attempt=1 total=-2 zeta=z\n");
    log.info("", {{"k", "v"}});
    EXPECT_EQ(takeOut(), "2026-01-03T09:11:12Z INF k=v\n");
    log.info("no fields");
    EXPECT_EQ(takeOut(), "2026-01-03T09:11:12Z INF no fields\n");
}

TEST_F(ConsoleLogTest, QuotesValuesThatNeedIt) {
    struct ValueCase {
        std::string_view value, written;
    };
    // A space, quote, backslash, control character or non-ASCII character brings quotes; an empty
    // value does not. The accented letter is kept, the invisible U+200B is escaped, and a byte
    // that isn't UTF-8 becomes U+FFFD. In the raw strings a backslash is a real character of the
    // expected output.
    const ValueCase cases[] = {
        {"", "v="},
        {"plain", "v=plain"},
        {"a!#$%&'()*+,-./:;<=>?@[]^_`{|}~z", "v=a!#$%&'()*+,-./:;<=>?@[]^_`{|}~z"},
        {"with space", R"(v="with space")"},
        {R"(say "hi")", R"(v="say \"hi\"")"},
        {R"(C:\dir)", R"(v="C:\\dir")"},
        {"tab\there\n", R"(v="tab\there\n")"},
        {"\x01\x7f", R"(v="\x01\x7f")"},
        {"caf\u00e9", "v=\"caf\u00e9\""},
        {"\u200b", R"(v="\u200b")"},
        {"bad\xff", "v=\"bad\ufffd\""},
    };
    auto log = makeLog("1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        log.info("m", {{"v", c.value}});
        EXPECT_EQ(takeOut(), "2026-01-03T09:11:12Z INF m " + std::string(c.written) + "\n");
    }
    // Messages are not quoted, so the newline goes out as it is. 0xc3 starts a two-byte character
    // whose second byte is missing here, so it is replaced in message and value alike.
    log.error("bad \xc3 message\n", {{"error", "x\xc3"}});
    EXPECT_EQ(takeOut(), "2026-01-03T09:11:12Z ERR bad \ufffd message\n error=\"x\ufffd\"\n");
}

TEST_F(ConsoleLogTest, ShowsTheLocalOffset) {
    struct ZoneCase {
        const char* zone;
        std::string_view line;
    };
    const ZoneCase cases[] = {
        {"UTC0", "2026-01-03T09:11:12Z INF m\n"},
        {"CET-1", "2026-01-03T10:11:12+01:00 INF m\n"},
        {"<-0330>3:30", "2026-01-03T05:41:12-03:30 INF m\n"},
        {"<+0545>-5:45", "2026-01-03T14:56:12+05:45 INF m\n"},
    };
    auto log = makeLog("1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // The zone changes after the log was built, so the offset has to be worked out for each
        // event. In the third case 09:11:12 minus 3:30 gives 05:41:12.
        ScopedTimeZone zone(c.zone);
        log.info("m");
        EXPECT_EQ(takeOut(), c.line);
    }
}

TEST_F(ConsoleLogTest, SetupLoggingFiltersLevels) {
    struct FilterCase {
        std::string_view setting;
        Level filter;
        std::string_view written;
    };
    // The four lower-case names are matched exactly; other spellings, such as "DEBUG" or
    // "warning", and an empty setting fall back to info.
    const FilterCase cases[] = {
        {"debug", Level::Debug, "DBG INF WRN ERR FTL "},
        {"info", Level::Info, "INF WRN ERR FTL "},
        {"warn", Level::Warn, "WRN ERR FTL "},
        {"error", Level::Error, "ERR FTL "},
        {"DEBUG", Level::Info, "INF WRN ERR FTL "},
        {"Info", Level::Info, "INF WRN ERR FTL "},
        {"warning", Level::Info, "INF WRN ERR FTL "},
        {"verbose", Level::Info, "INF WRN ERR FTL "},
        {"", Level::Info, "INF WRN ERR FTL "},
    };
    auto log = makeLog("1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        cli::setupLogging(c.setting);
        EXPECT_EQ(cli::globalLevel(), c.filter);
        for (Level level : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error, Level::Fatal}) {
            log.log(level, "");
        }
        std::string abbreviations;
        std::istringstream lines(takeOut());
        // The timestamp takes 20 characters and a space follows, so substr(21) starts at the
        // level's label.
        for (std::string line; std::getline(lines, line);) abbreviations += line.substr(21) + " ";
        EXPECT_EQ(abbreviations, c.written);
    }
}

TEST_F(ConsoleLogTest, DropsFatalBelowTheFilter) {
    cli::setGlobalLevel(Level::Panic);
    auto log = makeLog("1");
    // Panic ranks above Fatal. fatal() logs and returns, so the test goes on to the check.
    log.fatal("gone");
    EXPECT_EQ(takeOut(), "");
}

/// A stream whose every write fails as a full disk would.
class FullDisk : public std::streambuf {
protected:
    // With no buffer set, blocks reach xsputn() and single characters reach overflow(), so both
    // have to fail. errno supplies the reason that ends the expected message.
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
};

TEST_F(ConsoleLogTest, ReportsFailedWritesAndGoesOn) {
    FullDisk disk;
    std::ostream out(&disk);
    cli::ConsoleLog log(out, err_, [] { return kEventTime; }, [](std::string_view) { return std::nullopt; });
    log.info("one");
    // A failed write normally leaves an error state on a stream; the second message shows that
    // this doesn't silence later events.
    log.fatal("two");
    EXPECT_EQ(err_.str(),
              "console log: could not write event: No space left on device\n"
              "console log: could not write event: No space left on device\n");
}

}  // namespace
