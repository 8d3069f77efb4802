#include "db/postgres/notices.hpp"

#include <libpq-fe.h>

#include <string>

namespace db::postgres {
namespace {

bool isWarning(const PGresult* message) {
    // The field that is never translated, from servers 9.6 on; older ones have only the translated one.
    const char* severity = PQresultErrorField(message, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (!severity) severity = PQresultErrorField(message, PG_DIAG_SEVERITY);
    return severity && std::string_view(severity) == "WARNING";
}

void receive(void* arg, const PGresult* message) {
    const auto* warn = static_cast<const ServerWarning*>(arg);
    if (!warn || !*warn || !isWarning(message)) return;
    std::string_view text = PQresultErrorMessage(message);
    while (text.ends_with('\n')) text.remove_suffix(1);
    (*warn)(text);
}

}  // namespace

void routeNotices(pg_conn* conn, const ServerWarning* warn) {
    PQsetNoticeReceiver(conn, &receive, const_cast<ServerWarning*>(warn));
}

}  // namespace db::postgres
