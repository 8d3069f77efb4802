#include "db/quote.hpp"
#include "db/syntax.hpp"

namespace db::mysql {
namespace {

struct MysqlSyntax final : Syntax {
    DialectKind kind() const override { return DialectKind::Mysql; }
    std::string_view name() const override { return "mysql"; }
    std::string quoteIdentifier(std::string_view id) const override { return quoteIdentifierParts(id, '`'); }
    std::string placeholder([[maybe_unused]] int position) const override { return "?"; }
    char traceQuote() const override { return '\''; }
    std::size_t identifierLimit() const override { return 64; }
};

}  // namespace

const Syntax& syntax() {
    static const MysqlSyntax instance;
    return instance;
}

}  // namespace db::mysql
