/*
 * Gives client handles and result sets a single owner that releases them, without includers
 * needing mysql.h.
 */
#pragma once

#include <memory>

struct st_mysql;
struct st_mysql_res;

namespace db::mysql {

struct CloseClient {
    void operator()(st_mysql* m) const;
};
using ClientPtr = std::unique_ptr<st_mysql, CloseClient>;

struct FreeResult {
    void operator()(st_mysql_res* r) const;
};
using ResultPtr = std::unique_ptr<st_mysql_res, FreeResult>;

}  // namespace db::mysql
