/*
 * Tests the bencode decoder and node: fn_pDecodeBencode turns bytes into a node tree, or into
 * nullptr with a one-line reason printed to stdout, which failureLine captures. The cases pin the
 * number bases and length limits accepted, the depth and node-count bounds, and what accessors
 * return on the wrong type. Encoding a decoded tree writes canonical numbers but keeps the stored
 * key order, and the info hash is the SHA-1 of that encoding.
 */
#include "BencodeDecoder.h"
#include "CBencodeNode.h"
#include "CByteBuffer.h"
#include "TorrentTestSupport.h"

#include <gtest/gtest.h>

namespace {
// Passes the whole byte range, so embedded zero bytes reach the decoder.
std::unique_ptr<CBencodeNode> decode(const std::string& text) {
    return fn_pDecodeBencode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Decodes text that must fail and returns the line the decoder printed.
std::string failureLine(const std::string& text) {
    // Capture must begin before decoding for the printed line to be caught.
    testing::internal::CaptureStdout();
    std::unique_ptr<CBencodeNode> root = decode(text);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(root, nullptr) << text;
    return printed;
}

// Copies the encoded buffer into a string so it can be compared directly.
std::string encode(const CBencodeNode& node) {
    CByteBuffer buffer;
    node.fn_vEncode(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.fn_pData()), buffer.fn_nLength());
}
} // namespace

// Numbers follow C-style bases: 0x is hexadecimal and a leading 0 is octal, so "010" is 8 and
// "0x1F" is 31; INT64_MIN reads without overflow.
TEST(BencodeDecode, IntegersDetectTheirBase) {
    const struct {
        std::string text;
        int64_t value;
    } cases[] = {
        {"i42e", 42},
        {"i-7e", -7},
        {"i0x1Fe", 31},
        {"i010e", 8},
        {"i0e", 0},
        {"i-9223372036854775808e", INT64_MIN},
        // 39 characters between i and e: the longest number text.
        {"i" + std::string(38, '0') + "7e", 7},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CBencodeNode> root = decode(c.text);
        ASSERT_TRUE(CBencodeNode::fn_bIsType(root.get(), CBencodeNode::INTEGER)) << c.text;
        EXPECT_EQ(root->fn_nGetInteger(), c.value) << c.text;
    }
}

// Each fails with the general line: no digits, no closing e, letters, a lone minus, a 40-character
// number text, an unknown first byte, or empty input.
TEST(BencodeDecode, BadIntegersFailWithTheDecodeLine) {
    const std::string cases[] = {
        "ie", "i", "i12", "iabce", "i-e", "i" + std::string(39, '0') + "7e", "x", "",
    };
    for (const std::string& text : cases)
        EXPECT_EQ(failureLine(text), "Decode exception!\n") << text;
}

// Lengths use the same base rules, and a length text of up to 31 characters is accepted.
TEST(BencodeDecode, StringsAndTheirLengths) {
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"4:spam", "spam"},
        {"010:abcdefgh", "abcdefgh"}, // octal length 8
        {"0x3:abc", "abc"},
        {"0:", ""},
        {std::string(30, '0') + "4:spam", "spam"}, // 31-character length text
        {"4:spamXYZ", "spam"},                     // bytes after the value are ignored
    };
    for (const auto& c : cases) {
        std::unique_ptr<CBencodeNode> root = decode(c.text);
        ASSERT_TRUE(CBencodeNode::fn_bIsType(root.get(), CBencodeNode::STRING)) << c.text;
        EXPECT_EQ(root->fn_rGetBytes(), c.bytes) << c.text;
    }
}

// Length faults print a separate line: past the input, no colon, a 32-character length text, a
// negative or saturated key length, or a key cut short.
TEST(BencodeDecode, BadLengthsFailWithTheLengthLine) {
    const std::string cases[] = {
        "5:spam",                        // beyond the input
        "4spam",                         // no colon
        std::string(31, '0') + "4:spam", // 32-character length text
        "d-1:ae",                        // negative key length
        "d99999999999999999999:ae",      // saturated, beyond the input
        "d3:fo",                         // key cut short
    };
    for (const std::string& text : cases)
        EXPECT_EQ(failureLine(text), "DecodeLen exception!\n") << text;
}

