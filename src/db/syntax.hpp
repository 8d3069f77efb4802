#pragma once

#include <string>
#include <string_view>

namespace db {

enum class DialectKind { Postgres, Mysql, Sqlite };

/// What differs between the dialects in the text of a statement. Pure: needs no connection.
struct Syntax {
    virtual ~Syntax() = default;
    virtual DialectKind kind() const = 0;
    /// "postgres", "mysql" or "sqlite".
    virtual std::string_view name() const = 0;
    /// Quotes each "."-separated part, doubling the quote character inside.
    virtual std::string quoteIdentifier(std::string_view id) const = 0;
    /// "$1" or "?".
    virtual std::string placeholder(int position) const = 0;
    /// The quote around text values written into traced statements.
    virtual char traceQuote() const = 0;
    /// Longest identifier the server keeps whole.
    virtual std::size_t identifierLimit() const = 0;
};

namespace postgres { const Syntax& syntax(); }
namespace mysql { const Syntax& syntax(); }
namespace sqlite { const Syntax& syntax(); }

const Syntax& syntaxFor(DialectKind kind);

}  // namespace db
