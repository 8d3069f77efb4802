#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "db/syntax.hpp"
#include "db/value.hpp"

namespace db {

/// Writes each parameter into the statement text the way the SQL trace shows it:
/// "$n" where the syntax numbers its placeholders, each "?" in turn elsewhere.
std::string renderForTrace(const Syntax& syntax, std::string_view sql, std::span<const Value> args,
                           const std::function<DateTime(const DateTime&)>& zone = {});

/// One parameter as the trace writes it.
std::string renderValue(const Value& v, char quote);

/// Shortest decimal that reads back as the same double, without exponent.
std::string shortestDecimal(double v);

}  // namespace db
