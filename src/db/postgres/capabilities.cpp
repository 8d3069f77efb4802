/*
 * Answers without asking the server, so no connection is needed.
 */
#include "db/postgres/capabilities.hpp"

namespace db::postgres {

bool supportsReturning() { return true; }

}  // namespace db::postgres
