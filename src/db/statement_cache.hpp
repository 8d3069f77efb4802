#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace db {

/// Prepared statements by statement text: unbounded, each entry prepared again after 24 hours.
/// `Handle` is the client's prepared-statement handle; `release` gives it back to the client.
template <class Handle, class Release>
class StatementCache {
public:
    explicit StatementCache(Release release) : release_(std::move(release)) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    /// The live entry for `sql`, or nothing; a stale entry is released first.
    Handle* find(std::string_view sql) {
        auto it = entries_.find(std::string(sql));
        if (it == entries_.end()) return nullptr;
        if (Clock::now() - it->second.prepared > kLifetime) {
            release_(it->second.handle);
            entries_.erase(it);
            return nullptr;
        }
        return &it->second.handle;
    }

    Handle& insert(std::string_view sql, Handle handle) {
        auto [it, added] = entries_.insert_or_assign(std::string(sql), Entry{std::move(handle), Clock::now()});
        return it->second.handle;
    }

    void erase(std::string_view sql) {
        auto it = entries_.find(std::string(sql));
        if (it == entries_.end()) return;
        release_(it->second.handle);
        entries_.erase(it);
    }

    void clear() {
        for (auto& [sql, entry] : entries_) release_(entry.handle);
        entries_.clear();
    }

    /// Drops every entry without releasing it (the connection that owned them is gone).
    void forget() { entries_.clear(); }

    std::size_t size() const { return entries_.size(); }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kLifetime = std::chrono::hours(24);
    struct Entry {
        Handle handle;
        Clock::time_point prepared;
    };
    Release release_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace db
