// What the connection pool and its connections need of the engine: the LAN test,
// where received pieces and connection events go, and the store's data for uploads
// and BITFIELDs. The engine implements it; the fuzz target and tests use a stand-in.
#pragma once

#include "BTVODMessage.h"
#include "CBTVODPacketCont.h"
#include "CBTVODPieceMessage.h"
#include "PeerAddress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CIntfVODPoolHost {
public:
    virtual ~CIntfVODPoolHost() = default;

    [[nodiscard]] virtual bool fn_bIsLanPeer(const std::string& address) = 0;
    // A PIECE arrived: `pieces` are the VOD pieces it holds whole.
    virtual void fn_vOnPiecesReceived(int32_t taskKey, const PeerAddress& peer,
                                      const std::vector<uint32_t>& pieces,
                                      CBTVODPacket* packet) = 0;
    // BTVOD_EVENT_PEER_CONNECTED, _GONE or _CHOKED for the engine's tasks.
    virtual void fn_vOnPeerEvent(BTVODMessageType type, int32_t taskKey,
                                 const PeerAddress& peer) = 0;
    // A PIECE message of stored data, or null while the range is incomplete.
    [[nodiscard]] virtual CBTVODPieceMessage* fn_pReadPiece(int32_t taskKey, int64_t offset,
                                                            int32_t length) = 0;
    virtual void fn_vGetTorrentPieceBitmap(int32_t taskKey, uint8_t* out, uint32_t& length) = 0;
    [[nodiscard]] virtual float fn_fProgress(int32_t taskKey) = 0;
    virtual void fn_vAddUploaded(int32_t taskKey, uint64_t bytes) = 0;
    // Received pieces the store has not yet written.
    [[nodiscard]] virtual size_t fn_nPendingWrites() = 0;
    // Issues a traffic report request (HTTP GET) under the request id.
    virtual void fn_vSendReport(const std::string& requestId, const std::string& url) = 0;
};
