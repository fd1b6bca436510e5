/*
 * Builds, reads and writes buffer maps. A wire text is read from its last character, which stands
 * for the lowest sequence number. fn_vSet and fn_bHas ignore any number outside the 512-number
 * span that starts at nFirst, so window characters below a rounded-up first are dropped.
 */
#include "BufferMap.h"

namespace {
constexpr uint32_t BLOCK = 64;

// Sets, in `map`, the bit of every "1" of a text whose last character stands for
// `textFirst` and which lies within the map.
void fn_vMergeText(BufferMap& map, uint32_t textFirst, std::string_view text) {
    // back counts from the text's end, so the last character sets textFirst and the one before it
    // sets textFirst + 1.
    for (size_t back = 0; back < text.size(); ++back) {
        if (text[text.size() - 1 - back] == '1')
            map.fn_vSet(textFirst + static_cast<uint32_t>(back));
    }
}

uint32_t fn_nRoundUpToBlock(uint32_t seq) {
    // For 100, rest is 36 and the result is 128; a multiple of 64 stays as it is.
    const uint32_t rest = seq % BLOCK;
    return rest == 0 ? seq : seq + (BLOCK - rest);
}
} // namespace

bool BufferMap::fn_bHas(uint32_t seq) const {
    const uint32_t offset = seq - nFirst;
    // seq < nFirst is tested as well, since the unsigned subtraction wraps around when seq is
    // below nFirst.
    if (seq < nFirst || offset >= BITS)
        return false;
    return (aBlocks[offset / BLOCK] >> (offset % BLOCK)) & 1u;
}

void BufferMap::fn_vSet(uint32_t seq) {
    const uint32_t offset = seq - nFirst;
    if (seq < nFirst || offset >= BITS)
        return;
    aBlocks[offset / BLOCK] |= uint64_t{1} << (offset % BLOCK);
}

BufferMap fn_cBufferMapFromText(uint32_t first, std::string_view text) {
    BufferMap map;
    map.nFirst = first;
    map.bBuilt = true;
    if (text.size() > BufferMap::BITS)
        text = text.substr(text.size() - BufferMap::BITS - 1, BufferMap::BITS);
    for (size_t bit = 0; bit < text.size(); ++bit) {
        if (text[text.size() - 1 - bit] == '1')
            map.aBlocks[bit / BLOCK] |= uint64_t{1} << (bit % BLOCK);
    }
    return map;
}

std::string fn_sBufferMapText(const BufferMap& map) {
    std::string text(BufferMap::BITS, '0');
    for (uint32_t bit = 0; bit < BufferMap::BITS; ++bit) {
        if ((map.aBlocks[bit / BLOCK] >> (bit % BLOCK)) & 1u)
            text[BufferMap::BITS - 1 - bit] = '1';
    }
    return text;
}

BufferMap fn_cSourceBufferMap(uint32_t windowFirst, std::string_view windowText) {
    BufferMap map;
    // With windowFirst 100 the map starts at 128, so the characters for 100 to 127 fall outside it
    // and are lost.
    map.nFirst = fn_nRoundUpToBlock(windowFirst);
    map.bBuilt = true;
    fn_vMergeText(map, windowFirst, windowText);
    return map;
}

BufferMap fn_cViewerBufferMap(uint32_t windowFirst, std::string_view windowText,
                              uint32_t requestBase, std::string_view requestText) {
    BufferMap map = fn_cSourceBufferMap(windowFirst, windowText);
    fn_vMergeText(map, requestBase, requestText);
    return map;
}
