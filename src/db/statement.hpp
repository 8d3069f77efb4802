#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/syntax.hpp"
#include "db/value.hpp"

namespace db {

/// A statement text with its parameters, ready to send.
struct Statement {
    std::string sql;
    std::vector<Value> args;
};

/// An identifier written quoted into a slot.
struct Ident {
    std::string name;
};
/// SQL written into a slot unchanged.
struct Expr {
    std::string sql;
};
/// "(a,b)" with each name quoted.
struct IdentList {
    std::vector<std::string> names;
};
/// "(v1,v2)" with each value a parameter.
struct ValueList {
    std::vector<Value> values;
};

using Slot = std::variant<Ident, Expr, IdentList, ValueList, Value>;

/// Fills each "?" of the template with the next slot; "?" beyond the slots stay as they are.
Statement buildStatement(const Syntax& syntax, std::string_view tmpl, std::initializer_list<Slot> slots);
Statement buildStatement(const Syntax& syntax, std::string_view tmpl, const std::vector<Slot>& slots);

}  // namespace db
