/*
 * Supplies the PostgreSQL rules for writing statements through the Syntax interface, as one shared
 * object without state.
 */
#include "db/postgres/syntax.hpp"

#include "db/postgres/dialect.hpp"
#include "db/quote.hpp"

namespace db::postgres {
namespace {

struct PostgresSyntax final : Syntax {
    std::string quoteIdentifier(std::string_view id) const override { return quoteIdentifierParts(id, '"'); }
    std::string placeholder(int position) const override {
        // Appended rather than "$" + std::to_string(...): g++ 12 at -O3 reports a false -Wrestrict there.
        std::string out = "$";
        out += std::to_string(position);
        return out;
    }
    bool numberedPlaceholders() const override { return true; }
    bool bindsLimit() const override { return true; }
    char traceQuote() const override { return '\''; }
    // The server cuts longer identifiers to 63 bytes, so two names alike up to there would become
    // the same.
    std::size_t identifierLimit() const override { return 63; }
    const Dialect& dialect() const override { return postgres::dialect(); }
};

}  // namespace

const Syntax& syntax() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const PostgresSyntax instance;
    return instance;
}

}  // namespace db::postgres
