#include "db/postgres/dialect.hpp"
#include "db/quote.hpp"

namespace db::postgres {
namespace {

struct PostgresSyntax final : Syntax {
    std::string quoteIdentifier(std::string_view id) const override { return quoteIdentifierParts(id, '"'); }
    std::string placeholder([[maybe_unused]] int position) const override { return "$" + std::to_string(position); }
    bool numberedPlaceholders() const override { return true; }
    bool bindsLimit() const override { return true; }
    char traceQuote() const override { return '\''; }
    std::size_t identifierLimit() const override { return 63; }
    const Dialect& dialect() const override { return postgres::dialect(); }
};

}  // namespace

const Syntax& syntax() {
    static const PostgresSyntax instance;
    return instance;
}

}  // namespace db::postgres
