#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace db {

/// Prepared statements by statement text, each entry prepared again after 24 hours. With a
/// capacity, the least recently used entry is released when a new one would exceed it.
/// `Handle` is the client's prepared-statement handle; `release` gives it back to the client.
template <class Handle, class Release>
class StatementCache {
public:
    static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

    /// A capacity below 1 counts as 1: the entry just inserted always stays.
    explicit StatementCache(Release release, std::size_t capacity = kUnbounded)
        : release_(std::move(release)), capacity_(capacity < 1 ? 1 : capacity) {}
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { clear(); }

    /// The live entry for `sql`, or nothing; a stale entry is released first.
    Handle* find(std::string_view sql) {
        auto it = entries_.find(std::string(sql));
        if (it == entries_.end()) return nullptr;
        if (Clock::now() - it->second.prepared > kLifetime) {
            drop(it);
            return nullptr;
        }
        recency_.splice(recency_.begin(), recency_, it->second.use);
        return &it->second.handle;
    }

    /// Caches `handle` for `sql`, releasing the one it replaces.
    Handle& insert(std::string_view sql, Handle handle) {
        erase(sql);
        auto it = entries_.emplace(std::string(sql), Entry{std::move(handle), Clock::now(), {}}).first;
        recency_.push_front(&it->first);
        it->second.use = recency_.begin();
        while (entries_.size() > capacity_) drop(entries_.find(*recency_.back()));
        return it->second.handle;
    }

    void erase(std::string_view sql) {
        auto it = entries_.find(std::string(sql));
        if (it != entries_.end()) drop(it);
    }

    void clear() {
        for (auto& [sql, entry] : entries_) release_(entry.handle);
        forget();
    }

    /// Drops every entry without releasing it (the connection that owned them is gone).
    void forget() {
        entries_.clear();
        recency_.clear();
    }

    std::size_t size() const { return entries_.size(); }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kLifetime = std::chrono::hours(24);
    /// Statement texts, most recently used first; they point at the keys of `entries_`.
    using Recency = std::list<const std::string*>;
    struct Entry {
        Handle handle;
        Clock::time_point prepared;
        typename Recency::iterator use;
    };
    using Entries = std::unordered_map<std::string, Entry>;

    void drop(typename Entries::iterator it) {
        release_(it->second.handle);
        recency_.erase(it->second.use);
        entries_.erase(it);
    }

    Release release_;
    std::size_t capacity_;
    Entries entries_;
    Recency recency_;
};

}  // namespace db
