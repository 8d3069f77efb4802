#pragma once

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace e2e {

/// Makes `zone` the process's local zone (TZ) until the end of the scope; the C library's
/// localtime_r then answers for it, an oracle that shares no code with ours.
class LocalZone {
public:
    explicit LocalZone(const std::string& zone) {
        if (const char* tz = std::getenv("TZ")) saved_ = tz;
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~LocalZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

    /// The zone's offset from UTC at `t`, as the C library computes it.
    static std::chrono::seconds offsetAt(std::chrono::sys_seconds t) {
        const std::time_t secs = t.time_since_epoch().count();
        std::tm local{};
        localtime_r(&secs, &local);
        return std::chrono::seconds{local.tm_gmtoff};
    }

    /// Calls `check` every `step` from `from` until `to`, and on both sides of each second at which
    /// the C library's offset changes between two steps; stops when `check` returns false.
    static void sweep(std::chrono::sys_seconds from, std::chrono::sys_seconds to, std::chrono::seconds step,
                      const std::function<bool(std::chrono::sys_seconds)>& check) {
        using namespace std::chrono_literals;
        for (auto t = from; t < to; t += step) {
            if (!check(t)) return;
            if (offsetAt(t) == offsetAt(t + step)) continue;
            auto before = t, after = t + step;  // the change lies in (before, after]
            while (after - before > 1s) {
                const auto mid = before + (after - before) / 2;
                (offsetAt(mid) == offsetAt(t) ? before : after) = mid;
            }
            if (!check(before) || !check(after)) return;
        }
    }

private:
    std::optional<std::string> saved_;
};

}  // namespace e2e
