/*
 * Builds three table specs by hand and compares the whole text that tools::erDiagram returns, so
 * table order, indentation, key marks and relation lines all count. column() and key() fill in the
 * specs, and the test adds the primary key and unique flags itself before it passes the tables on.
 */
#include "tools/er_diagram.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

db::ColumnSpec column(std::string name, std::string type, std::string rest = {}) {
    db::ColumnSpec c;
    c.name = std::move(name);
    c.declaredType = std::move(type);
    // `rest` is joined on with no separator, so it must begin with a space: "varchar(20)" and "
    // NOT NULL" give "varchar(20) NOT NULL".
    c.definition = c.declaredType + rest;
    c.notNull = rest.find("NOT NULL") != std::string::npos;
    return c;
}

db::ForeignKeySpec key(std::string name, std::string table, std::string col, std::string refTable) {
    // Every key refers to "id" with the same two actions, which is why each expected relation
    // label ends in the same words.
    return {std::move(name), std::move(table), std::move(col), std::move(refTable), "id", "CASCADE", "RESTRICT"};
}

// A parent with a unique column; a child holding a required and an optional reference; a row that
// extends the parent, keyed by its reference.
TEST(ErDiagram, ShowsKeysDefinitionsAndCardinalities) {
    db::TableSpec parent{"parent", {column("id", "serial"), column("code", "varchar(20)", " NOT NULL")}, {"id"}, {}, {}};
    parent.columns[0].primaryKey = true;
    parent.columns[1].uniqueIndex = true;
    db::TableSpec child{"child",
                        {column("id", "bigserial"), column("parent_id", "integer", " NOT NULL"),
                         column("other_id", "integer"), column("flag", "boolean", " NOT NULL DEFAULT true")},
                        {"id"},
                        {},
                        {key("fk_child_parent", "child", "parent_id", "parent"),
                         key("fk_child_other", "child", "other_id", "parent")}};
    child.columns[0].primaryKey = true;
    // The reference is also the whole primary key, so a parent can have at most one such row;
    // hence the expected "o|" where the child table has "o{".
    db::TableSpec extension{"extension", {column("parent_id", "bigserial", " NOT NULL")}, {"parent_id"}, {},
                            {key("fk_parent_extension", "extension", "parent_id", "parent")}};
    extension.columns[0].primaryKey = true;

    const std::vector<db::TableSpec> tables = {parent, child, extension};
    // On the parent's side, "||" goes with the NOT NULL parent_id and "|o" with other_id, which
    // may be null.
    EXPECT_EQ(tools::erDiagram(tables),
              "erDiagram\n"
              "    parent {\n"
              "        serial id PK\n"
              "        varchar(20) code UK \"NOT NULL\"\n"
              "    }\n"
              "    child {\n"
              "        bigserial id PK\n"
              "        integer parent_id FK \"NOT NULL\"\n"
              "        integer other_id FK\n"
              "        boolean flag \"NOT NULL DEFAULT true\"\n"
              "    }\n"
              "    extension {\n"
              "        bigserial parent_id PK, FK \"NOT NULL\"\n"
              "    }\n"
              "    parent ||..o{ child : \"fk_child_parent (delete CASCADE, update RESTRICT)\"\n"
              "    parent |o..o{ child : \"fk_child_other (delete CASCADE, update RESTRICT)\"\n"
              "    parent ||--o| extension : \"fk_parent_extension (delete CASCADE, update RESTRICT)\"\n");
}

}  // namespace
