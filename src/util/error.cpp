#include "util/error.hpp"

namespace util {

std::string Error::text() const {
    if (!cause) return context;
    if (context.empty()) return cause->text();
    if (causeInBrackets) {
        const std::string detail = cause->text();
        return detail.empty() ? context : context + " (" + detail + ")";
    }
    return context + ": " + cause->text();
}

const Error& Error::root() const {
    const Error* e = this;
    while (e->cause) e = e->cause.get();
    return *e;
}

Error makeError(std::string text, std::string code) {
    return Error{std::move(text), nullptr, std::move(code)};
}

Error wrap(Error inner, std::string context) {
    return Error{std::move(context), std::make_shared<const Error>(std::move(inner)), {}};
}

Error wrapInBrackets(Error inner, std::string context) {
    Error outer = wrap(std::move(inner), std::move(context));
    outer.causeInBrackets = true;
    return outer;
}

}  // namespace util
