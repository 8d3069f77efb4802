#pragma once

namespace db::postgres {

/// True: every PostgreSQL server this tool supports lets statements carry RETURNING.
bool supportsReturning();

}  // namespace db::postgres
