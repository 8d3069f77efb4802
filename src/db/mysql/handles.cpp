/*
 * Defines the deleters here, where mysql.h supplies the client's release calls.
 */
#include "db/mysql/handles.hpp"

#include <mysql.h>

namespace db::mysql {

void CloseClient::operator()(st_mysql* m) const { mysql_close(m); }
void FreeResult::operator()(st_mysql_res* r) const { mysql_free_result(r); }

}  // namespace db::mysql
