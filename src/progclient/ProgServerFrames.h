// Messages between the program client and the program server. Each is framed as a
// 32-bit big-endian length L (1 + payload length), a type byte and the payload.
#pragma once

#include "InfoHash.h"
#include "ProgramRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CByteBuffer;

enum ProgServerMessage : int32_t {
    PROG_MSG_HANDSHAKE = 1,
    PROG_MSG_LOCAL_ADDRESS = 100,
    PROG_MSG_TORRENT_REPLY = 103,
    PROG_MSG_REPORT = 104,
    PROG_MSG_CHANGES = 105,
    PROG_MSG_TORRENT_END = 111,
    PROG_MSG_TORRENT_REQUEST = 202,
    PROG_MSG_CLOSE = 204,
};

inline constexpr const char* PROG_HANDSHAKE_TEXT = "TARN_PROG_HANDSHAKE";

// A change of the program table as the server learns it.
enum ProgramChangeCode : uint8_t {
    CHANGE_RESTART = 0,     // the table follows again from the start
    CHANGE_ADDED = 1,       // a program was added
    CHANGE_MARKED = 2,      // a video-on-demand program was marked
    CHANGE_LIVE_MARKED = 3, // a live program was added as marked
    CHANGE_REMOVED = 4,     // a program was removed
};

struct ProgramChange {
    uint8_t nCode = CHANGE_RESTART;
    ProgramRecord cRecord;
};

using ProgramId = InfoHash;

// The front of a receive stream: PROG_FRAME_INCOMPLETE until the whole frame is
// there, PROG_FRAME_BAD for a length of 0 or one whose frame exceeds maxFrame bytes.
enum ProgFrameState { PROG_FRAME_INCOMPLETE, PROG_FRAME_COMPLETE, PROG_FRAME_BAD };
[[nodiscard]] ProgFrameState fn_eReadProgFrameHead(const uint8_t* data, size_t size,
                                                   size_t maxFrame, uint8_t& type,
                                                   uint32_t& payloadSize);

// Appends one frame: the length, the type byte and the payload.
[[nodiscard]] bool fn_bAppendProgFrame(CByteBuffer& out, uint8_t type, const CByteBuffer& payload);

// Payloads of the client's messages.
[[nodiscard]] bool fn_bAppendLocalAddress(CByteBuffer& payload, const std::string& address,
                                          uint16_t port);
[[nodiscard]] bool fn_bAppendChanges(CByteBuffer& payload,
                                     const std::vector<ProgramChange>& changes);
[[nodiscard]] bool fn_bAppendReport(CByteBuffer& payload, const std::string& report);

// The ids of a torrent request: its count, then as many of the ids as are there
// in full. Each id is taken once, in order of first appearance.
std::vector<ProgramId> fn_vReadTorrentRequest(const uint8_t* payload, size_t size);
