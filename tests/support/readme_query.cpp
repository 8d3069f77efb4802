/*
 * Builds the query that the README gives for finding the rows that stand in the way of a column
 * change, with the placeholders filled in for one column. The text is taken from the README at run
 * time, so the tests run what a reader would copy. The dialect picks the heading, the column's
 * types pick the code block and the table cell, and the table and column names go in last.
 */
#include "readme_query.hpp"

#include <string_view>
#include <vector>

#include "markdown.hpp"

namespace e2e {
namespace {

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

/// "varchar(100)" gives "varchar" and "100"; "datetime(3) NULL" gives "datetime" and "3".
std::pair<std::string, std::string> nameAndSize(const std::string& type) {
    // Without a parenthesis the name ends at the first space, so "bigint unsigned" gives "bigint"
    // and no size.
    const auto open = type.find('(');
    if (open == std::string::npos) return {type.substr(0, type.find(' ')), ""};
    return {type.substr(0, open), type.substr(open + 1, type.find(')') - open - 1)};
}

/// The second cell of the row of a README table whose first cell lists `name` among its comma-separated types.
std::string cellFor(const std::string& readme, std::string_view heading, const std::string& name) {
    for (const auto& row : docs::markdownTable(readme, heading)) {
        std::string_view types = row.at(0);
        while (!types.empty()) {
            // Splits at a comma with a space and compares names without sizes, so a listed
            // "varchar(n)" matches "varchar". The last type has no comma and takes the rest.
            const auto comma = types.find(", ");
            if (nameAndSize(std::string(types.substr(0, comma))).first == name) return row.at(1);
            types = comma == std::string_view::npos ? std::string_view{} : types.substr(comma + 2);
        }
    }
    return "<no row for " + name + ">";
}

bool isMysqlStringType(const std::string& name) {
    for (std::string_view t : {"char", "varchar", "tinytext", "text", "mediumtext", "longtext", "enum", "set", "binary",
                               "varbinary", "tinyblob", "blob", "mediumblob", "longblob"}) {
        if (name == t) return true;
    }
    return false;
}

}  // namespace

std::string readmeRowsQuery(DialectKind kind, const RefusedColumn& c) {
    const std::string readme = docs::readFile(PAKSTOW_README_PATH);
    std::string query;
    switch (kind) {
    case DialectKind::Postgres: {
        const auto blocks = docs::markdownCodeBlocks(readme, "#### PostgreSQL");
        query = blocks.at(c.type == "jsonb" ? 1 : 0);
        const auto current = nameAndSize(c.current).first;
        // PostgreSQL casts boolean to and from integer but not these types, so both directions go
        // through int. This must precede the filling of <type> and <current>, which are part of
        // the text searched for.
        if (c.type == "boolean" && (current == "smallint" || current == "bigint" || current == "numeric")) {
            replaceAll(query, "(<column>::<type>)::<current>", "(<column>::int::<type>)::int::<current>");
        }
        replaceAll(query, "<type>", c.type);
        replaceAll(query, "<current>", c.current);
        break;
    }
    case DialectKind::Mysql: {
        const auto blocks = docs::markdownCodeBlocks(readme, "#### MySQL and MariaDB");
        query = blocks.at(isMysqlStringType(nameAndSize(c.current).first) ? 1 : 0);
        const auto [name, size] = nameAndSize(c.type);
        std::string converted = cellFor(readme, "#### MySQL and MariaDB", name);
        // A type without a size counts as size 0: "datetime" turns "(n)" into "(0)",
        // "varchar(100)" into "(100)".
        replaceAll(converted, "(n)", "(" + (size.empty() ? std::string("0") : size) + ")");
        replaceAll(query, "<converted>", converted);
        break;
    }
    case DialectKind::Sqlite:
        query = docs::markdownCodeBlocks(readme, "#### SQLite").at(0);
        replaceAll(query, "<changed>", cellFor(readme, "#### SQLite", nameAndSize(c.type).first));
        break;
    }
    // Must run while <column> is still a placeholder, or the text would not be found. Table and
    // column come last so that placeholders brought in by a table cell are filled too.
    if (!c.notNull) replaceAll(query, "<column> IS NULL OR", "");
    replaceAll(query, "<table>", c.table);
    replaceAll(query, "<column>", c.column);
    return query;
}

}  // namespace e2e
