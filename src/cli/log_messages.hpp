#pragma once

#include <string>
#include <string_view>

namespace cli {

/// Written to standard error when a console line cannot be written.
inline std::string logWriteFailed(std::string_view reason) {
    return "console log: could not write event: " + std::string(reason) + "\n";
}
/// The reason when the stream gives none.
inline constexpr std::string_view kUnknownWriteError = "write failed";

}  // namespace cli
