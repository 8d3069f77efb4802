/*
 * Turns JSON text into the program's own value type in two steps: the nlohmann parser builds its
 * document, then convert() copies that tree recursively. A failure at any depth is handed up
 * unchanged and drops what was built so far. Exceptions from the library end in decodeJson(),
 * which returns them as errors.
 */
#include "util/json_decode.hpp"

#include <nlohmann/json.hpp>

#include "util/messages.hpp"

namespace util {
namespace {

using Json = nlohmann::json;

// Depth is bounded so that converting (and later destroying) the value cannot exhaust the stack.
Result<JsonValue> convert(const Json& in, int depth) {
    // The outermost value is depth 1, and scalars take a level of their own too.
    if (depth > kMaxJsonDepth) return fail(messages::jsonTooDeep(kMaxJsonDepth));
    switch (in.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return JsonValue{nullptr};
    case Json::value_t::boolean: return JsonValue{in.get<bool>()};
    case Json::value_t::number_integer: return JsonValue{static_cast<double>(in.get<std::int64_t>())};
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Json::value_t::number_unsigned: return JsonValue{static_cast<double>(in.get<std::uint64_t>())};
    case Json::value_t::number_float: return JsonValue{in.get<double>()};
    case Json::value_t::string: return JsonValue{in.get<std::string>()};
    case Json::value_t::array: {
        JsonList list;
        list.reserve(in.size());
        for (const auto& item : in) {
            auto v = convert(item, depth + 1);
            if (!v) return v;
            list.push_back(std::move(*v));
        }
        return JsonValue{std::move(list)};
    }
    case Json::value_t::object: {
        JsonMap map;
        for (const auto& [key, item] : in.items()) {
            auto v = convert(item, depth + 1);
            if (!v) return v;
            // The parsed object holds each key once, so emplace finds no earlier entry to keep.
            map.emplace(key, std::move(*v));
        }
        return JsonValue{std::move(map)};
    }
    case Json::value_t::binary: break;
    }
    return fail(messages::jsonWrongShape("binary data", "a JSON value"));
}

}  // namespace

Result<JsonValue> decodeJson(std::string_view text) {
    try {
        return convert(Json::parse(text), 1);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

std::string_view jsonShapeName(const JsonValue& value) {
    // The numbers follow the order of the alternatives in JsonValue's variant, so a reordering
    // there must be repeated here.
    switch (value.index()) {
    case 0: return "null";
    case 1: return "boolean";
    case 2: return "number";
    case 3: return "string";
    case 4: return "array";
    default: return "object";
    }
}

}  // namespace util
