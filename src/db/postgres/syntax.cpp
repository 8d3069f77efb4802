#include "db/quote.hpp"
#include "db/syntax.hpp"

namespace db::postgres {
namespace {

struct PostgresSyntax final : Syntax {
    DialectKind kind() const override { return DialectKind::Postgres; }
    std::string_view name() const override { return "postgres"; }
    std::string quoteIdentifier(std::string_view id) const override { return quoteIdentifierParts(id, '"'); }
    std::string placeholder(int position) const override {
        // Appended rather than "$" + std::to_string(...): g++ 12 at -O3 reports a false -Wrestrict there.
        std::string out = "$";
        out += std::to_string(position);
        return out;
    }
    char traceQuote() const override { return '\''; }
    std::size_t identifierLimit() const override { return 63; }
};

}  // namespace

const Syntax& syntax() {
    static const PostgresSyntax instance;
    return instance;
}

}  // namespace db::postgres
