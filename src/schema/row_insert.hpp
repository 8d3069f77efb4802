#pragma once

#include "db/dialect.hpp"
#include "db/statement.hpp"
#include "schema/table_model.hpp"
#include "schema/row_values.hpp"

namespace schema {

struct InsertStatement {
    db::Statement statement;
    /// The record as written: defaults and timestamps filled in for zero values.
    RowValues row;
    /// The statement ends in RETURNING and the key column, which then comes back as a row.
    bool returnsKey = false;
};

/// The INSERT of one record. Every column in model order but the auto-increment key, which comes
/// last and only when non-zero. A zero value is replaced by the column's default, and created_at and
/// updated_at by `now`; an absent optional or JSON field is written NULL. The key is returned when the
/// dialect allows RETURNING on the server. Values naming no column are ignored.
InsertStatement buildInsert(const TableModel& model, const RowValues& values, const db::Dialect& dialect,
                            const db::ServerInfo& server, const db::DateTime& now);

}  // namespace schema
