#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "run_tool.hpp"

namespace e2e {

/// The text without ANSI colour sequences and carriage returns.
std::string plain(std::string_view text);
/// The traced statements of a run's output, in order, without timing lines.
std::vector<std::string> tracedStatements(std::string_view out);

/// A traced statement with the error it failed with (empty when it succeeded).
struct TracedStatement {
    std::string sql;
    std::string error;
};
/// The traced statements of a run's output with their errors, in order.
std::vector<TracedStatement> tracedOutcomes(std::string_view out);

/// The error field of a run's fatal line, quotes included; empty when the run has none.
std::string fatalError(const ToolRun& run);
/// The same without its quotes and escapes.
std::string fatalErrorText(const ToolRun& run);

}  // namespace e2e
