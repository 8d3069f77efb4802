#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace db {

/// The table name without its "schema." part.
std::string bareTable(std::string_view table);
/// The "schema." part of a table name, without the dot; nothing when it has none.
std::optional<std::string> schemaOf(std::string_view table);

/// The count in a cell of the first row of a count(*) answer, the first cell unless told; no row or
/// NULL reads as zero. A cell that is no number fails, so a server's odd answer becomes an error and
/// never an exception.
[[nodiscard]] Result<std::int64_t> readCount(const Rows& rows, std::size_t cell = 0);

/// Whether the single count of a single-row query is above zero; any failure, an unreadable count
/// included, counts as zero.
bool countAboveZero(Database& db, const Statement& st, std::source_location where);

/// Whether information_schema lists a base table of that name in the schema of the slot.
bool baseTableExists(Database& db, const Slot& schema, std::string_view table, std::source_location where);

}  // namespace db
