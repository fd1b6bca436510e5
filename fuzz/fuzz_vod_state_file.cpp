// The task state-file reader over arbitrary file contents: it never reads past the
// file, accepts only files whose size matches their bitmap lengths, and what it
// accepts encodes back to the same bytes.
#include "FuzzMemFile.h"
#include "VODTaskStateFile.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    // Limits from the first bytes, so that both small and large bitmaps are reached.
    const uint32_t maxTorrent = size > 0 ? data[0] : 0;
    const uint32_t maxVod = size > 1 ? uint32_t{data[1]} * 4 : 0;
    VODTaskState state;
    if (!fn_bReadTaskStateFile(fn_sFuzzMemFile(bytes), maxTorrent, maxVod, state))
        return 0;
    if (state.vTorrentBits.size() > maxTorrent || state.vVodBits.size() > maxVod ||
        state.sFolder.empty())
        std::abort();
    std::vector<uint8_t> again;
    if (!fn_bEncodeTaskState(state, again))
        std::abort();
    // Bytes after the folder's terminator carry no meaning; the rest must match.
    const long kept = 20 + static_cast<long>(state.sFolder.size()) + 1;
    if (again.size() != bytes.size() ||
        !std::equal(again.begin(), again.begin() + kept, bytes.begin()) ||
        !std::equal(again.begin() + 276, again.end(), bytes.begin() + 276))
        std::abort();
    return 0;
}
