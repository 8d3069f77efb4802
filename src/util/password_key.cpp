#include "util/password_key.hpp"

#include <string>

#include "util/ascii.hpp"
#include "util/percent.hpp"

namespace util {

bool namesPassword(std::string_view key) {
    // A key that does not decode is judged as written.
    auto decoded = percentDecode(key);
    const std::string name = asciiLower(decoded ? std::string_view(*decoded) : key);
    return name.ends_with("password") || name.ends_with("_pass");
}

}  // namespace util
