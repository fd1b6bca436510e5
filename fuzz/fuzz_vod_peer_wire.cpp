// The peer wire decoder and message handlers over arbitrary bytes after a valid
// handshake, cut into two receives at a point the input chooses. Whatever arrives,
// the connection never reads past its buffer, never queues more uploads than its
// bound, and leaves in its buffer only the start of one frame it may still accept.
#include "BTVODPeerWire.h"
#include "CBTVODConnection.h"
#include "CBTVODConnectionsPool.h"
#include "CByteBuffer.h"
#include "CIntfVODPoolHost.h"
#include "CPacket.h"
#include "CPlatformFactory.h"
#include "FuzzCheck.h"
#include "NetBuffers.h"

#include <cstring>
#include <vector>

namespace {
// The engine as the connections see it, answering from nothing.
class CStandInHost : public CIntfVODPoolHost {
public:
    bool fn_bIsLanPeer(const std::string&) override { return true; }
    void fn_vOnPiecesReceived(int32_t, const PeerAddress&, const std::vector<uint32_t>& pieces,
                              CBTVODPacket* packet) override {
        check(packet != nullptr && !pieces.empty());
    }
    void fn_vOnPeerEvent(BTVODMessageType, int32_t, const PeerAddress&) override {}
    CBTVODPieceMessage* fn_pReadPiece(int32_t, int64_t offset, int32_t length) override {
        check(offset >= 0 && length > 0 && length <= int32_t(BTVOD_MAX_REQUEST_LENGTH));
        CBTVODPieceMessage* message = CBTVODPieceMessage::fn_pCreate();
        std::vector<uint8_t> zeros(static_cast<size_t>(length));
        if (message && !message->fn_bFill(offset, zeros.data(), zeros.size(), 32768)) {
            message->fn_vRelease();
            return nullptr;
        }
        return message;
    }
    void fn_vGetTorrentPieceBitmap(int32_t, uint8_t* out, uint32_t& length) override {
        std::memset(out, 0xFF, length);
    }
    float fn_fProgress(int32_t) override { return 100.0f; }
    void fn_vAddUploaded(int32_t, uint64_t) override {}
    size_t fn_nPendingWrites() override { return 0; }
    void fn_vSendReport(const std::string&, const std::string&) override {}
};

struct World {
    World() {
        check(CPlatformFactory::fn_rGet().fn_bInitRuntime());
        fn_vCreateNetBuffers();
        info.nTaskKey = 1;
        for (int i = 0; i < 20; ++i)
            info.aInfoHash[i] = static_cast<uint8_t>(i * 7 + 1);
        info.nPieceLength = 32768;
        info.nPieceCount = 13; // not a multiple of 8
        info.nTotalLength = 13 * 32768 - 100;
        info.sName = "fuzz";
        pool = new CBTVODConnectionsPool(nullptr, &host, 6881, "");
        pool->fn_bAddTask(info);
    }
    CStandInHost host;
    BTVODTaskInfo info;
    CBTVODConnectionsPool* pool; // lives as long as the process
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    auto* connection = new CBTVODConnection(world.pool);
    uint8_t handshake[BTVOD_HANDSHAKE_SIZE];
    const uint8_t peerId[20] = {'-', 'F', 'Z', '0', '0', '0', '1', '-'};
    fn_vBuildHandshake(world.info.aInfoHash, peerId, handshake);
    std::vector<uint8_t> bytes(handshake, handshake + sizeof(handshake));
    bytes.insert(bytes.end(), data, data + size);
    const size_t cut = size > 0 ? BTVOD_HANDSHAKE_SIZE + data[0] % (size + 1) : bytes.size();

    CByteBuffer buffer;
    for (size_t part = 0; part < 2; ++part) {
        const size_t from = part == 0 ? 0 : cut;
        const size_t to = part == 0 ? cut : bytes.size();
        check(buffer.fn_bAppendBytes(bytes.data() + from, to - from));
        while (CIntfPacket* packet = connection->fn_pDecodePacket(&buffer)) {
            connection->fn_bOnPacket(packet);
            packet->fn_vRelease();
        }
        connection->fn_bOnTimer();
    }
    check(connection->fn_nQueuedUploads() <= CBTVODConnection::MAX_QUEUED_UPLOADS);
    if (connection->fn_eState() == BTVODWireState::ESTABLISHED) {
        uint32_t length = 0;
        const BTVODFrameCheck left = fn_eCheckFrame(buffer.fn_pData(), buffer.fn_nLength(),
                                                    fn_nMaxMessageLength(13), length);
        check(left == BTVODFrameCheck::FRAME_INCOMPLETE);
    }
    connection->fn_vDestroy();
    return 0;
}