TEST(BencodeDecode, ListsAndDictionaries) {
    std::unique_ptr<CBencodeNode> empty = decode("le");
    ASSERT_TRUE(CBencodeNode::fn_bIsType(empty.get(), CBencodeNode::LIST));
    EXPECT_EQ(empty->fn_nGetCount(), 0);
    empty = decode("de");
    ASSERT_TRUE(CBencodeNode::fn_bIsType(empty.get(), CBencodeNode::DICTIONARY));
    EXPECT_EQ(empty->fn_nGetCount(), 0);
    // Unclosed containers, and a key with no value, print the general line, not the length one.
    for (const std::string text : {"l", "d", "li1e", "d1:a", "d1:ai1e"})
        EXPECT_EQ(failureLine(text), "Decode exception!\n") << text;

    // Only the first value is decoded; the bytes after it are ignored.
    std::unique_ptr<CBencodeNode> first = decode("i1ei2e");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->fn_nGetInteger(), 1);

    std::unique_ptr<CBencodeNode> mixed = decode("l4:spami3ed1:xleee");
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->fn_nGetCount(), 3);
    EXPECT_EQ(mixed->fn_pGetChild(0)->fn_sGetString(), "spam");
    EXPECT_EQ(mixed->fn_pGetChild(1)->fn_nGetInteger(), 3);
    EXPECT_TRUE(
        CBencodeNode::fn_bIsType(mixed->fn_pGetChild(2)->fn_pFind("x"), CBencodeNode::LIST));
}

// Both "foo" entries are kept in order and fn_pFind returns the first; keys must match whole, so
// "fo" finds nothing.
TEST(BencodeDecode, DuplicateKeysAreKeptAndTheFirstIsFound) {
    std::unique_ptr<CBencodeNode> root = decode("d3:foo3:bar3:foo3:baze");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->fn_nGetCount(), 2);
    EXPECT_EQ(root->fn_pFind("foo")->fn_sGetString(), "bar");
    EXPECT_EQ(root->fn_pGetChild(1)->fn_sGetString(), "baz");
    EXPECT_EQ(root->fn_pFind("fo"), nullptr);
}

// Exactly BENCODE_MAX_DEPTH nested lists decode, while far deeper input fails with the general
// line.
TEST(BencodeDecode, NestingIsBounded) {
    std::string deepest = std::string(BENCODE_MAX_DEPTH, 'l') + std::string(BENCODE_MAX_DEPTH, 'e');
    EXPECT_TRUE(decode(deepest));
    std::string tooDeep = std::string(100000, 'l') + std::string(100000, 'e');
    EXPECT_EQ(failureLine(tooDeep), "Decode exception!\n");
}

// The list counts as a node: BENCODE_MAX_NODES strings inside it fail, and one fewer decodes.
TEST(BencodeDecode, NodeCountIsBounded) {
    std::string many = "l";
    for (size_t i = 0; i < BENCODE_MAX_NODES; ++i)
        many += "0:";
    EXPECT_EQ(failureLine(many + "e"), "Decode exception!\n");
    many.resize(many.size() - 2);
    EXPECT_TRUE(decode(many + "e"));
}

// fn_rGetBytes keeps all 5 bytes, fn_sGetString stops at the zero byte, and encoding writes every
// byte back.
TEST(BencodeNode, ZeroBytesStayInTheStringButEndItsText) {
    const std::string text("5:ab\0cd", 7);
    std::unique_ptr<CBencodeNode> root = decode(text);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->fn_rGetBytes().size(), 5u);
    EXPECT_EQ(root->fn_sGetString(), "ab");
    EXPECT_EQ(encode(*root), text);

    std::unique_ptr<CBencodeNode> keyed = decode(std::string("d3:a\0bi1ee", 10));
    ASSERT_TRUE(keyed);
    // The key is compared as text up to its zero byte, so "a" finds the key "a\0b".
    EXPECT_NE(keyed->fn_pFind("a"), nullptr); // the key text ends at the zero byte
    EXPECT_EQ(encode(*keyed), std::string("d3:a\0bi1ee", 10));
}

