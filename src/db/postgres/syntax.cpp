#include "db/quote.hpp"
#include "db/syntax.hpp"

namespace db::postgres {
namespace {

struct PostgresSyntax final : Syntax {
    DialectKind kind() const override { return DialectKind::Postgres; }
    std::string_view name() const override { return "postgres"; }
    std::string quoteIdentifier(std::string_view id) const override { return quoteIdentifierParts(id, '"'); }
    std::string placeholder([[maybe_unused]] int position) const override { return "$" + std::to_string(position); }
    char traceQuote() const override { return '\''; }
    std::size_t identifierLimit() const override { return 63; }
};

}  // namespace

const Syntax& syntax() {
    static const PostgresSyntax instance;
    return instance;
}

}  // namespace db::postgres
