/*
 * Builds chains of errors and renders them. The wrapping functions take over the inner errors,
 * hang them below a new context as causes or as detail, and lift the kind to the new link, so the
 * outermost error alone is enough to decide on. text() and root() later walk the finished chain
 * downwards.
 */
#include "util/error.hpp"

#include <algorithm>

namespace util {

std::string Error::text() const {
    std::string head = context;
    if (detail) {
        const std::string words = detail->text();
        // An empty context is replaced by the detail's words, without brackets. With both,
        // "connect" and "bad port" give "connect (bad port)".
        if (head.empty()) {
            head = words;
        } else if (!words.empty()) {
            head += " (" + words + ")";
        }
    }
    if (causes.empty()) return head;
    std::string below;
    for (const Error& cause : causes) {
        if (!below.empty()) below += '\n';
        below += cause.text();
    }
    return head.empty() ? below : head + ": " + below;
}

// The result refers into this error's own chain, so it must not be used after that chain is gone.
const Error& Error::root() const {
    const Error* e = this;
    for (;;) {
        if (!e->causes.empty()) {
            e = &e->causes.front();
        } else if (e->detail) {
            e = e->detail.get();
        } else {
            return *e;
        }
    }
}

Error makeError(std::string text, ErrorKind kind, NativeCode native) {
    return Error{.context = std::move(text), .kind = kind, .native = std::move(native)};
}

Error wrap(Error inner, std::string context) {
    const ErrorKind kind = inner.kind;
    std::vector<Error> causes;
    causes.push_back(std::move(inner));
    return Error{.context = std::move(context), .causes = std::move(causes), .kind = kind};
}

Error wrapEach(std::vector<Error> inner, std::string context) {
    const bool agree = !inner.empty() && std::ranges::all_of(inner, [&](const Error& e) {
        return e.kind == inner.front().kind;
    });
    // Worked out before `inner` is moved below. An empty list agrees on nothing and gives
    // Unclassified.
    const ErrorKind kind = agree ? inner.front().kind : ErrorKind::Unclassified;
    return Error{.context = std::move(context), .causes = std::move(inner), .kind = kind};
}

Error withDetail(Error detail, std::string context) {
    const ErrorKind kind = detail.kind;
    return Error{.context = std::move(context), .detail = std::make_shared<const Error>(std::move(detail)),
                 .kind = kind};
}

}  // namespace util
