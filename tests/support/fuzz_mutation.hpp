/*
 * Derives fuzz inputs from known samples by small random edits. `mutated` edits one string with a
 * generator that the caller owns, while Mutator picks a sample from a corpus and applies one to
 * five edits with a generator of its own. That generator starts from a fixed seed, so a failing
 * input comes back at the same call of next() when the build, corpus and tokens are unchanged.
 */
#pragma once

#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

/// `seed` with one to six random edits: a byte removed, a byte of `alphabet` inserted, or a byte
/// replaced by any value.
inline std::string mutated(std::string seed, std::mt19937& rng, std::string_view alphabet) {
    const int edits = 1 + static_cast<int>(rng() % 6);
    // An edit may erase the last byte, and a position modulo a size of 0 would be undefined, so
    // the loop then ends early.
    for (int e = 0; e < edits && !seed.empty(); ++e) {
        const std::size_t pos = rng() % seed.size();
        switch (rng() % 3) {
        case 0: seed.erase(pos, 1); break;
        case 1: seed.insert(pos, 1, alphabet[rng() % alphabet.size()]); break;
        default: seed[pos] = static_cast<char>(rng() % 256); break;
        }
    }
    return seed;
}

/// Deterministic mutations of a corpus: inserts, deletes, replacements, tokens, splices.
class Mutator {
public:
    Mutator(const std::vector<std::string>& corpus, std::span<const std::string_view> tokens)
        : corpus_(corpus), tokens_(tokens) {}

private:
    // Gives 0 to n - 1; n must not be 0, so the corpus and the tokens each need at least one
    // entry.
    int below(std::size_t n) { return static_cast<int>(rng_() % n); }
    template <class C>
    const auto& pick(const C& c) {
        return c[static_cast<std::size_t>(below(std::size(c)))];
    }
    // The end counts as a position, so inserts can append. Edits of an existing byte wrap it: with
    // 5 bytes, position 5 becomes 0.
    std::size_t position(const std::string& s) { return static_cast<std::size_t>(below(s.size() + 1)); }

    void edit(std::string& s) {
        switch (below(7)) {
        case 0: s.insert(position(s), 1, static_cast<char>(below(256))); break;
        case 1:
            if (!s.empty()) s.erase(position(s) % s.size(), 1 + static_cast<std::size_t>(below(3)));
            break;
        case 2:
            if (!s.empty()) s[position(s) % s.size()] = static_cast<char>(below(256));
            break;
        case 3: {
            // An empty token stands for a NUL byte.
            const std::string_view token = pick(tokens_);
            s.insert(position(s), token.empty() ? std::string_view("\0", 1) : token);
            break;
        }
        case 4: {
            const std::size_t from = position(s);
            // Copies 0 to 11 bytes to another place; substr() clips the count at the end of the
            // string.
            s.insert(position(s), s.substr(from, static_cast<std::size_t>(below(12))));
            break;
        }
        case 5: s.resize(position(s)); break;
        case 6: {
            const std::string& other = pick(corpus_);
            s = s.substr(0, position(s)) + other.substr(static_cast<std::size_t>(below(other.size() + 1)));
            break;
        }
        }
    }

public:
    std::string next() {
        std::string s = pick(corpus_);
        const int edits = 1 + below(5);
        for (int i = 0; i < edits; ++i) edit(s);
        return s;
    }

private:
    // Only a reference is kept, so the corpus must outlive the Mutator, as must the tokens behind
    // the span.
    const std::vector<std::string>& corpus_;
    std::span<const std::string_view> tokens_;
    std::mt19937_64 rng_{20260103};
};

}  // namespace fuzz
