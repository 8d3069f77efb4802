/*
 * Changes a table by giving it a new definition: the stored CREATE TABLE text is read and split, a
 * caller's edit alters its entries, and a temporary table built from the result takes over the
 * rows and then the name. The definition is worked out before anything is written. The writes then
 * run in one transaction, itself inside a stretch with foreign-key enforcement off.
 */
#include "db/sqlite/rebuild.hpp"

#include "db/sqlite/table_ddl.hpp"
#include "db/sqlite/syntax.hpp"
#include "db/sqlite/messages.hpp"
#include "util/ascii.hpp"

namespace db::sqlite {
namespace {

std::string backquoted(std::string_view name) { return sqlite::syntax().quoteIdentifier(name); }

/// Puts the temporary name in place of the table name in the head of the definition.
Result<std::string> renameHead(const std::string& head, std::string_view table) {
    const std::string name(table);
    // Quoted spellings are tried first, at their last occurrence: for packages, "CREATE TABLE
    // `packages`" becomes "CREATE TABLE `packages__temp`".
    for (const std::string& form : {"`" + name + "`", "\"" + name + "\"", "[" + name + "]", "'" + name + "'"}) {
        if (auto pos = head.rfind(form); pos != std::string::npos) {
            return head.substr(0, pos) + backquoted(name + "__temp") + head.substr(pos + form.size());
        }
    }
    // An unquoted name must end the head and follow a space: logs is not found in "CREATE TABLE
    // audit_logs", where an underscore precedes it.
    auto pos = head.rfind(name);
    if (pos != std::string::npos && pos + name.size() == head.size() && pos > 0 && util::isSpace(head[pos - 1])) {
        return head.substr(0, pos) + backquoted(name + "__temp");
    }
    return fail(messages::tableNotInHead(name, head));
}

std::string copiedColumns(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& entry : entries) {
        if (entryStartsWith(entry, "PRIMARY") || entryStartsWith(entry, "CHECK") ||
            entryStartsWith(entry, "CONSTRAINT")) {
            continue;
        }
        // SQLite computes generated columns and refuses an INSERT that names one, so entries
        // spelled this way stay out of the copy.
        if (util::asciiUpper(entry).find("GENERATED ALWAYS AS") != std::string::npos) continue;
        if (!out.empty()) out += ',';
        out += backquoted(entryName(entry));
    }
    return out;
}

std::string joined(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& e : entries) {
        if (!out.empty()) out += ',';
        out += e;
    }
    return out;
}

}  // namespace

Result<void> withForeignKeysOff(Database& db, const std::function<Result<void>()>& body, std::source_location where) {
    auto state = db.queryRow(Statement{"PRAGMA foreign_keys", {}}, where);
    if (!state) return std::unexpected(std::move(state.error()));
    const bool enforced = !state->values.empty() && state->values[0][0] && *state->values[0][0] == "1";
    if (!enforced) return body();
    if (auto off = db.run(Statement{"PRAGMA foreign_keys = OFF", {}}, where); !off) return off;
    auto outcome = body();
    auto on = db.run(Statement{"PRAGMA foreign_keys = ON", {}}, where);
    // The body's error comes before one from switching enforcement back on, as it tells why the
    // work failed.
    if (!outcome) return outcome;
    return on;
}

Result<void> RebuildTable(Database& db, std::string_view table, const DdlEdit& edit, std::source_location where,
                          const CopyCheck& beforeCopy) {
    // The comparison is case-sensitive, so the table must be spelled as it was created; an empty
    // answer ends as invalid DDL.
    auto stored = db.queryRow(buildStatement(db.syntax(), "SELECT sql FROM sqlite_master WHERE type = ? AND tbl_name = ? AND name = ?",
                                             {Value{std::string("table")}, Value{std::string(table)},
                                              Value{std::string(table)}}),
                              where);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (stored->values.empty() || !stored->values[0][0]) return fail(std::string(messages::kInvalidDdl));
    auto ddl = parseTableDdl(*stored->values[0][0]);
    if (!ddl) return std::unexpected(std::move(ddl.error()));
    if (auto edited = edit(ddl->entries); !edited) return edited;
    auto head = renameHead(ddl->head, table);
    if (!head) return std::unexpected(std::move(head.error()));

    const std::string temp = backquoted(std::string(table) + "__temp");
    const std::string original = backquoted(table);
    // Taken from the edited entries but also selected from the old table, so an edit must not add
    // a column the old table lacks.
    const std::string columns = copiedColumns(ddl->entries);
    return withForeignKeysOff(
        db,
        [&]() -> Result<void> {
            return db.transaction(
                [&]() -> Result<void> {
                    if (auto r = db.run(Statement{*head + " (" + joined(ddl->entries) + ")", {}}, where); !r) return r;
                    if (beforeCopy) {
                        if (auto r = beforeCopy(); !r) return r;
                    }
                    if (auto r = db.run(Statement{"INSERT INTO " + temp + "(" + columns + ") SELECT " + columns + " FROM " + original, {}}, where); !r) {
                        return r;
                    }
                    // The old table must go first to free its name for the rename.
                    if (auto r = db.run(Statement{"DROP TABLE " + original, {}}, where); !r) return r;
                    if (auto r = db.run(Statement{"ALTER TABLE " + temp + " RENAME TO " + original, {}}, where); !r) return r;
                    // With enforcement off, no statement above refuses an orphaned row, so the
                    // rows are checked here, before the commit; each row of the answer is one
                    // violation.
                    auto violations = db.query(Statement{"PRAGMA foreign_key_check(" + original + ")", {}}, where);
                    if (!violations) return std::unexpected(std::move(violations.error()));
                    if (!violations->values.empty()) return fail(std::string(messages::kForeignKeyViolated));
                    return {};
                },
                where);
        },
        where);
}

Result<void> addConstraintByRebuild(Database& db, std::string_view table, std::string_view name,
                                    const std::string& clause, const std::vector<Slot>& slots,
                                    std::source_location where) {
    // Only the text is kept, so the slots must be ones written into it; a Value would leave a
    // placeholder with its argument lost.
    const std::string rendered = buildStatement(db.syntax(), clause, slots).sql;
    return RebuildTable(
        db, table,
        [&](std::vector<std::string>& entries) -> Result<void> {
            for (auto& entry : entries) {
                if (isConstraintNamed(entry, name)) {
                    entry = rendered;
                    return {};
                }
            }
            // SQLite wants table constraints after the column definitions, so a new one goes last.
            entries.push_back(rendered);
            return {};
        },
        where);
}

}  // namespace db::sqlite
