// One bencoded value and its subtree: none, string, integer, list or dictionary.
// Dictionary entries keep the order they were added in; keys are neither sorted
// nor made unique, and a lookup finds the first entry with the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CByteBuffer;

class CBencodeNode {
public:
    enum Type : int { NONE = 0, STRING = 1, INTEGER = 2, LIST = 3, DICTIONARY = 4 };

    CBencodeNode() = default;
    CBencodeNode(const CBencodeNode&) = delete;
    CBencodeNode& operator=(const CBencodeNode&) = delete;

    // The node exists and has that type.
    static bool fn_bIsType(const CBencodeNode* node, Type type) {
        return node && node->m_nType == type;
    }
    Type fn_nGetType() const { return m_nType; }

    // For a dictionary, the value of the first entry whose key text equals `key`
    // (compared up to the key's first zero byte); null otherwise.
    const CBencodeNode* fn_pFind(const char* key) const;
    // The value of an integer node; 0 for any other type.
    int64_t fn_nGetInteger() const { return m_nType == INTEGER ? m_nInteger : 0; }
    // The text of a string node up to its first zero byte; empty for any other type.
    std::string fn_sGetString() const;
    // Every byte of a string node (zero bytes included); empty for any other type.
    const std::string& fn_rGetBytes() const;
    // Children of a list or dictionary; 0 otherwise.
    int64_t fn_nGetCount() const;
    // A list element or a dictionary entry's value; null out of range or for other types.
    const CBencodeNode* fn_pGetChild(int64_t index) const;
    // The key text of a dictionary entry; empty out of range or for other types.
    std::string fn_sGetKey(int64_t index) const;
    // The string stored under a dictionary key; empty when absent, not a string, or "#ERROR#".
    std::string fn_sGetKeyText(const char* key) const;

    // Appends a new empty node and returns it. A node of type none first becomes a
    // dictionary when a key of positive length is given, else a list.
    CBencodeNode* fn_pAddChild(const char* key, size_t keyLength);
    CBencodeNode* fn_pAddChild(const std::string& key) {
        return fn_pAddChild(key.data(), key.size());
    }
    CBencodeNode* fn_pAddChild() { return fn_pAddChild(nullptr, 0); }
    void fn_vSetString(const void* data, size_t n);
    void fn_vSetString(const std::string& text) { fn_vSetString(text.data(), text.size()); }
    void fn_vSetInteger(int64_t value);
    // Makes an empty node of type none a list or a dictionary.
    void fn_vSetContainer(Type type);

    // Appends the node's encoding; dictionaries in stored order.
    void fn_vEncode(CByteBuffer& buffer) const;
    // SHA-1 of the node's encoding.
    void fn_vComputeInfoHash(uint8_t out[20]) const;

private:
    Type m_nType = NONE;
    int64_t m_nInteger = 0;
    std::string m_sBytes;
    std::vector<std::unique_ptr<CBencodeNode>> m_vChildren;
    std::vector<std::string> m_vKeys;
};
