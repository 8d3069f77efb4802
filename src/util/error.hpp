#pragma once

#include <expected>
#include <memory>
#include <string>

namespace util {

/// One link of an error chain: what a layer was doing, and the failure underneath.
struct Error {
    std::string context;
    std::shared_ptr<const Error> cause;
    std::string code;  // SQLSTATE, errno or similar; never part of text()
    bool causeInBrackets = false;  // text() gives "context (cause text)" for a cause that is a detail


    /// The whole chain: "context: cause text".
    std::string text() const;
    /// The innermost error of the chain.
    const Error& root() const;
};

template <class T>
using Result = std::expected<T, Error>;

/// The bottom of a chain.
Error makeError(std::string text, std::string code = {});
/// Puts a layer's context in front of the inner error.
Error wrap(Error inner, std::string context);
/// Puts the inner error after a layer's context as a detail in brackets: "context (inner text)", or the
/// context alone when the inner text is empty.
Error wrapInBrackets(Error inner, std::string context);

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(makeError(std::move(text))); }

}  // namespace util
