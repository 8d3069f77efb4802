/*
 * Puts quotes around a possibly qualified name: with a double quote, shop.orders becomes
 * "shop"."orders", and an empty id comes out as two quotes.
 */
#include "db/quote.hpp"

namespace db {

std::string quoteIdentifierParts(std::string_view id, char quote) {
    std::string out;
    out.reserve(id.size() + 2);
    out += quote;
    for (char c : id) {
        if (c == '.') {
            out += quote;
            out += '.';
            out += quote;
        } else {
            if (c == quote) out += quote;
            out += c;
        }
    }
    out += quote;
    return out;
}

}  // namespace db
