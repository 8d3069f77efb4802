#pragma once

#include <random>
#include <string>
#include <string_view>

namespace fuzz {

/// `seed` with one to six random edits: a byte removed, a byte of `alphabet` inserted, or a byte
/// replaced by any value.
inline std::string mutated(std::string seed, std::mt19937& rng, std::string_view alphabet) {
    const int edits = 1 + static_cast<int>(rng() % 6);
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

}  // namespace fuzz
