#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <variant>

namespace schema {

/// What a column holds, before a dialect gives it a declared type. An integer primary key becomes an
/// auto-increment key of the same width.
enum class LogicalType { Int32, Int64, Boolean, Float32, String, Text, JsonObject, JsonList, Time };

/// A declared default: none, a boolean or an integer. Never free SQL text.
using DefaultValue = std::variant<std::monostate, bool, std::int64_t>;

inline constexpr DefaultValue kNoDefault{};
inline constexpr DefaultValue kDefaultTrue{true};
inline constexpr DefaultValue kDefaultFalse{false};
inline constexpr DefaultValue kDefaultZero{std::int64_t{0}};

inline constexpr int kDefaultIndexPriority = 10;

/// One column's place in an index. An empty name stands for the index named after the column alone.
struct IndexMembership {
    std::string_view name;
    int priority = kDefaultIndexPriority;
    bool unique = false;
};

constexpr IndexMembership inIndex(std::string_view name = {}, int priority = kDefaultIndexPriority) {
    return {name, priority, false};
}
constexpr IndexMembership inUniqueIndex(std::string_view name) { return {name, kDefaultIndexPriority, true}; }

/// The index memberships of one column, in declaration order.
class Memberships {
public:
    static constexpr std::size_t kCapacity = 3;

    constexpr Memberships() = default;
    constexpr Memberships(std::initializer_list<IndexMembership> list) {
        for (const auto& m : list) items_[count_++] = m;
    }
    constexpr std::span<const IndexMembership> view() const { return {items_.data(), count_}; }

private:
    std::array<IndexMembership, kCapacity> items_{};
    std::size_t count_ = 0;
};

/// One field of a model record, giving one column.
struct ColumnDef {
    std::string_view field;
    LogicalType type = LogicalType::Int64;
    int size = 0;  // strings only
    bool notNull = false;
    DefaultValue defaultValue{};
    bool primaryKey = false;
    bool autoIncrement = false;
    bool optional = false;  // the field may be absent, and is written as NULL then
    Memberships indexes{};
};

enum class RelationKind { ManyToOne, OneToOne, OneToMany };

class TableModel;

/// A link from one model record to another. Many-to-one: the declaring record holds the foreign key;
/// one-to-one and one-to-many: the target record holds it.
struct Relation {
    std::string_view field;
    RelationKind kind = RelationKind::ManyToOne;
    const TableModel* target = nullptr;
    std::string_view foreignKey;  // field holding the reference
    std::string_view references;  // field of the referenced key
    std::string_view onUpdate;
    std::string_view onDelete;
};

/// One table: its name, its columns in declaration order (embedded fields in place) and its links.
class TableModel {
public:
    constexpr TableModel(std::string_view tableName, std::span<const ColumnDef> columns,
                         std::span<const Relation> relations = {})
        : tableName_(tableName), columns_(columns), relations_(relations) {}

    constexpr std::string_view TableName() const { return tableName_; }
    constexpr std::span<const ColumnDef> columns() const { return columns_; }
    constexpr std::span<const Relation> relations() const { return relations_; }

private:
    std::string_view tableName_;
    std::span<const ColumnDef> columns_;
    std::span<const Relation> relations_;
};

/// Column arrays joined in order: how a record embeds the fields of another at its place.
template <std::size_t... N>
constexpr std::array<ColumnDef, (N + ...)> concat(const std::array<ColumnDef, N>&... parts) {
    std::array<ColumnDef, (N + ...)> out{};
    std::size_t i = 0;
    auto append = [&](const auto& part) {
        for (const auto& column : part) out[i++] = column;
    };
    (append(parts), ...);
    return out;
}

}  // namespace schema
