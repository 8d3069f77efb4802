#pragma once

#include <string>

#include "db/connection.hpp"

namespace db::mysql {

/// The capability flags that a server version text implies.
ServerInfo serverInfoFromVersion(std::string version);

}  // namespace db::mysql
