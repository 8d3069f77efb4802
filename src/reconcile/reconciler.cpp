/*
 * Creates missing tables and adapts existing ones to their declarations. ReconcileSchema puts
 * referenced tables first, then either creates a table whole or goes through its columns, foreign
 * keys and indexes. The dialect supplies the existence checks and the changes to existing tables,
 * while CREATE TABLE is assembled here. The first error ends the run and nothing here undoes
 * earlier statements, but a rerun checks again what exists and carries on from there.
 */
#include "reconcile/reconciler.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "db/dialect.hpp"
#include "db/foreign_key.hpp"
#include "db/messages.hpp"
#include "reconcile/reconcile_column.hpp"

namespace reconcile {

// Walks the foreign keys depth first and places a table after those it references: packages listed
// before registries still comes out second. Of two declarations with one name the first wins. The
// returned pointers refer into `tables`, which must outlive them.
std::vector<const db::TableSpec*> SchemaReconciler::OrderByDependencies(std::span<const db::TableSpec> tables) {
    std::vector<std::string> noted;
    std::map<std::string, const db::TableSpec*> byName;
    std::map<std::string, std::vector<std::string>> dependencies;
    for (const auto& t : tables) {
        if (byName.contains(t.name)) continue;
        byName[t.name] = &t;
        noted.push_back(t.name);
        auto& deps = dependencies[t.name];
        for (const auto& fk : t.foreignKeys) {
            if (fk.refTable != t.name) deps.push_back(fk.refTable);
        }
    }
    std::set<std::string> placed;
    std::vector<const db::TableSpec*> result;
    std::function<void(const std::string&)> place = [&](const std::string& name) {
        if (placed.contains(name)) return;
        // Marked before the dependencies are visited, so a cycle of references ends instead of
        // recursing forever; one table of the cycle then precedes a table it references.
        placed.insert(name);
        for (const auto& dep : dependencies[name]) place(dep);
        // A referenced table that was not passed in has no declaration and is left out.
        if (auto it = byName.find(name); it != byName.end()) result.push_back(it->second);
    };
    for (const auto& name : noted) place(name);
    return result;
}

db::Result<void> SchemaReconciler::ReconcileSchema(std::span<const db::TableSpec> tables, Where where) {
    for (const db::TableSpec* table : OrderByDependencies(tables)) {
        if (!TableExists(*table, where)) {
            // A created table gets its keys and indexes at once, so the comparison is skipped.
            if (auto r = CreateMissingTable(*table, where); !r) return r;
            continue;
        }
        if (auto r = reconcileExisting(*table, where); !r) return r;
    }
    return {};
}

db::Result<void> SchemaReconciler::reconcileExisting(const db::TableSpec& table, Where where) {
    auto existing = db_.dialect().readColumns(db_, table.name, where);
    if (!existing) return std::unexpected(std::move(existing.error()));
    for (const auto& column : table.columns) {
        auto found = std::ranges::find(*existing, column.name, &db::ColumnInfo::name);
        if (found == existing->end()) {
            if (auto r = AddMissingColumn(table, column.name, where); !r) return r;
        } else {
            if (auto r = ReconcileColumn(db_, table, column, *found, where); !r) return r;
        }
    }
    // Follows the columns, since a constraint or index may need one just added. Both are looked up
    // by name, so a changed definition under an old name goes unnoticed.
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

bool SchemaReconciler::TableExists(const db::TableSpec& table, Where where) {
    return db_.dialect().tableExists(db_, table.name, where);
}

db::Result<void> SchemaReconciler::CreateMissingTable(const db::TableSpec& table, Where where) {
    const db::Dialect& dialect = db_.dialect();
    // Each "?" stands for the next slot, so text and slots must grow in step. Two columns and a
    // key give "CREATE TABLE ? (? ?,? ?,PRIMARY KEY ?)" with six slots: the table, two pairs of
    // name and definition, and the key list.
    std::string tmpl = "CREATE TABLE ? (";
    std::vector<db::Slot> slots{db::Ident{table.name}};
    for (const auto& col : table.columns) {
        tmpl += "? ?,";
        slots.push_back(db::Ident{col.name});
        slots.push_back(db::Expr{col.definition});
    }
    // Where the auto-increment type already declares the key, a PRIMARY KEY clause would declare
    // it twice.
    const bool keyInType =
        dialect.autoIncrementTypeDeclaresKey() && std::ranges::any_of(table.columns, &db::ColumnSpec::autoIncrement);
    if (!keyInType && !table.primaryKey.empty()) {
        tmpl += "PRIMARY KEY ?,";
        slots.push_back(db::IdentList{table.primaryKey});
    }
    if (dialect.indexesInCreateTable()) {
        for (const auto& idx : table.indexes) {
            if (idx.unique) tmpl += "UNIQUE ";
            tmpl += "INDEX ? ?,";
            slots.push_back(db::Ident{idx.name});
            slots.push_back(db::IdentList{idx.columns});
        }
    }
    for (const auto& fk : table.foreignKeys) tmpl += db::foreignKeyClause(fk, slots) + ",";
    // Removes the comma after the last clause; with no clause it would take the opening
    // parenthesis, so a table needs at least one column.
    tmpl.pop_back();
    tmpl += ")";
    if (auto r = db_.run(db::buildStatement(db_.syntax(), tmpl, slots), where); !r) return r;
    if (dialect.indexesInCreateTable()) return {};
    // Runs from the last declared index to the first. If one fails, the table already exists, so
    // the next run adds the missing indexes through reconcileExisting.
    for (auto it = table.indexes.rbegin(); it != table.indexes.rend(); ++it) {
        if (auto r = CreateNamedIndex(table, it->name, where); !r) return r;
    }
    return {};
}

db::Result<void> SchemaReconciler::AddMissingColumn(const db::TableSpec& table, std::string_view column, Where where) {
    const db::ColumnSpec* col = table.column(column);
    if (!col) return db::fail(std::string(db::messages::kFieldNotFound) + std::string(column));
    return db_.dialect().addColumn(db_, table, *col, where);
}

db::Result<void> SchemaReconciler::RewriteColumn(const db::TableSpec& table, std::string_view column, Where where) {
    const db::ColumnSpec* col = table.column(column);
    if (!col) return std::unexpected(db_.dialect().columnNotInRecord(column));
    return db_.dialect().rewriteColumn(db_, table, *col, where);
}

bool SchemaReconciler::ConstraintExists(const db::TableSpec& table, std::string_view name, Where where) {
    return db_.dialect().constraintExists(db_, table.name, name, where);
}

db::Result<void> SchemaReconciler::AddNamedConstraint(const db::TableSpec& table, std::string_view name, Where where) {
    auto fk = std::ranges::find(table.foreignKeys, name, &db::ForeignKeySpec::name);
    // An undeclared constraint name succeeds without sending anything, whereas AddMissingColumn
    // and CreateNamedIndex report an unknown name as an error.
    if (fk == table.foreignKeys.end()) return {};
    return db_.dialect().addForeignKey(db_, *fk, where);
}

bool SchemaReconciler::IndexExists(const db::TableSpec& table, std::string_view name, Where where) {
    return db_.dialect().indexExists(db_, table.name, name, where);
}

db::Result<void> SchemaReconciler::CreateNamedIndex(const db::TableSpec& table, std::string_view name, Where where) {
    const db::IndexSpec* idx = table.index(name);
    if (!idx) return db::fail(std::string(db::messages::kIndexNotFound) + std::string(name));
    return db_.dialect().createIndex(db_, table, *idx, where);
}

}  // namespace reconcile
