#include "schema/json_fields.hpp"

#include "schema/json_decode.hpp"
#include "schema/json_encode.hpp"
#include "schema/messages.hpp"

namespace schema {
namespace {

constexpr std::string_view kMapShape = "a map";
constexpr std::string_view kListShape = "a list of strings";
constexpr std::string_view kStringShape = "a string";

db::Result<db::Value> encodeColumn(const JsonValue& value) {
    auto text = encodeJson(value);
    if (!text) return std::unexpected(std::move(text.error()));
    return db::Value{db::Bytes{std::move(*text)}};
}

db::Error wrongShape(const JsonValue& found, std::string_view target) {
    return db::makeError(messages::jsonWrongShape(jsonShapeName(found), target));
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
    auto decoded = decodeJson(bytes->data);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    if (std::holds_alternative<std::nullptr_t>(*decoded)) {
        target.reset();
        return {};
    }
    auto filled = fill(*decoded);
    if (!filled) return std::unexpected(std::move(filled.error()));
    target = std::move(*filled);
    return {};
}

}  // namespace

db::Result<db::Value> JSONBField::Value() const {
    if (!map) return db::Value{};
    return encodeColumn(JsonValue{*map});
}

db::Result<void> JSONBField::Scan(const db::Value& column) {
    return scanColumn(column, map, [](JsonValue& v) -> db::Result<JsonMap> {
        if (auto* m = std::get_if<JsonMap>(&v)) return std::move(*m);
        return std::unexpected(wrongShape(v, kMapShape));
    });
}

db::Result<db::Value> PostgresArray::Value() const {
    if (!items) return db::Value{};
    JsonList list(items->begin(), items->end());
    return encodeColumn(JsonValue{std::move(list)});
}

db::Result<void> PostgresArray::Scan(const db::Value& column) {
    return scanColumn(column, items, [](JsonValue& v) -> db::Result<std::vector<std::string>> {
        auto* list = std::get_if<JsonList>(&v);
        if (!list) return std::unexpected(wrongShape(v, kListShape));
        std::vector<std::string> out;
        out.reserve(list->size());
        for (auto& item : *list) {
            auto* s = std::get_if<std::string>(&item);
            if (!s) return std::unexpected(wrongShape(item, kStringShape));
            out.push_back(std::move(*s));
        }
        return out;
    });
}

}  // namespace schema
