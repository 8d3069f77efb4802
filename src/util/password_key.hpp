#pragma once

#include <string_view>

namespace util {

/// Whether a connection-string key names a password however it is spelled: in any case, percent-
/// encoded or not, alone or with a prefix ("sslpassword").
bool namesPassword(std::string_view key);

}  // namespace util
