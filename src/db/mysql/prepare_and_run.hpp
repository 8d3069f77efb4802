#pragma once

#include <span>
#include <string_view>

struct st_mysql_stmt;
struct st_mysql_bind;

namespace db::mysql {

/// Prepares `sql` on the fresh handle `st` and runs it with `params`, both sent before either
/// answer is read, which MariaDB servers (10.2 and later) take; the server skips the execution when
/// the prepare failed. False on failure, with the error on `st`, which must then be closed.
[[nodiscard]] bool prepareAndRun(st_mysql_stmt* st, std::string_view sql, std::span<st_mysql_bind> params);

}  // namespace db::mysql
