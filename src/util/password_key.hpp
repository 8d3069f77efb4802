#pragma once

#include <string_view>

namespace util {

/// Whether a connection-string key names a password however it is spelled: in any case, percent-
/// encoded or not, alone or with a prefix ("sslpassword"), or a last word "pass" after an underscore
/// ("db_pass").
bool namesPassword(std::string_view key);

}  // namespace util
