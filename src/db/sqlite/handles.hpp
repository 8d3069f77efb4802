/*
 * Owns SQLite connections and statements through unique_ptr deleters, and forward-declares the
 * handle types so that includers need no sqlite3.h.
 */
#pragma once

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace db::sqlite {

struct CloseDatabase {
    void operator()(sqlite3* db) const;
};
using DatabasePtr = std::unique_ptr<sqlite3, CloseDatabase>;

struct Finalize {
    void operator()(sqlite3_stmt* st) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, Finalize>;

}  // namespace db::sqlite
