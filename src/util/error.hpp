#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace util {

/// What kind of failure an error is, whichever client reported it. Code above the clients decides on
/// this, never on an error's words or a client's numbers.
enum class ErrorKind {
    Unclassified,     // nothing is decided on it: a bad argument, a string that does not parse
    ConnectionLost,   // the session is gone: the server ended it, the network or a proxy closed it
    TimedOut,         // a time limit ran out: the run's, a lock wait's, a statement's, a silent peer's
    Stopped,          // a stop request (a signal) ended it
    Unreachable,      // no session came about: nothing listens there, no such host, no such file
    WithoutTls,       // the server offers no TLS where the client was to verify it
    DatabaseRefusal,  // the database refused the statement or the login
};

/// The client whose numbering a native code follows.
enum class CodeSource { None, Postgres, Mysql, Sqlite, System };

/// The client's own code for a failure: a SQLSTATE, a MySQL error number, an SQLite result code or an
/// operating-system errno. For the operator and the logs; decisions go by ErrorKind.
struct NativeCode {
    CodeSource source = CodeSource::None;
    std::string code;

    bool operator==(const NativeCode&) const = default;
};

/// One link of an error chain: what a layer was doing, and the failures underneath. The chain may
/// branch: one attempt on each of several hosts, say, each with its own cause.
struct Error {
    std::string context;
    std::vector<Error> causes;
    /// What the context alone leaves open, which belongs with it rather than under it: the reason a
    /// text did not parse, say.
    std::shared_ptr<const Error> detail;
    ErrorKind kind = ErrorKind::Unclassified;
    NativeCode native;

    /// The whole chain: "context (detail): cause text", several causes one per line.
    std::string text() const;
    /// The innermost error along the first cause (or the detail, for a link without causes).
    const Error& root() const;
};

template <class T>
using Result = std::expected<T, Error>;

/// The bottom of a chain.
Error makeError(std::string text, ErrorKind kind = ErrorKind::Unclassified, NativeCode native = {});
/// Puts a layer's context in front of the inner error, whose kind it keeps.
Error wrap(Error inner, std::string context);
/// Puts one context in front of several failures (an attempt on each host, say). Their kind is the
/// chain's when they all agree on it; a mixed lot is unclassified.
Error wrapEach(std::vector<Error> inner, std::string context);
/// The error `context`, with `detail` after it in brackets; a chain without words leaves the context
/// alone. The kind is the detail's.
Error withDetail(Error detail, std::string context);

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(makeError(std::move(text))); }

}  // namespace util
