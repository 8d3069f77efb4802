#pragma once

#include <span>
#include <string_view>

struct st_mysql_stmt;
struct st_mysql_bind;

namespace db::mysql {

/// Prepares `sql` on the fresh handle `st` and runs it with `params` in one round trip where the
/// server takes a prepare and its execution together (MariaDB 10.2 and later); elsewhere the client
/// sends the two one after the other. False on failure, with the error on `st`.
[[nodiscard]] bool prepareAndRun(st_mysql_stmt* st, std::string_view sql, std::span<st_mysql_bind> params);

}  // namespace db::mysql
