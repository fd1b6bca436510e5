// The engine's internal messages between the connection pool, the peer-source and
// neighbour tasks and the scheduler. A message is shared by its sender and its
// receiver: posting adds a reference, handling drops it.
#pragma once

#include "PeerAddress.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

enum BTVODMessageType : int32_t {
    BTVOD_EVENT_PIECES_RECEIVED = 120,
    BTVOD_EVENT_PEER_GONE = 121,
    BTVOD_EVENT_PEER_CHOKED = 122,
    BTVOD_EVENT_PEER_CONNECTED = 130,
    BTVOD_CMD_REQUEST_PIECE = 101,
    BTVOD_CMD_CANCEL_PIECE = 102,
    BTVOD_CMD_SEND_HAVE = 107,
    BTVOD_CMD_DROP_REQUESTS = 108,
};

// A byte range of the task's data.
struct BTVODByteRange {
    int64_t nOffset = 0;
    int32_t nLength = 0;
};

struct BTVODMessage {
    BTVODMessage(BTVODMessageType type, int32_t taskKey) : eType(type), nTaskKey(taskKey) {}

    BTVODMessageType fn_eType() const { return eType; }

    BTVODMessageType eType;
    int32_t nTaskKey;
    PeerAddress cPeer;                   // events, request and cancel
    bool bLanPeer = false;               // request
    BTVODByteRange cRange;               // request
    std::vector<uint32_t> vPieces;       // VOD pieces received, or torrent pieces for HAVE
    std::vector<BTVODByteRange> vRanges; // cancel
};

using BTVODMessagePtr = std::shared_ptr<const BTVODMessage>;
