/*
 * Decodes bencode by recursive descent over a raw byte range. CDecoder keeps a cursor and a count
 * of bytes left. fn_bDecode dispatches on the lead byte, and lists and dictionaries recurse with
 * depth plus one. Depth and the node total are bounded by the header's limits, and number texts by
 * fixed maxima. The first failure records its message and unwinds; the caller then drops the
 * partial tree.
 */
#include "BencodeDecoder.h"

#include "CByteBuffer.h"
#include "Diagnostics.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
const char* const DECODE_FAILURE = "Decode exception!";
const char* const LENGTH_FAILURE = "DecodeLen exception!";

// Number texts: an integer holds 1 to 39 characters, a length 1 to 31.
constexpr size_t INTEGER_TEXT_MAX = 39;
constexpr size_t LENGTH_TEXT_MAX = 31;

class CDecoder {
public:
    CDecoder(const uint8_t* data, size_t n) : m_pAt(data), m_nRemaining(n) {}

    bool fn_bDecode(CBencodeNode& node, int depth);
    const char* fn_sFailure() const { return m_sFailure; }

private:
    bool fn_bFail(const char* text) {
        m_sFailure = text;
        return false;
    }
    void fn_vSkip(size_t n) {
        m_pAt += n;
        m_nRemaining -= n;
    }
    // Base-detecting conversion of text[0..n): sign allowed, 0x hexadecimal, 0 octal.
    static bool fn_bConvert(const uint8_t* text, size_t n, int64_t& value);
    bool fn_bReadLength(size_t& length);
    bool fn_bDecodeInteger(CBencodeNode& node);
    bool fn_bDecodeString(CBencodeNode& node);
    bool fn_bDecodeChildren(CBencodeNode& node, bool keyed, int depth);

    const uint8_t* m_pAt;
    size_t m_nRemaining;
    // The root counts as 1, and each list element or dictionary entry adds one across the whole
    // tree, not per container.
    size_t m_nNodes = 1;
    const char* m_sFailure = DECODE_FAILURE;
};

// Both callers keep n at or below INTEGER_TEXT_MAX, so the copy fits. The added terminator gives
// strtoll a bounded string.
bool CDecoder::fn_bConvert(const uint8_t* text, size_t n, int64_t& value) {
    char copy[INTEGER_TEXT_MAX + 1];
    std::memcpy(copy, text, n);
    copy[n] = '\0';
    char* end = nullptr;
    errno = 0;
    long long converted = std::strtoll(copy, &end, 0);
    if (end == copy)
        return false;
    value = converted;
    return true;
}

bool CDecoder::fn_bReadLength(size_t& length) {
    // The colon is looked for within the first 32 bytes, starting at index 1. For example,
    // "4:spam" finds colon = 1 and converts "4".
    size_t limit = m_nRemaining < LENGTH_TEXT_MAX + 1 ? m_nRemaining : LENGTH_TEXT_MAX + 1;
    size_t colon = 1;
    while (colon < limit && m_pAt[colon] != ':')
        ++colon;
    if (colon >= limit)
        return fn_bFail(LENGTH_FAILURE);
    int64_t value = 0;
    if (!fn_bConvert(m_pAt, colon, value))
        return fn_bFail(LENGTH_FAILURE);
    // The colon is skipped first, so the check below compares against the bytes after it. "5:abc"
    // leaves 3, and 5 > 3 fails.
    fn_vSkip(colon + 1);
    // Compared unsigned, so a negative length fails as well.
    if (static_cast<uint64_t>(value) > m_nRemaining)
        return fn_bFail(LENGTH_FAILURE);
    length = static_cast<size_t>(value);
    return true;
}

bool CDecoder::fn_bDecodeInteger(CBencodeNode& node) {
    // Skips the 'i', then looks for 'e' from index 1: "i42e" converts "42", and "ie" fails.
    fn_vSkip(1);
    size_t limit = m_nRemaining < INTEGER_TEXT_MAX + 1 ? m_nRemaining : INTEGER_TEXT_MAX + 1;
    size_t end = 1;
    while (end < limit && m_pAt[end] != 'e')
        ++end;
    if (end >= limit)
        return fn_bFail(DECODE_FAILURE);
    int64_t value = 0;
    if (!fn_bConvert(m_pAt, end, value))
        return fn_bFail(DECODE_FAILURE);
    node.fn_vSetInteger(value);
    fn_vSkip(end + 1);
    return true;
}

bool CDecoder::fn_bDecodeString(CBencodeNode& node) {
    size_t length = 0;
    if (!fn_bReadLength(length))
        return false;
    node.fn_vSetString(m_pAt, length);
    fn_vSkip(length);
    return true;
}

bool CDecoder::fn_bDecodeChildren(CBencodeNode& node, bool keyed, int depth) {
    fn_vSkip(1);
    node.fn_vSetContainer(keyed ? CBencodeNode::DICTIONARY : CBencodeNode::LIST);
    for (;;) {
        // Running out of bytes before the closing 'e' fails, so "l1:a" is rejected.
        if (m_nRemaining == 0)
            return fn_bFail(DECODE_FAILURE);
        if (*m_pAt == 'e') {
            fn_vSkip(1);
            return true;
        }
        if (++m_nNodes > BENCODE_MAX_NODES)
            return fn_bFail(DECODE_FAILURE);
        CBencodeNode* child;
        if (keyed) {
            size_t keyLength = 0;
            if (!fn_bReadLength(keyLength))
                return false;
            // The key is copied into the node as given, zero length included, and the cursor then
            // moves past its bytes.
            child = node.fn_pAddChild(reinterpret_cast<const char*>(m_pAt), keyLength);
            fn_vSkip(keyLength);
        } else {
            child = node.fn_pAddChild();
        }
        if (!fn_bDecode(*child, depth + 1))
            return false;
    }
}

bool CDecoder::fn_bDecode(CBencodeNode& node, int depth) {
    // The root is at depth 0, so nesting deeper than BENCODE_MAX_DEPTH fails before the recursion
    // goes further.
    if (m_nRemaining == 0 || depth > BENCODE_MAX_DEPTH)
        return fn_bFail(DECODE_FAILURE);
    uint8_t lead = *m_pAt;
    if (lead >= '0' && lead <= '9')
        return fn_bDecodeString(node);
    switch (lead) {
    case 'i':
        return fn_bDecodeInteger(node);
    case 'l':
        return fn_bDecodeChildren(node, false, depth);
    case 'd':
        return fn_bDecodeChildren(node, true, depth);
    default:
        return fn_bFail(DECODE_FAILURE);
    }
}
} // namespace

std::unique_ptr<CBencodeNode> fn_pDecodeBencode(const uint8_t* data, size_t n) {
    auto root = std::make_unique<CBencodeNode>();
    // A null pointer counts as zero bytes, which fails with the decode message without being read.
    CDecoder decoder(data, data ? n : 0);
    if (!decoder.fn_bDecode(*root, 0)) {
        fn_vPrintDiag(DIAG_ENGINE, "%s\n", decoder.fn_sFailure());
        return nullptr;
    }
    return root;
}

std::unique_ptr<CBencodeNode> fn_pDecodeBencode(const CByteBuffer& buffer) {
    return fn_pDecodeBencode(buffer.fn_pData(), buffer.fn_nLength());
}
