#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/table_spec.hpp"
#include "schema/table_model.hpp"

namespace schema {

/// An index of one of our tables: its columns ascend by priority, ties in joining order.
using IndexDef = db::IndexSpec;
/// A foreign-key constraint of one of our tables, with the table that holds it.
using ForeignKeyDef = db::ForeignKeySpec;

/// The indexes of one table, in the order the reconciler handles them. `limit` is the dialect's
/// identifier limit, applied to generated names.
std::vector<IndexDef> buildIndexes(const TableModel& model, std::size_t limit);

/// Every constraint the links of `models` yield, in declaration order. A many-to-one link that the
/// referenced record covers with a one-to-one or one-to-many link back yields none.
std::vector<ForeignKeyDef> buildForeignKeys(std::span<const TableModel* const> models, std::size_t limit);

/// The constraints whose holding table is `table`.
std::vector<ForeignKeyDef> heldBy(std::span<const ForeignKeyDef> keys, std::string_view table);

/// The tables `table` depends on: one per constraint it holds that references another table.
std::vector<std::string> dependencies(std::span<const ForeignKeyDef> keys, std::string_view table);

/// The name of the unique index that `column` alone forms, if any.
std::optional<std::string> ownUniqueIndex(std::span<const IndexDef> indexes, std::string_view column);

}  // namespace schema
