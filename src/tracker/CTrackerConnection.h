// One announce: an HTTP/1.0 GET on a fresh connection to a tracker. The response
// collects in the receive buffer and is read when the tracker closes the connection.
#pragma once

#include "CConnection.h"
#include "CTrackerPacketCont.h"
#include "InfoHash.h"
#include "PeerAddress.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CTrackerConnectionsPool;

class CTrackerConnection : public CConnection {
public:
    // An announce that is neither answered nor closed in this time has failed.
    static constexpr int64_t ANSWER_TIMEOUT_MS = 30000;
    // Redirects followed for one announce.
    static constexpr int MAX_REDIRECTS = 5;

    explicit CTrackerConnection(CTrackerConnectionsPool* pool);

    void fn_vSetTarget(int32_t id, const PeerAddress& tracker, const PeerAddress& local,
                       const InfoHash& infoHash, int redirects);
    // Connects to the target's tracker; false when the connect could not start.
    bool fn_bStart();
    // Ends the announce once: the pool learns the peers and the target is free again.
    void fn_vFinish(std::vector<PeerAddress> peers);

    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    bool fn_bOnPacket(CIntfPacket* packet) override;
    bool fn_bOnTimer() override;
    bool fn_bOnConnected() override;
    void fn_vOnClose() override;

    // Host and port of an "http://host[:port]/..." URL (first 100 characters). The
    // outputs keep what was taken before a refusal; refused: no '/' after host or
    // port, an empty or over-long host, or a port that is not 1 to 65535.
    static bool fn_bParseTrackerUrl(const std::string& url, std::string& host, uint16_t& port);
    // Percent-encodes 20 bytes: every byte but ASCII letters and digits becomes %XX.
    static void fn_vUrlEncode20(const uint8_t bytes[20], std::string& out);
    // The announce request as it goes on the wire.
    static std::string fn_sFormatRequest(const PeerAddress& tracker, const PeerAddress& local,
                                         const uint8_t infoHash[20], const uint8_t peerId[20],
                                         int32_t numWant);

private:
    // A whole response (or redirect) read from the closed connection.
    void fn_vHandleResponse(CTrackerPacket* packet);

    CTrackerConnectionsPool* m_pTrackerPool;
    int32_t m_nTargetId = 0;
    PeerAddress m_cTracker;
    PeerAddress m_cLocal;
    InfoHash m_aInfoHash{};
    int m_nRedirects = 0;
    // Set when the answer came too late or was too long.
    std::atomic<bool> m_bFailed{false};
    std::atomic<bool> m_bFinished{false};
};
