/*
 * Ties the distribution pool to the rest of the program. It owns the request window and the pool,
 * and forwards stream, window and tracker questions to the mediator, answering false or empty when
 * there is no mediator. Packets that the request window flushes go into the mediator's window.
 * Packets are served from the mediator's window first and from the request window second.
 */
#include "LiveDistributionEngine.h"

#include "CByteBuffer.h"
#include "LiveChannel.h"
#include "LiveDistributionClient.h"
#include "ModuleMediatorInterface.h"

#include <cstring>

namespace {
// Length 5, type Handshake, "DIVE".
constexpr uint8_t HANDSHAKE[DIVE_HANDSHAKE_SIZE] = {0, 0, 0, 5, DIVE_HANDSHAKE, 'D', 'I', 'V', 'E'};
} // namespace

LiveDistributionEngine::LiveDistributionEngine(CNetEngine* engine,
                                               ModuleMediatorInterface* mediator)
    : m_pEngine(engine), m_pMediator(mediator),
      m_pWindow(std::make_unique<RequestWindow>([mediator](const StreamPacket& packet) {
          // With no mediator, flushed packets are dropped.
          if (mediator)
              (void)mediator->InsertWindowPacket(packet);
      })),
      m_pPool(std::make_unique<LiveDistributionClientsMgr>(engine, this)) {}

// The pool goes first, so connections closing during its destruction can still reach the request
// window and mediator through this engine.
LiveDistributionEngine::~LiveDistributionEngine() {
    m_pPool.reset();
}

// Hands the pending connection to the pool when it opens with the DIVE handshake bytes.
CConnection* LiveDistributionEngine::fn_bOfferConnection(CConnection* pending) {
    return fn_pTakeOverIfOpening(pending, HANDSHAKE, sizeof(HANDSHAKE), true, m_pPool.get());
}

bool LiveDistributionEngine::GetChannelId(std::array<uint8_t, DIVE_ID_SIZE>& out) {
    return m_pMediator && m_pMediator->GetChannelId(out.data());
}

bool LiveDistributionEngine::IsSource() {
    return m_pMediator && m_pMediator->IsSource();
}

// Only a packet of header kind counts as the stream header.
bool LiveDistributionEngine::GetStreamHeader(StreamPacket& out) {
    return m_pMediator && m_pMediator->GetStreamHeader(out) &&
           out.GetKind() == STREAM_PACKET_HEADER;
}

// The channel takes the raw header; the mediator is told only when the channel can give a copy
// back as a packet.
void LiveDistributionEngine::TakeStreamHeader(const uint8_t* bytes, uint32_t length) {
    LiveChannel* channel = m_pMediator ? m_pMediator->GetChannel() : nullptr;
    if (!channel)
        return;
    channel->TakeStreamHeader(bytes, length);
    StreamPacket header;
    if (channel->CopyStreamHeader(header))
        m_pMediator->OnStreamHeader(header);
}

// On a mediator miss, the writer is cut back to its earlier length, so any partial write is
// dropped before the request window writes its copy.
bool LiveDistributionEngine::ServePacket(uint32_t seq, CByteBuffer& writer) {
    const size_t before = writer.fn_nLength();
    if (m_pMediator && m_pMediator->ReadWindowPacket(seq, writer))
        return true;
    (void)writer.fn_bSetLength(before);
    return m_pWindow->ServePacket(seq, writer);
}

StoreResult LiveDistributionEngine::StorePacket(uint32_t seq, uint32_t lengthField,
                                                const uint8_t* bytes, uint32_t present) {
    return m_pWindow->StorePacket(seq, lengthField, bytes, present);
}

// A source's map comes from the mediator's window alone; a viewer's map also folds in the request
// window's base and text.
BufferMap LiveDistributionEngine::BuildBufferMap() {
    if (!m_pMediator)
        return BufferMap();
    std::string windowText;
    m_pMediator->GetWindowBitmap(windowText);
    const uint32_t first = m_pMediator->GetWindowFirst();
    if (IsSource())
        return fn_cSourceBufferMap(first, windowText);
    return fn_cViewerBufferMap(first, windowText, m_pWindow->GetBase(), m_pWindow->GetText());
}

void LiveDistributionEngine::ResetWindow() {
    if (m_pMediator)
        m_pMediator->ResetWindow();
}

void LiveDistributionEngine::GetTrackerPeers(std::vector<PeerRecord>& peers) {
    if (m_pMediator)
        m_pMediator->GetTrackerPeers(peers);
}

bool LiveDistributionEngine::AdmitAddress(const PeerAddress& address) {
    return m_pMediator && m_pMediator->AdmitAddress(address);
}

PeerAddress LiveDistributionEngine::GetOwnAddress() {
    return PeerAddress{fn_sLocalAddress(), fn_usLocalPort()};
}

// Pool before window: the pool's reset closes connections and cancels its wait before the window
// it requests into is emptied.
void LiveDistributionEngine::ResetChannelState() {
    m_pPool->Reset();
    m_pWindow->Reset();
}
