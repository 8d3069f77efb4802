#pragma once

#include <functional>
#include <map>
#include <string>

#include "db/value.hpp"

namespace schema {

/// The field values of one record, by column name. A column left out holds its zero value; a JSON
/// column takes the result of its field's Value().
using RowValues = std::map<std::string, db::Value, std::less<>>;

}  // namespace schema
