// What a node holds of a channel, as it advertises it to its peers: a first
// sequence number and eight 64-bit blocks; bit j of block k stands for sequence
// number first + 64k + j. On the wire the blocks travel as a text of "1" and "0",
// block 7 first, each from bit 63 down to bit 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct BufferMap {
    static constexpr uint32_t BLOCKS = 8;
    static constexpr uint32_t BITS = 64 * BLOCKS;

    uint32_t nFirst = 0;
    std::array<uint64_t, BLOCKS> aBlocks{};
    // False until the node built its map: such a map travels with an empty text.
    bool bBuilt = false;

    [[nodiscard]] bool fn_bHas(uint32_t seq) const;
    void fn_vSet(uint32_t seq);
    bool operator==(const BufferMap&) const = default;
};

// Reads a received text: a text longer than 512 characters keeps the 512 characters
// that begin at position length - 513; the last character kept is bit 0, a shorter
// text leaves the high bits 0. Any character other than "1" counts as 0.
[[nodiscard]] BufferMap fn_cBufferMapFromText(uint32_t first, std::string_view text);
// The 512-character wire text of a map.
[[nodiscard]] std::string fn_sBufferMapText(const BufferMap& map);
// A source node's map from its packet window (first f and the window's 512-character
// text, last character for f): the first is f raised to a multiple of 64, and the
// characters below it are cut off.
[[nodiscard]] BufferMap fn_cSourceBufferMap(uint32_t windowFirst, std::string_view windowText);
// A viewer's map: the packet window's packets (first f raised to a multiple of 64 as
// on a source) together with the received packets of the request window, whose
// 128-character text has its last character for `requestBase`. Each bit stands for
// the very packet it names, so a peer never asks for a neighbour of what it holds.
[[nodiscard]] BufferMap fn_cViewerBufferMap(uint32_t windowFirst, std::string_view windowText,
                                            uint32_t requestBase, std::string_view requestText);
