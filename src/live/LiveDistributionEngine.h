// The engine that moves a channel's packets between the viewers and from the source
// node to them. It takes every incoming connection that opens with the DIVE
// handshake, owns the connections' pool and the viewer's request window, and
// reaches the channel only through the mediator.
#pragma once

#include "BufferMap.h"
#include "CProtocol.h"
#include "DiveWire.h"
#include "LiveDistributionClientsMgr.h"
#include "RequestWindow.h"

#include <array>
#include <memory>
#include <vector>

class CByteBuffer;
class CNetEngine;
class ModuleMediatorInterface;
class StreamPacket;

class LiveDistributionEngine : public CProtocol {
public:
    LiveDistributionEngine(CNetEngine* engine, ModuleMediatorInterface* mediator);
    ~LiveDistributionEngine() override;

    CConnection* fn_bOfferConnection(CConnection* pending) override;

    // The channel id; the two further identities are sent as zeros.
    [[nodiscard]] bool GetChannelId(std::array<uint8_t, DIVE_ID_SIZE>& out);
    [[nodiscard]] bool IsSource();
    // A copy of the channel's stream header; false while there is none.
    [[nodiscard]] bool GetStreamHeader(StreamPacket& out);
    // Takes a received stream header as the channel's.
    void TakeStreamHeader(const uint8_t* bytes, uint32_t length);
    // Writes seq, length and payload from the packet window, else the request window.
    [[nodiscard]] bool ServePacket(uint32_t seq, CByteBuffer& writer);
    StoreResult StorePacket(uint32_t seq, uint32_t lengthField, const uint8_t* bytes,
                            uint32_t present);
    [[nodiscard]] BufferMap BuildBufferMap();
    void ResetWindow();
    void GetTrackerPeers(std::vector<PeerRecord>& peers);
    [[nodiscard]] bool AdmitAddress(const PeerAddress& address);
    // The local address and port peers reach this node on.
    PeerAddress GetOwnAddress();
    // Called by the mediator's Stop: back to the state of a new engine.
    void ResetChannelState();

    CNetEngine* GetSocketEngine() const { return m_pEngine; }
    ModuleMediatorInterface* GetMediator() const { return m_pMediator; }
    LiveDistributionClientsMgr& GetPool() { return *m_pPool; }
    RequestWindow& GetRequestWindow() { return *m_pWindow; }

private:
    CNetEngine* m_pEngine;
    ModuleMediatorInterface* m_pMediator;
    // The window outlives the pool: closing connections re-request through it.
    std::unique_ptr<RequestWindow> m_pWindow;
    std::unique_ptr<LiveDistributionClientsMgr> m_pPool;
};
