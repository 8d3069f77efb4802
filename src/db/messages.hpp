#pragma once

#include <string_view>

/// The access layer's own texts that more than one dialect reports.
namespace db::messages {

inline constexpr std::string_view kInvalidDb = "invalid db";
inline constexpr std::string_view kFieldNotFound = "failed to look up field with name: ";
inline constexpr std::string_view kIndexNotFound = "failed to create index with name ";

}  // namespace db::messages
