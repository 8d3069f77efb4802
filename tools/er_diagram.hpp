#pragma once

#include <span>
#include <string>

#include "db/table_spec.hpp"

namespace tools {

/// A Mermaid erDiagram of `tables`: each column with its declared type, its keys (PK, FK, UK) and the
/// rest of its definition, then a relationship per foreign-key constraint.
std::string erDiagram(std::span<const db::TableSpec> tables);

}  // namespace tools
