#pragma once

#include <string>
#include <string_view>

#include "db/error.hpp"
#include "db/postgres/conninfo_forms.hpp"

namespace db::postgres {

/// The settings of the section [name] of a service file's text: keyword=value lines, white
/// space around both trimmed, "#" lines and empty lines skipped. `path` only names the file in
/// errors.
[[nodiscard]] Result<Settings> parseServiceSettings(std::string_view text, std::string_view path, std::string_view name);

/// The same for the file at `path`.
[[nodiscard]] Result<Settings> readServiceSettings(const std::string& path, std::string_view name);

}  // namespace db::postgres
