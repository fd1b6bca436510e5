/*
 * Checks conversion of a 20-byte info hash to 40 lowercase hex digits and back. Whole-text parsing
 * must reject any wrong length or character and leave the output untouched. Pair-wise parsing
 * fills bytes up to the first bad pair and returns how many it read.
 */
#include "InfoHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {
// Byte i is i * 17 + 3, giving 3, 20, 37 and so on, so a swapped or misplaced byte shows in a
// round trip.
InfoHash counting() {
    InfoHash hash;
    for (size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<uint8_t>(i * 17 + 3);
    return hash;
}
} // namespace

TEST(InfoHash, HexTextIsFortyLowerCaseDigitsFirstByteFirst) {
    InfoHash hash{};
    hash[0] = 0xAB;
    hash[19] = 0x0F;
    EXPECT_EQ(fn_sHashToHex(hash), "ab" + std::string(36, '0') + "0f");
    // The overload taking a raw pointer must give the same text from the same twenty bytes.
    EXPECT_EQ(fn_sHashToHex(hash.data()), fn_sHashToHex(hash));
}

TEST(InfoHash, HexTextReadsBackInEitherCase) {
    const InfoHash hash = counting();
    std::string text = fn_sHashToHex(hash);
    InfoHash back{};
    ASSERT_TRUE(fn_bHexToHash(text, back));
    EXPECT_EQ(back, hash);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    back = {};
    ASSERT_TRUE(fn_bHexToHash(text, back));
    EXPECT_EQ(back, hash);
}

TEST(InfoHash, BadHexTextLeavesTheOutputUnchanged) {
    const std::string good = fn_sHashToHex(counting());
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"39 digits", good.substr(1)},
        {"41 digits", good + "0"},
        {"a non-hex letter", "g" + good.substr(1)},
        {"a blank", good.substr(0, 20) + " " + good.substr(21)},
        {"a sign", "-" + good.substr(1)},
    };
    // Filled with 0x5A so that any partial write by a failed parse shows.
    InfoHash before;
    before.fill(0x5A);
    for (const auto& c : cases) {
        InfoHash out = before;
        EXPECT_FALSE(fn_bHexToHash(c.text, out)) << c.what;
        EXPECT_EQ(out, before) << c.what;
    }
}

TEST(InfoHash, InfoHashOfCopiesTwentyBytes) {
    uint8_t bytes[21];
    for (int i = 0; i < 21; ++i)
        bytes[i] = static_cast<uint8_t>(200 + i);
    // Only the first twenty of the twenty-one bytes are taken; the comparison stops at hash.end().
    const InfoHash hash = fn_cInfoHashOf(bytes);
    EXPECT_TRUE(std::equal(hash.begin(), hash.end(), bytes));
}

TEST(InfoHash, PairsAreReadUpToTheFirstBadOne) {
    struct Case {
        const char* sText;
        size_t nRead;
        const char* sHash;
    };
    const Case cases[] = {
        {"00FFaa0102030405060708090a0b0c0d0e0f1011", 20,
         "00ffaa0102030405060708090a0b0c0d0e0f1011"},
        {"00FFaa0102030405060708090a0b0c0d0e0f1011ff", 20,
         "00ffaa0102030405060708090a0b0c0d0e0f1011"},
        {"00ffzz0102030405060708090a0b0c0d0e0f1011", 2, "00ff000000000000000000000000000000000000"},
        {"00ffa", 2, "00ff000000000000000000000000000000000000"},
        {"x0", 0, "0000000000000000000000000000000000000000"},
        {"", 0, "0000000000000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        uint8_t hash[20];
        // Prefilled with 0xEE, while the expected text shows zeros after the last pair read, so
        // the bytes not read must be cleared. "00ffa" reads two pairs and leaves the odd digit.
        std::fill(std::begin(hash), std::end(hash), 0xEE);
        EXPECT_EQ(fn_nHexPairsToHash(c.sText, hash), c.nRead) << c.sText;
        EXPECT_EQ(fn_sHashToHex(hash), c.sHash) << c.sText;
    }
}
