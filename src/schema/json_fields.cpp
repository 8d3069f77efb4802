/*
 * Moves optional maps and string lists in and out of database columns as JSON text. Value encodes
 * the member, while Scan goes through scanColumn, which handles NULL and decoding and leaves the
 * shape check to a callback.
 */
#include "schema/json_fields.hpp"

#include "util/json_decode.hpp"
#include "util/json_encode.hpp"
#include "util/messages.hpp"

namespace schema {
namespace {

constexpr std::string_view kMapShape = "a map";
constexpr std::string_view kListShape = "a list of strings";
constexpr std::string_view kStringShape = "a string";

// The text is wrapped as Bytes, the one kind of value that scanColumn decodes.
db::Result<db::Value> encodeColumn(const util::JsonValue& value) {
    auto text = util::encodeJson(value);
    if (!text) return std::unexpected(std::move(text.error()));
    return db::Value{db::Bytes{std::move(*text)}};
}

db::Error wrongShape(const util::JsonValue& found, std::string_view target) {
    return db::makeError(util::messages::jsonWrongShape(util::jsonShapeName(found), target));
}

// Decodes the bytes of a column and hands the value to `fill`; NULL clears the target, other kinds
// of value leave it alone.
template <class Target, class Fill>
db::Result<void> scanColumn(const db::Value& column, std::optional<Target>& target, Fill fill) {
    if (std::holds_alternative<std::monostate>(column)) {
        target.reset();
        return {};
    }
    const auto* bytes = std::get_if<db::Bytes>(&column);
    if (!bytes) return {};
    auto decoded = util::decodeJson(bytes->data);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    // The JSON text null has the same effect as a NULL column: the target becomes absent, not
    // empty.
    if (std::holds_alternative<std::nullptr_t>(*decoded)) {
        target.reset();
        return {};
    }
    // The result is built apart and assigned only on success, so a shape error halfway through a
    // list leaves the old content in place.
    auto filled = fill(*decoded);
    if (!filled) return std::unexpected(std::move(filled.error()));
    target = std::move(*filled);
    return {};
}

}  // namespace

db::Result<db::Value> JSONBField::Value() const {
    if (!map) return db::Value{};
    return encodeColumn(util::JsonValue{*map});
}

db::Result<void> JSONBField::Scan(const db::Value& column) {
    return scanColumn(column, map, [](util::JsonValue& v) -> db::Result<util::JsonMap> {
        if (auto* m = std::get_if<util::JsonMap>(&v)) return std::move(*m);
        return std::unexpected(wrongShape(v, kMapShape));
    });
}

db::Result<db::Value> PostgresArray::Value() const {
    // Absent and empty stay distinct: no list gives NULL, while an empty list is encoded as an
    // empty JSON array.
    if (!items) return db::Value{};
    util::JsonList list(items->begin(), items->end());
    return encodeColumn(util::JsonValue{std::move(list)});
}

db::Result<void> PostgresArray::Scan(const db::Value& column) {
    return scanColumn(column, items, [](util::JsonValue& v) -> db::Result<std::vector<std::string>> {
        auto* list = std::get_if<util::JsonList>(&v);
        if (!list) return std::unexpected(wrongShape(v, kListShape));
        std::vector<std::string> out;
        out.reserve(list->size());
        // One wrong element fails the whole scan: for ["a", 1] the error describes the 1, not the
        // list.
        for (auto& item : *list) {
            auto* s = std::get_if<std::string>(&item);
            if (!s) return std::unexpected(wrongShape(item, kStringShape));
            out.push_back(std::move(*s));
        }
        return out;
    });
}

}  // namespace schema
