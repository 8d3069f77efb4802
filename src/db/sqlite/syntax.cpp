/*
 * Supplies the rules by which statement text is written for SQLite: backquoted names and a bare
 * "?" for each argument, so arguments are matched by order alone.
 */
#include "db/sqlite/syntax.hpp"

#include "db/sqlite/dialect.hpp"
#include "db/quote.hpp"

namespace db::sqlite {
namespace {

struct SqliteSyntax final : Syntax {
    std::string quoteIdentifier(std::string_view id) const override { return quoteIdentifierParts(id, '`'); }
    std::string placeholder([[maybe_unused]] int position) const override { return "?"; }
    bool numberedPlaceholders() const override { return false; }
    bool bindsLimit() const override { return false; }
    char traceQuote() const override { return '"'; }
    std::size_t identifierLimit() const override { return 64; }
    const Dialect& dialect() const override { return sqlite::dialect(); }
};

}  // namespace

const Syntax& syntax() {
    // Built on the first call and kept until the program exits, so callers may hold the reference.
    static const SqliteSyntax instance;
    return instance;
}

}  // namespace db::sqlite
