/*
 * Gives MySQL's answers to the Syntax interface through one object without state, built on the
 * first call of syntax() and shared by reference for the rest of the program.
 */
#include "db/mysql/syntax.hpp"

#include "db/mysql/dialect.hpp"
#include "db/quote.hpp"

namespace db::mysql {
namespace {

struct MysqlSyntax final : Syntax {
    std::string quoteIdentifier(std::string_view id) const override { return quoteIdentifierParts(id, '`'); }
    // The position is ignored because parameters are matched by their order alone.
    std::string placeholder([[maybe_unused]] int position) const override { return "?"; }
    bool numberedPlaceholders() const override { return false; }
    bool bindsLimit() const override { return true; }
    char traceQuote() const override { return '\''; }
    std::size_t identifierLimit() const override { return 64; }
    const Dialect& dialect() const override { return mysql::dialect(); }
};

}  // namespace

const Syntax& syntax() {
    static const MysqlSyntax instance;
    return instance;
}

}  // namespace db::mysql
