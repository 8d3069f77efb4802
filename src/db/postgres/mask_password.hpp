#pragma once

#include <string>
#include <string_view>

namespace db::postgres {

/// The connection string with every password replaced, for messages, masking what the operator
/// meant and not only what the reader takes: in a URI, the text from the user's ":" to the last "@"
/// that a host list follows becomes "xxxxx", and each query parameter naming a password (in any
/// spelling, see util::namesPassword) keeps its name with the value "xxxxx", up to the next "&" that
/// starts a name=value pair; in a keyword/value list, each such keyword becomes "password=xxxxx"
/// (keyword as written), its value running on over the words after it that are no keyword=value,
/// and then each run from ":" to "@" with neither inside becomes ":xxxxxx@".
std::string maskPassword(std::string_view connString);

/// Whether the reader of a URI takes the user information the operator meant: false when a "/" or
/// "@" left unencoded in the password moves its end, so that pieces of the password would be read
/// as host, port or database.
bool readsUserinfoAsMeant(std::string_view uri);

}  // namespace db::postgres
