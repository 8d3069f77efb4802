/*
 * Builds a foreign-key clause and appends its four slots in the order of the "?" marks; the ON
 * DELETE and ON UPDATE actions are written in as plain text.
 */
#include "db/foreign_key.hpp"

namespace db {

std::string foreignKeyClause(const ForeignKeySpec& fk, std::vector<Slot>& slots) {
    slots.push_back(Ident{fk.name});
    slots.push_back(IdentList{{fk.column}});
    slots.push_back(Ident{fk.refTable});
    slots.push_back(IdentList{{fk.refColumn}});
    return "CONSTRAINT ? FOREIGN KEY ? REFERENCES ?? ON DELETE " + fk.onDelete + " ON UPDATE " + fk.onUpdate;
}

}  // namespace db
