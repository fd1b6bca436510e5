// Decodes arbitrary bytes as bencode. A decoded value must re-encode into bytes that
// decode again to the same encoding, and its info-hash must be computable.
#include "BencodeDecoder.h"
#include "CByteBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<CBencodeNode> root = fn_pDecodeBencode(data, size);
    if (!root)
        return 0;
    CByteBuffer first;
    root->fn_vEncode(first);
    if (first.fn_nLength() == 0 || first.fn_nLength() > size * 2 + 64)
        std::abort();
    std::unique_ptr<CBencodeNode> again = fn_pDecodeBencode(first);
    if (!again)
        std::abort();
    CByteBuffer second;
    again->fn_vEncode(second);
    if (second.fn_nLength() != first.fn_nLength() ||
        std::memcmp(first.fn_pData(), second.fn_pData(), first.fn_nLength()) != 0)
        std::abort();
    uint8_t hash[20];
    root->fn_vComputeInfoHash(hash);
    return 0;
}
