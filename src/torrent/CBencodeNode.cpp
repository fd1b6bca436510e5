/*
 * Stores each node as a tagged value, where the type says which of the integer, the bytes or the
 * child and key vectors counts. A dictionary keeps keys and children in parallel vectors at the
 * same index. Readers return 0, empty or null for a wrong type or index. Encoding walks the tree
 * in stored order, and the info-hash is SHA-1 over that encoding. The hash equals the hash of the
 * decoded bytes when those bytes were already in this encoding's form.
 */
#include "CBencodeNode.h"

#include "CByteBuffer.h"
#include "CSha1.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {
// A static empty string lets fn_rGetBytes return a reference for nodes that are not strings.
const std::string& emptyBytes() {
    static const std::string empty;
    return empty;
}

void appendLength(CByteBuffer& buffer, size_t n) {
    char text[32];
    // Writes the decimal length and a colon, so 4 gives "4:". 32 characters hold any size_t.
    int length = std::snprintf(text, sizeof(text), "%zu:", n);
    buffer.fn_bAppendBytes(text, static_cast<size_t>(length));
}
} // namespace

const CBencodeNode* CBencodeNode::fn_pFind(const char* key) const {
    if (m_nType != DICTIONARY || !key)
        return nullptr;
    // Keys and children share an index, so a key's position gives its value.
    for (size_t i = 0; i < m_vKeys.size(); ++i) {
        if (std::strcmp(m_vKeys[i].c_str(), key) == 0)
            return m_vChildren[i].get();
    }
    return nullptr;
}

std::string CBencodeNode::fn_sGetString() const {
    // Building from c_str() stops at the first zero byte, so the bytes "ab\0cd" read as "ab".
    return m_nType == STRING ? std::string(m_sBytes.c_str()) : std::string();
}

const std::string& CBencodeNode::fn_rGetBytes() const {
    return m_nType == STRING ? m_sBytes : emptyBytes();
}

int64_t CBencodeNode::fn_nGetCount() const {
    return (m_nType == LIST || m_nType == DICTIONARY) ? static_cast<int64_t>(m_vChildren.size())
                                                      : 0;
}

const CBencodeNode* CBencodeNode::fn_pGetChild(int64_t index) const {
    if (index < 0 || index >= fn_nGetCount())
        return nullptr;
    return m_vChildren[static_cast<size_t>(index)].get();
}

std::string CBencodeNode::fn_sGetKey(int64_t index) const {
    if (m_nType != DICTIONARY || index < 0 || index >= fn_nGetCount())
        return {};
    return m_vKeys[static_cast<size_t>(index)];
}

std::string CBencodeNode::fn_sGetKeyText(const char* key) const {
    const CBencodeNode* value = fn_pFind(key);
    if (!fn_bIsType(value, STRING))
        return {};
    std::string text = value->fn_sGetString();
    return text == "#ERROR#" ? std::string() : text;
}

CBencodeNode* CBencodeNode::fn_pAddChild(const char* key, size_t keyLength) {
    // A zero-length key counts as no key here. The decoder sets the container type first, so an
    // empty dictionary key is still stored as a key.
    if (m_nType == NONE)
        m_nType = (key && keyLength > 0) ? DICTIONARY : LIST;
    if (m_nType != LIST && m_nType != DICTIONARY)
        return nullptr;
    // Each dictionary child gets one key, keeping m_vKeys and m_vChildren the same length for
    // fn_pFind, fn_sGetKey and fn_vEncode.
    if (m_nType == DICTIONARY)
        m_vKeys.emplace_back(key ? key : "", key ? keyLength : 0);
    m_vChildren.push_back(std::make_unique<CBencodeNode>());
    return m_vChildren.back().get();
}

void CBencodeNode::fn_vSetString(const void* data, size_t n) {
    m_nType = STRING;
    m_sBytes.assign(static_cast<const char*>(data), n);
}

void CBencodeNode::fn_vSetInteger(int64_t value) {
    m_nType = INTEGER;
    m_nInteger = value;
}

void CBencodeNode::fn_vSetContainer(Type type) {
    // Only an untyped node changes, so an already typed node keeps its type and contents.
    if (m_nType == NONE && (type == LIST || type == DICTIONARY))
        m_nType = type;
}

void CBencodeNode::fn_vEncode(CByteBuffer& buffer) const {
    switch (m_nType) {
    case STRING:
        appendLength(buffer, m_sBytes.size());
        buffer.fn_bAppendBytes(m_sBytes.data(), m_sBytes.size());
        break;
    case INTEGER: {
        char text[32];
        // The widest value, "i-9223372036854775808e", is 22 characters, well within the 32-byte
        // buffer.
        int length = std::snprintf(text, sizeof(text), "i%" PRId64 "e", m_nInteger);
        buffer.fn_bAppendBytes(text, static_cast<size_t>(length));
        break;
    }
    case LIST:
        buffer.fn_bAppendU8('l');
        for (const auto& child : m_vChildren)
            child->fn_vEncode(buffer);
        buffer.fn_bAppendU8('e');
        break;
    case DICTIONARY:
        buffer.fn_bAppendU8('d');
        for (size_t i = 0; i < m_vChildren.size(); ++i) {
            // The whole key, zero bytes included, so the encoding is the file's own.
            appendLength(buffer, m_vKeys[i].size());
            buffer.fn_bAppendBytes(m_vKeys[i].data(), m_vKeys[i].size());
            m_vChildren[i]->fn_vEncode(buffer);
        }
        buffer.fn_bAppendU8('e');
        break;
    // An untyped node adds no bytes to the encoding.
    case NONE:
        break;
    }
}

// `out` must have room for 20 bytes. The whole encoding is built before it is hashed in one call.
void CBencodeNode::fn_vComputeInfoHash(uint8_t out[20]) const {
    CByteBuffer encoded;
    fn_vEncode(encoded);
    CSha1::fn_vDigest(encoded.fn_pData(), encoded.fn_nLength(), out);
}
