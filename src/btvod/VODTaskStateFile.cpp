/*
 * Converts one task's state between a VODTaskState and the fixed-header file layout, and reads
 * that file from disk. Encoding always writes a zeroed header first, so the folder text ends with
 * a NUL. Decoding checks everything before it writes any of state, so a refused file leaves the
 * caller's state untouched. The file reader caps its read at the largest valid size and then
 * decodes.
 */
#include "VODTaskStateFile.h"

#include "ByteOrder.h"
#include "WholeFile.h"

#include <cstring>

bool fn_bEncodeTaskState(const VODTaskState& state, std::vector<uint8_t>& bytes) {
    // The folder must leave room for its terminating NUL, and it must not hold an inner NUL that
    // decoding would cut at.
    if (state.sFolder.size() >= VOD_STATE_FOLDER_SIZE ||
        state.sFolder.find('\0') != std::string::npos)
        return false;
    bytes.assign(VOD_STATE_HEADER_SIZE, 0);
    std::memcpy(bytes.data(), state.aInfoHash, 20);
    std::memcpy(bytes.data() + 20, state.sFolder.data(), state.sFolder.size());
    // The bitmap byte counts are stored from the vector sizes.
    fn_vWriteU32LE(bytes.data() + 276, static_cast<uint32_t>(state.vTorrentBits.size()));
    fn_vWriteU32LE(bytes.data() + 280, static_cast<uint32_t>(state.vVodBits.size()));
    bytes.insert(bytes.end(), state.vTorrentBits.begin(), state.vTorrentBits.end());
    bytes.insert(bytes.end(), state.vVodBits.begin(), state.vVodBits.end());
    return true;
}

bool fn_bDecodeTaskState(const uint8_t* data, size_t size, uint32_t maxTorrentBytes,
                         uint32_t maxVodBytes, VODTaskState& state) {
    if (size < VOD_STATE_HEADER_SIZE)
        return false;
    const char* folder = reinterpret_cast<const char*>(data + 20);
    // strnlen stops at the field's end, so a length of 256 means no NUL was found and the text is
    // torn.
    size_t folderLength = strnlen(folder, VOD_STATE_FOLDER_SIZE);
    uint32_t b1 = fn_nReadU32LE(data + 276);
    uint32_t b2 = fn_nReadU32LE(data + 280);
    // The sum is widened to 64 bits so two large counts cannot wrap. For example, b1=3 and b2=5
    // require a file of exactly 292 bytes.
    if (folderLength == 0 || folderLength == VOD_STATE_FOLDER_SIZE || b1 > maxTorrentBytes ||
        b2 > maxVodBytes || size - VOD_STATE_HEADER_SIZE != uint64_t{b1} + b2)
        return false;
    std::memcpy(state.aInfoHash, data, 20);
    state.sFolder.assign(folder, folderLength);
    const uint8_t* bits = data + VOD_STATE_HEADER_SIZE;
    state.vTorrentBits.assign(bits, bits + b1);
    state.vVodBits.assign(bits + b1, bits + b1 + b2);
    return true;
}

bool fn_bReadTaskStateFile(const std::string& path, uint32_t maxTorrentBytes, uint32_t maxVodBytes,
                           VODTaskState& state) {
    // The read cap equals the largest file that decoding could accept.
    const size_t largest = VOD_STATE_HEADER_SIZE + size_t{maxTorrentBytes} + maxVodBytes;
    std::vector<uint8_t> bytes;
    return fn_eReadWholeFile(path, largest, bytes) == FILE_READ_OK &&
           fn_bDecodeTaskState(bytes.data(), bytes.size(), maxTorrentBytes, maxVodBytes, state);
}
