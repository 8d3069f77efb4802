/*
 * Checks the project's SHA-1 in two ways: the hex form against published test vectors, and the raw
 * digest against OpenSSL's for a run of lengths.
 */
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <string>

#include "util/sha1.hpp"

namespace {

TEST(Sha1, GivesTheStandardsTestVectors) {
    struct Case {
        std::string in, hex;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        // The last input is a million characters long, so the trace shows just its start.
        SCOPED_TRACE(c.in.substr(0, 60));
        EXPECT_EQ(util::sha1Hex(c.in), c.hex);
    }
}

/// Every length around the block and padding boundaries agrees with libcrypto.
TEST(Sha1, AgreesWithLibcryptoAtEveryLengthUpToThreeBlocks) {
    // SHA-1 works on 64-byte blocks and pads with at least 9 bytes, so a 55-byte text still fits
    // one block and a 56-byte text needs two. Going up to 192 crosses that boundary three times.
    for (std::size_t length = 0; length <= 192; ++length) {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(i * 7 + length);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr);
        const auto ours = util::sha1(text);
        // Fatal, because std::equal below reads as many bytes of digest as ours holds.
        ASSERT_EQ(size, ours.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), digest)) << "length " << length;
    }
}

}  // namespace
