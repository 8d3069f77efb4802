#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "util/ascii.hpp"

namespace util {

/// One word a setting accepts, with what it stands for. One table of them serves both the check of a
/// value and the message that lists the accepted words.
template <class T>
struct Choice {
    std::string_view word;
    T value;
};

enum class Letters { Exact, AnyCase };

/// What `text` stands for; null when it is none of the words.
template <class T, std::size_t N>
const T* choose(const Choice<T> (&choices)[N], std::string_view text, Letters letters) {
    auto fold = [&](std::string_view s) { return letters == Letters::AnyCase ? asciiLower(s) : std::string(s); };
    const std::string wanted = fold(text);
    for (const Choice<T>& c : choices) {
        if (fold(c.word) == wanted) return &c.value;
    }
    return nullptr;
}

/// The words in order with `separator` between them: "DELETE TRUNCATE WAL".
std::string joinWords(std::span<const std::string_view> words, std::string_view separator);

template <class T, std::size_t N>
std::string listWords(const Choice<T> (&choices)[N], std::string_view separator) {
    std::string_view words[N];
    for (std::size_t i = 0; i < N; ++i) words[i] = choices[i].word;
    return joinWords(words, separator);
}

}  // namespace util
