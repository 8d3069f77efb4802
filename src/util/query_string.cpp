/*
 * Cuts a query string into name and value pieces without decoding or copying. The pairs are views
 * into the caller's text, which must outlive them.
 */
#include "util/query_string.hpp"

namespace util {

std::vector<QueryPair> splitQuery(std::string_view query) {
    std::vector<QueryPair> pairs;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (piece.empty()) continue;
        // Only the first "=" separates, so "a=b=c" has the value "b=c".
        const auto eq = piece.find('=');
        if (eq == std::string_view::npos) {
            pairs.push_back({piece, {}, false});
        } else {
            pairs.push_back({piece.substr(0, eq), piece.substr(eq + 1), true});
        }
    }
    return pairs;
}

}  // namespace util
