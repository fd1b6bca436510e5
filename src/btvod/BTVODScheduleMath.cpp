/*
 * Does the scheduler's arithmetic in double and narrows to an integer only at the end, saturating
 * or capping instead of overflowing. The tiny constant added to every rate divisor turns a zero
 * rate into a huge but finite time. fn_bSeekCancels scans whole bytes through
 * fn_vClearBitsInBytes, and fn_vPickLeastLoaded depends on every workload staying below
 * UINT64_MAX.
 */
#include "BTVODScheduleMath.h"

#include <algorithm>
#include <cmath>

double fn_fPieceTimeMs(float bitRate) {
    // A bit rate of 0 gives 1000 / 0.000001 = 1e9 ms instead of a division by zero.
    return 1000.0 / (double{bitRate} / 65536.0 + 0.000001);
}

uint32_t fn_nSaturateMs(double ms) {
    // Written as !(ms > 0) so that NaN comes out 0, as zero and negatives do.
    if (!(ms > 0))
        return 0;
    if (ms >= double{UINT32_MAX})
        return UINT32_MAX;
    return static_cast<uint32_t>(ms);
}

uint32_t fn_nAddMs(uint32_t a, uint32_t b) {
    return a > UINT32_MAX - b ? UINT32_MAX : a + b;
}

uint32_t fn_nPieceMs(float rate) {
    return fn_nSaturateMs(8192.0 * 1000.0 / (double{rate} + 0.000001));
}

uint64_t fn_nEmergentWorkload(int32_t emergentCount, float rate) {
    if (emergentCount <= 0)
        return 0;
    const double load =
        static_cast<double>(emergentCount) * 8192.0 * 1000.0 / (double{rate} + 0.000001);
    // 1.8e19 lies below 2^64, which keeps the cast defined. The cap UINT64_MAX - 1 stays below the
    // UINT64_MAX of an empty slot in fn_vPickLeastLoaded, so such a neighbour can still be picked.
    return load >= 1.8e19 ? UINT64_MAX - 1 : static_cast<uint64_t>(load);
}

bool fn_bInTail(uint32_t piece, const PlaybackWindow& window) {
    return window.nTailStart >= 0 && int64_t{piece} >= window.nTailStart &&
           int64_t{piece} <= window.nEndPiece;
}

uint32_t fn_nDeadlineMs(uint32_t piece, const PlaybackWindow& window, double pieceTimeMs) {
    if (fn_bInTail(piece, window))
        return 0;
    if (int64_t{piece} < window.nFirstMissing)
        return BTVOD_SCHEDULE_NEVER;
    // Example: with first missing 10, piece 14 and 131.072 ms per piece, the result is 524.288,
    // returned as 524.
    return fn_nSaturateMs(double(int64_t{piece} - window.nFirstMissing) * pieceTimeMs);
}

int32_t fn_nAdaptLimit(int32_t limit, float rate, float previousRate, int32_t perNeighbour) {
    // Example with limit 10 and perNeighbour 8: a rising rate gives 40, capped at 16; otherwise
    // floor(9.0) = 9. A falling limit of 2 gives 1, which is raised back to 2.
    int64_t next =
        rate > previousRate ? int64_t{limit} * 4 : static_cast<int64_t>(std::floor(limit * 0.9));
    next = std::min<int64_t>(next, 2 * int64_t{perNeighbour});
    return static_cast<int32_t>(std::max<int64_t>(next, 2));
}

int32_t fn_nPipelineLimit(int32_t limit, float rate) {
    if (!(rate > 0))
        return limit;
    // Example: 1048576 bytes/s gives 8.192, rounded up to 9. The cap is tested before the cast, so
    // a huge rate cannot overflow int32_t.
    const double requests = double{rate} * double(BTVOD_PIPELINE_MS) / 1000.0 / 8192.0;
    const int32_t sized = requests >= double(BTVOD_MAX_PIPELINED)
                              ? BTVOD_MAX_PIPELINED
                              : static_cast<int32_t>(std::ceil(requests));
    return std::max(limit, sized);
}

bool fn_bSeekCancels(const std::vector<uint8_t>& requestedOrPresent, uint32_t vodCount,
                     int32_t lastPlayPiece, int32_t playPiece) {
    if (playPiece < lastPlayPiece)
        return true;
    std::vector<uint32_t> holes;
    // Example: last 5 and play 20 scan bytes 0 and 1 (pieces 0 to 15). When both fall in the same
    // byte the range is empty and nothing cancels.
    fn_vClearBitsInBytes(requestedOrPresent, vodCount, static_cast<size_t>(lastPlayPiece) / 8,
                         static_cast<size_t>(playPiece) / 8, holes);
    return !holes.empty();
}

void fn_vClearBitsInBytes(const std::vector<uint8_t>& bits, uint32_t vodCount, size_t firstByte,
                          size_t endByte, std::vector<uint32_t>& out) {
    endByte = std::min(endByte, bits.size());
    for (size_t b = firstByte; b < endByte; ++b) {
        if (bits[b] == 0xFF)
            continue;
        for (uint32_t k = 0; k < 8; ++k) {
            const uint64_t piece = uint64_t{b} * 8 + k;
            if (piece >= vodCount)
                return;
            if ((bits[b] & (0x80u >> k)) == 0)
                out.push_back(static_cast<uint32_t>(piece));
        }
    }
}

std::vector<size_t> fn_vPickLeastLoaded(const std::vector<uint64_t>& workloads, size_t k) {
    // Empty slots hold the largest workload; a slot holds (workload, position).
    struct Slot {
        uint64_t nLoad = UINT64_MAX;
        size_t nAt = SIZE_MAX;
    };
    auto before = [](const Slot& a, const Slot& b) {
        return a.nLoad != b.nLoad ? a.nLoad < b.nLoad : a.nAt < b.nAt;
    };
    std::vector<Slot> slots(k);
    // Example: {5, 3, 5, 1} with k 2 keeps 5 and then 3, refuses the second 5, swaps the first 5
    // for 1, and returns positions 3 then 1.
    for (size_t i = 0; i < workloads.size() && k > 0; ++i) {
        // The slot pushed out is the largest; among equal ones the later met (or empty).
        auto largest = std::max_element(slots.begin(), slots.end(), before);
        if (workloads[i] < largest->nLoad)
            *largest = {workloads[i], i};
    }
    std::sort(slots.begin(), slots.end(), before);
    std::vector<size_t> picked;
    for (const Slot& s : slots)
        if (s.nAt != SIZE_MAX)
            picked.push_back(s.nAt);
    return picked;
}
