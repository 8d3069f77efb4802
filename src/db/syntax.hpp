#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace db {

class Dialect;

/// What differs between the dialects in the text of a statement. Pure: needs no connection.
struct Syntax {
    virtual ~Syntax() = default;
    /// Quotes each "."-separated part, doubling the quote character inside.
    virtual std::string quoteIdentifier(std::string_view id) const = 0;
    /// "$1" or "?".
    virtual std::string placeholder(int position) const = 0;
    /// Whether placeholders carry their position ("$1") instead of taking the parameters in turn.
    virtual bool numberedPlaceholders() const = 0;
    /// Whether the count of a LIMIT is a parameter; otherwise it is written into the text.
    virtual bool bindsLimit() const = 0;
    /// The quote around text values written into traced statements.
    virtual char traceQuote() const = 0;
    /// Longest identifier the server keeps whole.
    virtual std::size_t identifierLimit() const = 0;
    /// The dialect this syntax belongs to; how a handle finds its dialect from its connection.
    virtual const Dialect& dialect() const = 0;
};

}  // namespace db