TEST(BencodeNode, AccessorsOfTheWrongTypeGiveEmptyResults) {
    // The root is a dictionary: s holds the integer 5, e holds "#ERROR#", and t holds "ok".
    std::unique_ptr<CBencodeNode> root = decode("d1:si5e1:e7:#ERROR#1:t2:oke");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->fn_nGetInteger(), 0);
    EXPECT_EQ(root->fn_sGetString(), "");
    // With 3 entries only indexes 0 to 2 are valid; -1 and 3 give nullptr.
    EXPECT_EQ(root->fn_pGetChild(-1), nullptr);
    EXPECT_EQ(root->fn_pGetChild(3), nullptr);
    EXPECT_EQ(root->fn_sGetKey(1), "e");
    EXPECT_EQ(root->fn_sGetKeyText("s"), ""); // an integer
    EXPECT_EQ(root->fn_sGetKeyText("e"), ""); // "#ERROR#"
    EXPECT_EQ(root->fn_sGetKeyText("missing"), "");
    EXPECT_EQ(root->fn_sGetKeyText("t"), "ok");
    const CBencodeNode* integer = root->fn_pFind("s");
    EXPECT_EQ(integer->fn_nGetCount(), 0);
    EXPECT_EQ(integer->fn_pFind("s"), nullptr);
    EXPECT_EQ(integer->fn_pGetChild(0), nullptr);
    // A null node has no type, not even NONE.
    EXPECT_FALSE(CBencodeNode::fn_bIsType(nullptr, CBencodeNode::NONE));
}

// The first fn_pAddChild fixes the type: with a key the node becomes a dictionary, with a null key
// a list, whose later keys are ignored; a scalar refuses children, and an untyped node encodes to
// nothing.
TEST(BencodeNode, AddChildTurnsAFreshNodeIntoAListOrADictionary) {
    CBencodeNode keyed;
    keyed.fn_pAddChild("k")->fn_vSetInteger(1);
    EXPECT_EQ(keyed.fn_nGetType(), CBencodeNode::DICTIONARY);
    CBencodeNode unkeyed;
    unkeyed.fn_pAddChild(nullptr, 0)->fn_vSetString("x");
    unkeyed.fn_pAddChild("ignored")->fn_vSetInteger(2);
    EXPECT_EQ(unkeyed.fn_nGetType(), CBencodeNode::LIST);
    EXPECT_EQ(encode(unkeyed), "l1:xi2ee");
    CBencodeNode scalar;
    scalar.fn_vSetInteger(3);
    EXPECT_EQ(scalar.fn_pAddChild("k"), nullptr);
    EXPECT_EQ(encode(CBencodeNode()), "");
}

// Encoding keeps stored order ("b" stays before "a") and writes numbers and lengths in decimal.
TEST(BencodeEncode, KeepsStoredOrderAndCanonicalNumbers) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"d1:bi1e1:ai2ee", "d1:bi1e1:ai2ee"},
        {"i010e", "i8e"},
        {"i0x1Fe", "i31e"},
        {"010:abcdefgh", "8:abcdefgh"},
        {"ld0:lee4:spami-3ee", "ld0:lee4:spami-3ee"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CBencodeNode> root = decode(c.in);
        ASSERT_TRUE(root) << c.in;
        EXPECT_EQ(encode(*root), c.out) << c.in;
    }
}

TEST(BencodeEncode, InfoHashIsTheSha1OfTheReEncoding) {
    const struct {
        std::string in;
        std::string canonical;
    } cases[] = {
        {"d4:name4:spam6:lengthi010ee", "d4:name4:spam6:lengthi8ee"},
        {"d1:bi1e1:ai2ee", "d1:bi1e1:ai2ee"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<CBencodeNode> root = decode(c.in);
        ASSERT_TRUE(root);
        uint8_t hash[20];
        // The 20-byte hash is checked against an independent SHA-1 of the canonical text, so
        // "i010e" is hashed as "i8e", not as the raw input.
        root->fn_vComputeInfoHash(hash);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(hash), 20), fn_sSha1(c.canonical)) << c.in;
    }
}
