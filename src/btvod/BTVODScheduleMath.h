// The arithmetic of the download scheduler, free of any state: piece times,
// deadlines, expected completion times, request limits, seek detection and the
// choice of the least loaded neighbours for an urgent piece. Times are unsigned
// 32-bit milliseconds that saturate instead of wrapping.
#pragma once

#include "BTVODStoreRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint32_t BTVOD_SCHEDULE_NEVER = UINT32_MAX;

// How long one VOD piece plays at the bit rate (131.072 ms at 500000 bit/s).
[[nodiscard]] double fn_fPieceTimeMs(float bitRate);
// A non-negative time in ms as an unsigned 32-bit value, saturated.
[[nodiscard]] uint32_t fn_nSaturateMs(double ms);
[[nodiscard]] uint32_t fn_nAddMs(uint32_t a, uint32_t b);
// Expected time to receive one VOD piece from a neighbour at that rate (bytes/s).
[[nodiscard]] uint32_t fn_nPieceMs(float rate);
// The emergent workload of a neighbour: its emergent requests times the time of one
// piece at its rate. Kept in 64 bits: a neighbour whose rate is not yet measured
// still compares above every measured one and below an empty choice.
[[nodiscard]] uint64_t fn_nEmergentWorkload(int32_t emergentCount, float rate);

// Whether the VOD piece lies in the window's tail region (the RealMedia index).
[[nodiscard]] bool fn_bInTail(uint32_t piece, const PlaybackWindow& window);
// Time until a VOD piece plays: 0 in the tail, NEVER before the first missing piece
// (it has no meaningful deadline), else its distance to the first missing piece.
[[nodiscard]] uint32_t fn_nDeadlineMs(uint32_t piece, const PlaybackWindow& window,
                                      double pieceTimeMs);

// A neighbour's request limit after an adaptation: four times as many while its rate
// rises, a tenth fewer otherwise; never above twice `perNeighbour`, never below 2.
[[nodiscard]] int32_t fn_nAdaptLimit(int32_t limit, float rate, float previousRate,
                                     int32_t perNeighbour);

// The requests a neighbour may have outstanding: its adapted limit, raised to what
// keeps BTVOD_PIPELINE_MS of transfer at its measured rate (bytes/s) queued, so that a
// fast neighbour is not left idle while our runs and its answers come round; the
// raise stops at BTVOD_MAX_PIPELINED (2 MiB of 8 KiB requests, well inside what
// common clients accept queued).
constexpr int64_t BTVOD_PIPELINE_MS = 64;
constexpr int32_t BTVOD_MAX_PIPELINED = 256;
[[nodiscard]] int32_t fn_nPipelineLimit(int32_t limit, float rate);

// Raw bit arrays in bitfield order (bit 0 is the top bit of byte 0).
[[nodiscard]] inline bool fn_bBitSet(const std::vector<uint8_t>& bits, uint32_t i) {
    return i / 8 < bits.size() && (bits[i / 8] & (0x80u >> (i % 8))) != 0;
}
inline void fn_vSetBitOf(std::vector<uint8_t>& bits, uint32_t i) {
    if (i / 8 < bits.size())
        bits[i / 8] |= static_cast<uint8_t>(0x80u >> (i % 8));
}
inline void fn_vClearBitOf(std::vector<uint8_t>& bits, uint32_t i) {
    if (i / 8 < bits.size())
        bits[i / 8] &= static_cast<uint8_t>(~(0x80u >> (i % 8)));
}

// Seek detection over the requested-or-present bits: true (cancel everything) when
// the play piece moved backwards, or forwards past a piece that is neither
// requested nor present in the whole bytes from last / 8 up to now / 8 (exclusive),
// counting bits below `vodCount` only.
[[nodiscard]] bool fn_bSeekCancels(const std::vector<uint8_t>& requestedOrPresent,
                                   uint32_t vodCount, int32_t lastPlayPiece, int32_t playPiece);

// Appends, ascending, the pieces of the bytes [firstByte, endByte) whose bit is clear,
// below `vodCount`.
void fn_vClearBitsInBytes(const std::vector<uint8_t>& bits, uint32_t vodCount, size_t firstByte,
                          size_t endByte, std::vector<uint32_t>& out);

// The positions of the `k` smallest workloads, taken in list order: a later entry
// enters only when strictly below the largest one held, pushing that one out, so
// among equal workloads the earlier one stays. Returned ascending by workload,
// earlier entries first among equal ones.
[[nodiscard]] std::vector<size_t> fn_vPickLeastLoaded(const std::vector<uint64_t>& workloads,
                                                      size_t k);
