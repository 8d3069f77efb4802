#include "db/postgres/client_error.hpp"

#include <libpq-fe.h>

namespace db::postgres {
namespace {

/// The library's text without its trailing line feed.
std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

Error clientError(PGconn* conn, const PGresult* res) {
    if (res) {
        const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY);
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (severity && primary) return makeError(std::string(severity) + ": " + primary, state ? state : "");
        std::string text = trimmed(PQresultErrorMessage(res));
        if (!text.empty()) return makeError(text, state ? state : "");
    }
    return makeError(trimmed(conn ? PQerrorMessage(conn) : "out of memory"));
}

bool connectionLost(const PGconn* conn) { return !conn || PQstatus(conn) != CONNECTION_OK; }

}  // namespace db::postgres
