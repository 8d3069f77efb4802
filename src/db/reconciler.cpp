/*
 * Walks the declared tables in dependency order, creates those that are missing and completes the
 * others. An existing table gets its columns first, then its foreign keys, then its indexes, since
 * the later steps name columns that the earlier ones may have to add. Statements are built as a
 * template with question marks plus a list of slots, and the two must be filled in the same order.
 */
#include "db/reconciler.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <set>

#include "util/ascii_case.hpp"
#include "db/catalog_queries.hpp"
#include "db/reconciler_messages.hpp"
#include "db/reconcile_column.hpp"
#include "db/schema_reader.hpp"
#include "db/sqlite/rebuild.hpp"

namespace db {
namespace {

bool containsNoCase(std::string_view haystack, std::string_view needle) {
    return asciiUpper(haystack).find(asciiUpper(needle)) != std::string::npos;
}

const IndexSpec* findIndex(const TableSpec& table, std::string_view name) {
    for (const auto& idx : table.indexes) {
        if (idx.name == name) return &idx;
    }
    return nullptr;
}

const ColumnSpec* findColumn(const TableSpec& table, std::string_view name) {
    for (const auto& col : table.columns) {
        if (col.name == name) return &col;
    }
    return nullptr;
}

}  // namespace

// Appends its four slots to those already in the list, so the clause can be part of a longer
// statement as long as its text is added at the same point. The ON DELETE and ON UPDATE actions
// are keywords, not names, and go straight into the text.
std::string foreignKeyClause(const ForeignKeySpec& fk, std::vector<Slot>& slots) {
    slots.push_back(Ident{fk.name});
    slots.push_back(IdentList{{fk.column}});
    slots.push_back(Ident{fk.refTable});
    slots.push_back(IdentList{{fk.refColumn}});
    return "CONSTRAINT ? FOREIGN KEY ? REFERENCES ?? ON DELETE " + fk.onDelete + " ON UPDATE " + fk.onUpdate;
}

// Depth-first walk over the foreign keys. If orders references customers and is declared first,
// place(orders) visits customers before it adds orders, which gives customers, orders. The
// pointers lead into the caller's span, which must outlive the result.
std::vector<const TableSpec*> SchemaReconciler::OrderByDependencies(std::span<const TableSpec> tables) {
    std::vector<std::string> noted;
    std::map<std::string, const TableSpec*> byName;
    std::map<std::string, std::vector<std::string>> dependencies;
    for (const auto& t : tables) {
        // The first of several tables with the same name wins.
        if (byName.contains(t.name)) continue;
        byName[t.name] = &t;
        noted.push_back(t.name);
        auto& deps = dependencies[t.name];
        for (const auto& fk : t.foreignKeys) {
            if (fk.refTable != t.name) deps.push_back(fk.refTable);
        }
    }
    std::set<std::string> placed;
    std::vector<const TableSpec*> result;
    std::function<void(const std::string&)> place = [&](const std::string& name) {
        if (placed.contains(name)) return;
        // Marked before its dependencies are visited, so that a cycle ends: if a and b reference
        // each other, place(a) reaches b, finds a already marked, and the result is b, a.
        placed.insert(name);
        // The lookup adds an empty entry for a referenced table outside the list, which then gets
        // no place in the result. Insertion into a std::map keeps references valid, so the outer
        // loops can go on.
        for (const auto& dep : dependencies[name]) place(dep);
        if (auto it = byName.find(name); it != byName.end()) result.push_back(it->second);
    };
    for (const auto& name : noted) place(name);
    return result;
}

Result<void> SchemaReconciler::ReconcileSchema(std::span<const TableSpec> tables, Where where) {
    for (const TableSpec* table : OrderByDependencies(tables)) {
        if (!TableExists(*table, where)) {
            if (auto r = CreateMissingTable(*table, where); !r) return r;
            continue;
        }
        if (auto r = ReconcileExisting(*table, where); !r) return r;
    }
    return {};
}

Result<void> SchemaReconciler::ReconcileExisting(const TableSpec& table, Where where) {
    // Read once, before the loop adds columns. Columns that exist only in the database are never
    // looked at and so stay as they are.
    auto existing = ReadColumns(db_, table, where);
    if (!existing) return std::unexpected(std::move(existing.error()));
    for (const auto& column : table.columns) {
        auto found = std::find_if(existing->begin(), existing->end(),
                                  [&](const ColumnInfo& info) { return info.name == column.name; });
        if (found == existing->end()) {
            if (auto r = AddMissingColumn(table, column.name, where); !r) return r;
        } else {
            if (auto r = ReconcileColumn(db_, table, column, *found, where); !r) return r;
        }
    }
    for (const auto& fk : table.foreignKeys) {
        if (!ConstraintExists(table, fk.name, where)) {
            if (auto r = AddNamedConstraint(table, fk.name, where); !r) return r;
        }
    }
    for (const auto& idx : table.indexes) {
        if (!IndexExists(table, idx.name, where)) {
            if (auto r = CreateNamedIndex(table, idx.name, where); !r) return r;
        }
    }
    return {};
}

bool SchemaReconciler::TableExists(const TableSpec& table, Where where) { return db::tableExists(db_, table.name, where); }

Result<void> SchemaReconciler::CreateMissingTable(const TableSpec& table, Where where) {
    std::string tmpl = "CREATE TABLE ? (";
    std::vector<Slot> slots{Ident{table.name}};
    bool keyInType = false;
    for (const auto& col : table.columns) {
        tmpl += "? ?,";
        slots.push_back(Ident{col.name});
        slots.push_back(Expr{col.definition});
        if (asciiUpper(col.declaredType).find("PRIMARY KEY") != std::string::npos) keyInType = true;
    }
    // A column whose type already says PRIMARY KEY would clash with a second key clause, as a
    // table can have only one.
    if (!keyInType && !table.primaryKey.empty()) {
        tmpl += "PRIMARY KEY ?,";
        slots.push_back(IdentList{table.primaryKey});
    }
    if (db_.dialect() == DialectKind::Mysql) {
        // MySQL gets its indexes within CREATE TABLE, hence the early return after the statement:
        // creating them again would fail on their names.
        for (const auto& idx : table.indexes) {
            if (idx.unique) tmpl += "UNIQUE ";
            tmpl += "INDEX ? ?,";
            slots.push_back(Ident{idx.name});
            slots.push_back(IdentList{idx.columns});
        }
    }
    for (const auto& fk : table.foreignKeys) tmpl += foreignKeyClause(fk, slots) + ",";
    // Every entry ends in a comma, so the last one is removed before the bracket closes: "(? ?,?
    // ?," becomes "(? ?,? ?)".
    tmpl.pop_back();
    tmpl += ")";
    if (auto r = db_.run(buildStatement(db_.syntax(), tmpl, slots), where); !r) return r;
    if (db_.dialect() == DialectKind::Mysql) return {};
    for (auto it = table.indexes.rbegin(); it != table.indexes.rend(); ++it) {
        if (auto r = CreateNamedIndex(table, it->name, where); !r) return r;
    }
    return {};
}

Result<void> SchemaReconciler::AddMissingColumn(const TableSpec& table, std::string_view column, Where where) {
    const ColumnSpec* col = findColumn(table, column);
    if (!col) return fail(std::string(kFieldNotFound) + std::string(column));
    std::string tmpl = "ALTER TABLE ? ADD ? ?";
    std::vector<Slot> slots{Ident{table.name}, Ident{col->name}, Expr{col->definition}};
    // MySQL accepts an AUTO_INCREMENT column only if it is a key, so the column and its key have
    // to arrive in one statement.
    if (db_.dialect() == DialectKind::Mysql && (col->primaryKey || containsNoCase(col->definition, "auto_increment"))) {
        tmpl += ", ADD PRIMARY KEY (?)";
        slots.push_back(Ident{col->name});
    }
    if (auto r = db_.run(buildStatement(db_.syntax(), tmpl, slots), where); !r) return r;
    // PostgreSQL refuses to run a prepared statement whose result columns have changed, as those
    // of a SELECT * do here.
    if (db_.dialect() == DialectKind::Postgres) db_.discardPreparedStatements();
    return {};
}

bool SchemaReconciler::ConstraintExists(const TableSpec& table, std::string_view name, Where where) {
    return db::constraintExists(db_, table.name, name, where);
}

Result<void> SchemaReconciler::AddNamedConstraint(const TableSpec& table, std::string_view name, Where where) {
    auto fk = std::find_if(table.foreignKeys.begin(), table.foreignKeys.end(),
                           [&](const ForeignKeySpec& f) { return f.name == name; });
    // An unknown name counts as success here, whereas AddMissingColumn and CreateNamedIndex fail
    // on one.
    if (fk == table.foreignKeys.end()) return {};
    std::vector<Slot> slots;
    std::string clause = foreignKeyClause(*fk, slots);
    // SQLite's ALTER TABLE can't add a foreign key to an existing table.
    if (db_.dialect() == DialectKind::Sqlite) return sqlite::addConstraintByRebuild(db_, fk->table, fk->name, clause, slots, where);
    // The table's question mark comes before the clause, so its slot goes in front of the four
    // from foreignKeyClause.
    slots.insert(slots.begin(), Ident{fk->table});
    return db_.run(buildStatement(db_.syntax(), "ALTER TABLE ? ADD " + clause, slots), where);
}

bool SchemaReconciler::IndexExists(const TableSpec& table, std::string_view name, Where where) {
    return db::indexExists(db_, table.name, name, where);
}

Result<void> SchemaReconciler::CreateNamedIndex(const TableSpec& table, std::string_view name, Where where) {
    const IndexSpec* idx = findIndex(table, name);
    if (!idx) return fail(std::string(kIndexNotFound) + std::string(name));
    std::string tmpl = "CREATE ";
    if (idx->unique) tmpl += "UNIQUE ";
    tmpl += "INDEX ";
    // Only the PostgreSQL text tolerates an index that already exists; elsewhere the caller has to
    // check first. Both templates take name, table and columns in this order, so one slot list
    // serves them.
    if (db_.dialect() == DialectKind::Postgres) {
        tmpl += "IF NOT EXISTS ? ON ? ?";
    } else {
        tmpl += "? ON ??";
    }
    return db_.run(
        buildStatement(db_.syntax(), tmpl, {Ident{idx->name}, Ident{table.name}, IdentList{idx->columns}}), where);
}

}  // namespace db
