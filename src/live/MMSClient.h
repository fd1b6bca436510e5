// One connection of the local stream server: either a media player that asked for
// the channel (served the stream header, then the window's data packets in order),
// or the connection this node opened to the origin stream server (whose header and
// data frames feed the channel).
#pragma once

#include "CConnection.h"
#include "MMSPacket.h"
#include "OriginFeed.h"
#include "PlayerCatchUp.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CTimeService;
class MMSClientsMgr;

class MMSClient : public CConnection {
public:
    MMSClient(MMSClientsMgr* pool, bool describeFirst);

    // The origin request's path and "Host:" line; set before connecting.
    void SetOriginRequest(const std::string& path, const std::string& hostLine);

    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    bool fn_bOnPacket(CIntfPacket* packet) override;
    bool fn_bOnTimer() override;
    bool fn_bOnConnected() override;
    void fn_vOnClose() override;

    std::string GetRequestPath();

protected:
    size_t fn_nMaxBuffered() const override;

private:
    // Bytes queued for the peer and not yet handed to the socket.
    size_t fn_nQueuedBytes();
    bool fn_bSendBytes(const void* bytes, size_t length);
    void fn_vOnPlayerRequest(MMSPacket& request);
    bool fn_bPlayerTick();
    void fn_vOnOriginMessage(MMSPacket& message);
    bool fn_bOriginTick();

    // Read by the write thread (connected) and the read thread (origin answers).
    std::atomic<bool> m_bDescribeFirst;
    MMSClientsMgr* m_pMgr;
    std::mutex m_mxPlayer;
    PlayerCatchUp m_cCatchUp;
    // The origin run the player's header belongs to.
    uint64_t m_nStreamRun = 0;
    std::string m_sRequestPath = "/";
    std::string m_sHostLine;
    CTimeService* m_pTime;
    OriginFeed m_cOriginFeed;
};
