/*
 * Derives a table's indexes from the memberships its columns declare, and foreign keys from the
 * links between models. buildForeignKeys turns each link into a constraint held by one side, and
 * drops the many-to-one links already expressed from the other side. The remaining functions query
 * those results by table or column.
 */
#include "schema/indexes_and_keys.hpp"

#include <algorithm>

#include "schema/naming.hpp"

namespace schema {
namespace {

constexpr std::string_view kIndexPrefix = "idx";
constexpr std::string_view kForeignKeyPrefix = "fk";

struct Member {
    std::string column;
    int priority;
};

// Keeps the priorities beside the definition while columns are still joining, since the finished
// definition lists column names only.
struct PendingIndex {
    IndexDef def;
    std::vector<Member> members;
};

// One unique membership makes the whole index unique. Sorting after each push keeps the members
// ordered: priorities 2, 1, 2 end as 1, 2, 2 with the first 2 still ahead.
void join(PendingIndex& index, const IndexMembership& membership, std::string column) {
    index.def.unique = index.def.unique || membership.unique;
    index.members.push_back({std::move(column), membership.priority});
    std::ranges::stable_sort(index.members, {}, &Member::priority);
}

// True when the declaring table is the referenced side, so the link's target has the foreign-key
// column.
bool holdsReference(RelationKind kind) { return kind != RelationKind::ManyToOne; }

// A many-to-one link is covered when its target links back, as holder of the same key pair.
bool coveredByLinkBack(const TableModel& declaring, const Relation& link) {
    for (const auto& back : link.target->relations()) {
        if (holdsReference(back.kind) && back.target == &declaring && back.references == link.references &&
            back.foreignKey == link.foreignKey) {
            return true;
        }
    }
    return false;
}

// The name comes from the declaring table and its link field, even when the other table holds the
// constraint. Moving a link to the other model therefore renames the constraint.
ForeignKeyDef makeForeignKey(const TableModel& declaring, const Relation& link, const TableModel& holder,
                             const TableModel& referenced, std::size_t limit) {
    return ForeignKeyDef{
        .name = generatedName(kForeignKeyPrefix, declaring.TableName(), columnName(link.field), limit),
        .table = std::string(holder.TableName()),
        .column = columnName(link.foreignKey),
        .refTable = std::string(referenced.TableName()),
        .refColumn = columnName(link.references),
        .onDelete = std::string(link.onDelete),
        .onUpdate = std::string(link.onUpdate),
    };
}

}  // namespace

std::vector<IndexDef> buildIndexes(const TableModel& model, std::size_t limit) {
    std::vector<PendingIndex> pending;
    for (const auto& column : model.columns()) {
        const std::string name = columnName(column.field);
        for (const auto& membership : column.indexes.view()) {
            std::string indexName = membership.name.empty()
                                        ? generatedName(kIndexPrefix, model.TableName(), name, limit)
                                        : std::string(membership.name);
            // Columns that give the same index name end up in one composite index; the order of
            // first mention fixes the order of the result.
            auto it = std::ranges::find_if(pending, [&](const PendingIndex& p) { return p.def.name == indexName; });
            if (it == pending.end()) {
                pending.push_back({IndexDef{std::move(indexName), false, {}}, {}});
                // push_back may reallocate, so the iterator has to be taken again.
                it = pending.end() - 1;
            }
            join(*it, membership, name);
        }
    }
    std::vector<IndexDef> out;
    out.reserve(pending.size());
    for (auto& p : pending) {
        for (auto& m : p.members) p.def.columns.push_back(std::move(m.column));
        out.push_back(std::move(p.def));
    }
    return out;
}

std::vector<ForeignKeyDef> buildForeignKeys(std::span<const TableModel* const> models, std::size_t limit) {
    std::vector<ForeignKeyDef> out;
    std::vector<const TableModel*> seen;
    for (const TableModel* model : models) {
        // Models are compared by address; one listed twice would otherwise yield its constraints
        // twice.
        if (std::ranges::find(seen, model) != seen.end()) continue;
        seen.push_back(model);
        for (const auto& link : model->relations()) {
            if (holdsReference(link.kind)) {
                out.push_back(makeForeignKey(*model, link, *link.target, *model, limit));
            } else if (!coveredByLinkBack(*model, link)) {
                out.push_back(makeForeignKey(*model, link, *model, *link.target, limit));
            }
        }
    }
    return out;
}

std::vector<ForeignKeyDef> heldBy(std::span<const ForeignKeyDef> keys, std::string_view table) {
    std::vector<ForeignKeyDef> out;
    for (const auto& key : keys) {
        if (key.table == table) out.push_back(key);
    }
    return out;
}

// A self-reference is left out, as a table cannot come after itself. Two constraints to the same
// table give its name twice.
std::vector<std::string> dependencies(std::span<const ForeignKeyDef> keys, std::string_view table) {
    std::vector<std::string> out;
    for (const auto& key : keys) {
        if (key.table == table && key.refTable != table) out.push_back(key.refTable);
    }
    return out;
}

// A column that is merely part of a composite unique index does not count, since its values may
// repeat there.
std::optional<std::string> ownUniqueIndex(std::span<const IndexDef> indexes, std::string_view column) {
    for (const auto& index : indexes) {
        if (index.unique && index.columns.size() == 1 && index.columns.front() == column) return index.name;
    }
    return std::nullopt;
}

}  // namespace schema
