/*
 * Renders a template and its slots into SQL text plus an argument list. Names and raw SQL go
 * straight into the text; values become placeholders and join the arguments in the same step, so
 * the order of both agrees.
 */
#include "db/statement.hpp"

namespace db {
namespace {

struct Renderer {
    const Syntax& syntax;
    Statement out;

    void addValue(Value v) {
        out.args.push_back(std::move(v));
        // Counted after the push, so positions start at 1.
        out.sql += syntax.placeholder(static_cast<int>(out.args.size()));
    }
    void addNames(const std::vector<std::string>& names) {
        out.sql += '(';
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i) out.sql += ',';
            out.sql += syntax.quoteIdentifier(names[i]);
        }
        out.sql += ')';
    }
    void add(const Slot& slot) {
        if (auto* id = std::get_if<Ident>(&slot)) {
            out.sql += syntax.quoteIdentifier(id->name);
        } else if (auto* e = std::get_if<Expr>(&slot)) {
            out.sql += e->sql;
        } else if (auto* l = std::get_if<IdentList>(&slot)) {
            addNames(l->names);
        } else if (auto* vl = std::get_if<ValueList>(&slot)) {
            // With SQLite's placeholders two values give "(?,?)" and two arguments; an empty list
            // gives "()".
            out.sql += '(';
            for (std::size_t i = 0; i < vl->values.size(); ++i) {
                if (i) out.sql += ',';
                addValue(vl->values[i]);
            }
            out.sql += ')';
        } else {
            // Value is the one alternative of Slot left; a new one without its own branch would
            // make std::get throw here.
            addValue(std::get<Value>(slot));
        }
    }
};

template <class Slots>
Statement build(const Syntax& syntax, std::string_view tmpl, const Slots& slots) {
    Renderer r{syntax, {}};
    r.out.sql.reserve(tmpl.size() + 32);
    auto next = slots.begin();
    for (char c : tmpl) {
        // Every "?" counts, even one inside a quoted literal, and slots left over at the end are
        // ignored.
        if (c == '?' && next != slots.end()) {
            r.add(*next++);
        } else {
            r.out.sql += c;
        }
    }
    return std::move(r.out);
}

}  // namespace

Statement buildStatement(const Syntax& syntax, std::string_view tmpl, std::initializer_list<Slot> slots) {
    return build(syntax, tmpl, slots);
}

Statement buildStatement(const Syntax& syntax, std::string_view tmpl, const std::vector<Slot>& slots) {
    return build(syntax, tmpl, slots);
}

}  // namespace db
