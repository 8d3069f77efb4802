/*
 * Reads the text of a POSIX TZ rule and works out the offset it gives at an instant.
 * ZoneRule::parse drives a RuleReader, whose reads move one shared position forward, so they must
 * follow the order of the text, and the first part that cannot be read ends the parse. offsetAt
 * has dayOf turn the two stored changes into dates of the instant's year, moves them to UTC and
 * checks whether the instant lies between them.
 */
#include "util/zone_rule.hpp"

#include "util/ascii.hpp"

namespace util {
namespace {

/// Reads a rule from left to right; every read returns nothing on text it cannot take.
class RuleReader {
public:
    explicit RuleReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }
    bool take(char c) {
        if (atEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    /// "CET", or "<+0330>" for a name that is not letters only.
    bool name() {
        if (take('<')) {
            const std::size_t start = pos_;
            while (!atEnd() && (isAlnum(peek()) || peek() == '+' || peek() == '-')) ++pos_;
            return pos_ > start && take('>');
        }
        const std::size_t start = pos_;
        while (!atEnd() && isAlpha(peek())) ++pos_;
        // Unbracketed names need three letters; in "CET-1" the read stops at the minus sign, which
        // is left for the offset.
        return pos_ - start >= 3;
    }

    std::optional<int> number(int max) {
        if (atEnd() || !isDigit(peek())) return std::nullopt;
        int n = 0;
        while (!atEnd() && isDigit(peek())) {
            n = n * 10 + (text_[pos_++] - '0');
            // Checking after each digit keeps n small: with a limit of 365 it never passes 3659,
            // so a long run of digits cannot overflow.
            if (n > max) return std::nullopt;
        }
        return n;
    }

    /// [+-]hh[:mm[:ss]] in seconds.
    std::optional<std::int32_t> duration(int maxHours) {
        const bool negative = take('-');
        if (!negative) take('+');
        auto h = number(maxHours);
        if (!h) return std::nullopt;
        std::int32_t seconds = *h * 3600;
        for (int unit : {60, 1}) {
            if (!take(':')) break;
            auto n = number(59);
            if (!n) return std::nullopt;
            seconds += *n * unit;
        }
        // The sign covers the whole duration, so it is applied last: "-3:30" is -(10800 + 1800) =
        // -12600.
        return negative ? -seconds : seconds;
    }

    /// Jn, n or Mm.w.d, then an optional "/time".
    std::optional<ZoneRule::Change> change() {
        using Form = ZoneRule::Change::Form;
        ZoneRule::Change c;
        if (take('J')) {
            auto day = number(365);
            if (!day || *day < 1) return std::nullopt;
            c.form = Form::Julian;
            c.day = *day;
        } else if (take('M')) {
            auto month = number(12);
            if (!month || *month < 1 || !take('.')) return std::nullopt;
            auto week = number(5);
            if (!week || *week < 1 || !take('.')) return std::nullopt;
            auto day = number(6);
            if (!day) return std::nullopt;
            c = {.form = Form::MonthWeekDay, .day = *day, .month = *month, .week = *week};
        } else {
            auto day = number(365);
            if (!day) return std::nullopt;
            c.form = Form::ZeroBased;
            c.day = *day;
        }
        // Without a slash the change keeps its default time of 7200 seconds, 02:00.
        if (take('/')) {
            // Zone files allow -167 to 167 hours here, beyond the 0 to 24 of POSIX.
            auto time = duration(167);
            if (!time) return std::nullopt;
            c.time = *time;
        }
        return c;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

std::chrono::sys_days dayOf(const ZoneRule::Change& c, std::chrono::year y) {
    using namespace std::chrono;
    switch (c.form) {
    case ZoneRule::Change::Form::Julian: {
        // Day 60 is 1 March whether or not the year has a 29 February.
        const int leapDay = y.is_leap() && c.day >= 60 ? 1 : 0;
        // In 2024 day 59 lands on 28 February and day 60 on 1 March, so this form cannot name 29
        // February.
        return sys_days{y / January / 1} + days{c.day - 1 + leapDay};
    }
    case ZoneRule::Change::Form::ZeroBased:
        // This form counts the leap day: day 59 is 29 February in a leap year and 1 March in
        // others.
        return sys_days{y / January / 1} + days{c.day};
    case ZoneRule::Change::Form::MonthWeekDay: {
        const month m{static_cast<unsigned>(c.month)};
        const weekday wd{static_cast<unsigned>(c.day)};
        // Not every month has a fifth such weekday: M4.5.0 in 2024 means 28 April, while indexing
        // a fifth Sunday would run into May.
        if (c.week == 5) return sys_days{y / m / weekday_last{wd}};
        return sys_days{y / m / wd[static_cast<unsigned>(c.week)]};
    }
    }
    return {};
}

}  // namespace

std::optional<ZoneRule> ZoneRule::parse(std::string_view text) {
    RuleReader in(text);
    ZoneRule rule;
    if (!in.name()) return std::nullopt;
    // The text counts hours west of Greenwich; we count east.
    auto standard = in.duration(24);
    if (!standard) return std::nullopt;
    rule.standard_ = -*standard;
    // A name and an offset alone are a full rule: daylight_ stays empty and offsetAt returns the
    // standard offset all year.
    if (in.atEnd()) return rule;
    if (!in.name()) return std::nullopt;
    // Daylight-saving time is an hour ahead unless the text gives its own offset: "EST5EDT,"
    // followed by its changes yields -18000 and -14400.
    rule.daylight_ = rule.standard_ + 3600;
    if (in.peek() != ',') {
        auto daylight = in.duration(24);
        if (!daylight) return std::nullopt;
        rule.daylight_ = -*daylight;
    }
    if (!in.take(',')) return std::nullopt;
    auto start = in.change();
    if (!start || !in.take(',')) return std::nullopt;
    auto end = in.change();
    // Text left over after the second change makes the whole rule unreadable.
    if (!end || !in.atEnd()) return std::nullopt;
    rule.start_ = *start;
    rule.end_ = *end;
    return rule;
}

std::chrono::seconds ZoneRule::offsetAt(std::int64_t unixSeconds) const {
    using namespace std::chrono;
    if (!daylight_) return seconds{standard_};
    const year y = year_month_day{floor<days>(sys_seconds{seconds{unixSeconds}})}.year();
    auto utcOf = [&](const Change& c, std::int32_t offset) {
        // Subtracting the offset turns local time into UTC. For "CET-1CEST,M3.5.0,M10.5.0/3" the
        // start is 02:00 less one hour and the end 03:00 less two, both 01:00 UTC.
        return sys_seconds{dayOf(c, y)}.time_since_epoch().count() + c.time - offset;
    };
    // The start is given in standard time, the end in daylight-saving time.
    const std::int64_t start = utcOf(start_, standard_);
    const std::int64_t end = utcOf(end_, *daylight_);
    // South of the equator the start falls later in the year than the end, so daylight-saving time
    // spans the new year: with a start in October and an end in April, January lies before the end
    // and counts, while July meets neither test.
    const bool daylight = start < end ? unixSeconds >= start && unixSeconds < end
                                      : unixSeconds >= start || unixSeconds < end;
    return seconds{daylight ? *daylight_ : standard_};
}

}  // namespace util
