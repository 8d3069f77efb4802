/*
 * Joins words, putting the separator only between neighbours; an empty list gives empty text.
 */
#include "util/choice.hpp"

namespace util {

std::string joinWords(std::span<const std::string_view> words, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += separator;
        out += words[i];
    }
    return out;
}

}  // namespace util
