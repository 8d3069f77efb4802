#pragma once

#include <string>
#include <string_view>

namespace db::postgres {

/// The connection string with every password replaced, for messages: the password of a URI's
/// user information becomes "xxxxx"; each password=... or password='...' (also sslpassword,
/// also as a URI query parameter, also with the quote never closed) becomes "password=xxxxx";
/// then each run from ":" to "@" with neither inside becomes ":xxxxxx@".
std::string maskPassword(std::string_view connString);

}  // namespace db::postgres
