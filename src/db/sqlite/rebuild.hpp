#pragma once

#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

/// Table changes SQLite's ALTER TABLE cannot make, made by rebuilding the table from an edited definition.
namespace db::sqlite {

/// Changes the entries of a stored table definition; may fail.
using DdlEdit = std::function<Result<void>(std::vector<std::string>& entries)>;

/// Looks at the table inside a rebuild, before its rows are copied; a failure rolls the rebuild back.
using CopyCheck = std::function<Result<void>()>;

/// Rebuilds a table through "<table>__temp" with an edited definition, keeping every row.
/// Foreign-key enforcement is off around the rebuild, so dropping the old table fires no ON DELETE
/// action, and a rebuilt table whose rows violate a foreign key is refused and rolled back.
/// `beforeCopy`, when given, runs once the new table is made and before the rows are copied into it:
/// the transaction then holds the write lock, so what it reads is what the copy reads.
[[nodiscard]] Result<void> RebuildTable(Database& db, std::string_view table, const DdlEdit& edit,
                                        std::source_location where, const CopyCheck& beforeCopy = {});

/// Adds (or replaces) the named constraint clause by a rebuild.
[[nodiscard]] Result<void> addConstraintByRebuild(Database& db, std::string_view table, std::string_view name,
                                                  const std::string& clause, const std::vector<Slot>& slots,
                                                  std::source_location where);

/// Runs `body` with foreign-key enforcement off when it was on, and switches it back on afterwards
/// whatever the outcome.
[[nodiscard]] Result<void> withForeignKeysOff(Database& db, const std::function<Result<void>()>& body,
                                              std::source_location where);

}  // namespace db::sqlite
