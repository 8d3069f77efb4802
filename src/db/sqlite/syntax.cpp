#include "db/quote.hpp"
#include "db/syntax.hpp"

namespace db::sqlite {
namespace {

struct SqliteSyntax final : Syntax {
    DialectKind kind() const override { return DialectKind::Sqlite; }
    std::string_view name() const override { return "sqlite"; }
    std::string quoteIdentifier(std::string_view id) const override { return quoteIdentifierParts(id, '`'); }
    std::string placeholder([[maybe_unused]] int position) const override { return "?"; }
    char traceQuote() const override { return '"'; }
    std::size_t identifierLimit() const override { return 64; }
};

}  // namespace

const Syntax& syntax() {
    static const SqliteSyntax instance;
    return instance;
}

}  // namespace db::sqlite
