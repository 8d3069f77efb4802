#pragma once

#include <initializer_list>
#include <string_view>

namespace util {

/// Compares a dotted version text part by part on the leading digits of each part ("10.5.23-log").
bool versionAtLeast(std::string_view version, std::initializer_list<int> minimum);

}  // namespace util
