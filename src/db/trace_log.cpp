/*
 * Formats trace records with ANSI colours and writes them to a stream. The public methods only
 * build the text of a record; all of them end in write, which adds the time stamp and the line
 * ends and flushes. The stream is held by reference and must outlive the log. No lock is taken
 * here.
 */
#include "db/trace_log.hpp"

#include <cstdio>
#include <ctime>
#include <ostream>

namespace db {
namespace {

constexpr std::string_view kSlowText = "SLOW SQL >= 200ms";
constexpr auto kSlowThreshold = std::chrono::milliseconds(200);

// Milliseconds with three decimals, so 1234567 ns becomes "1.235".
std::string millis(std::chrono::nanoseconds elapsed) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(elapsed.count()) / 1e6);
    return buf;
}

}  // namespace

std::string formatLocation(const std::source_location& where) {
    if (where.file_name() == nullptr || *where.file_name() == '\0') return {};
    return std::string(where.file_name()) + ":" + std::to_string(where.line());
}

TraceLog::TraceLog(std::ostream& out, WallClock clock) : out_(out), clock_(std::move(clock)) {
    // An empty clock would throw when write calls it, so the system clock takes its place.
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

// Picks one of three layouts. An error wins over slowness, so a slow statement that failed shows
// the error text and not the slow mark. The SQL comes last in each layout and is appended
// unchanged.
void TraceLog::statement(const std::source_location& where, std::chrono::nanoseconds elapsed, std::string_view sql,
                         std::optional<std::int64_t> rows, const Error* error) {
    const std::string loc = formatLocation(where);
    const std::string ms = millis(elapsed);
    const std::string count = rows ? std::to_string(*rows) : "-";
    std::string r;
    r.reserve(sql.size() + loc.size() + 96);
    if (error) {
        r += "\33[31;1m" + loc + " \33[35;1m" + error->text() + "\n\33[0m\33[33m[" + ms + "ms] \33[34;1m[rows:" + count +
             "]\33[0m ";
        // Strictly greater: a statement of exactly 200 ms gets the ordinary layout, although the
        // slow text says ">=".
        r += sql;
    } else if (elapsed > kSlowThreshold) {
        r += "\33[32m" + loc + " \33[33m" + std::string(kSlowText) + "\n\33[0m\33[31;1m[" + ms + "ms] \33[33m[rows:" +
             count + "]\33[35m ";
        r += sql;
        // Here the SQL itself is coloured, so the colour must be reset after it or it would run on
        // into the next output.
        r += "\33[0m";
    } else {
        r += "\33[32m" + loc + "\n\33[0m\33[33m[" + ms + "ms] \33[34;1m[rows:" + count + "]\33[0m ";
        r += sql;
    }
    write(r);
}

void TraceLog::info(const std::source_location& where, std::string_view message) {
    write("\33[32m" + formatLocation(where) + "\n\33[0m\33[32m[info] \33[0m" + std::string(message));
}

void TraceLog::warn(const std::source_location& where, std::string_view message) {
    write("\33[34;1m" + formatLocation(where) + "\n\33[0m\33[35m[warn] \33[0m" + std::string(message));
}

void TraceLog::error(const std::source_location& where, std::string_view message) {
    write("\33[35m" + formatLocation(where) + "\n\33[0m\33[31m[error] \33[0m" + std::string(message));
}

// Every record passes through here, so the frame around it is the same for statements and
// messages.
void TraceLog::write(std::string_view record) {
    std::time_t secs = std::chrono::system_clock::to_time_t(clock_());
    std::tm local{};
    localtime_r(&secs, &local);
    char stamp[96];
    // The fields of tm count years from 1900 and months from 0, hence the two additions.
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string line = "\r\n";
    line += stamp;
    line += record;
    // The line already holds the leading "\r\n", so back() has a character to read even for an
    // empty record. A record that ends in a newline gets no second one.
    if (line.back() != '\n') line += '\n';
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.flush();
    out_.clear();  // a lost record never fails the statement
}

}  // namespace db
