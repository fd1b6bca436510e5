// Back-pressure on receive: while the store has too many received pieces waiting for
// the disk, a connection takes no more bytes from its peer (they wait in the socket);
// below the bound it reads up to its receive-buffer bound again.
#include "CBTVODConnection.h"
#include "CBTVODConnectionsPool.h"
#include "CIntfVODPoolHost.h"
#include "VodNodeFixture.h"

#include <gtest/gtest.h>

namespace {
// An engine whose store reports a set number of pending writes and nothing else.
class CPendingWritesHost : public CIntfVODPoolHost {
public:
    size_t nPending = 0;

    bool fn_bIsLanPeer(const std::string&) override { return true; }
    void fn_vOnPiecesReceived(int32_t, const PeerAddress&, const std::vector<uint32_t>&,
                              CBTVODPacket*) override {}
    void fn_vOnPeerEvent(BTVODMessageType, int32_t, const PeerAddress&) override {}
    CBTVODPieceMessage* fn_pReadPiece(int32_t, int64_t, int32_t) override { return nullptr; }
    void fn_vGetTorrentPieceBitmap(int32_t, uint8_t*, uint32_t& length) override { length = 0; }
    float fn_fProgress(int32_t) override { return 0.0f; }
    void fn_vAddUploaded(int32_t, uint64_t) override {}
    size_t fn_nPendingWrites() override { return nPending; }
    void fn_vSendReport(const std::string&, const std::string&) override {}
};

// Shows the connection's receive bound, which the network core asks before each read.
class CReadBoundProbe : public CBTVODConnection {
public:
    using CBTVODConnection::CBTVODConnection;
    using CBTVODConnection::fn_nMaxBuffered;
};
} // namespace

TEST(VodBackPressure, ReadsPauseWhileTheStoreLagsAndResumeBelowTheBound) {
    fn_vVodTestEnvironment();
    CPendingWritesHost host;
    CBTVODConnectionsPool pool(nullptr, &host, 6881, "");
    auto* connection = new CReadBoundProbe(&pool);
    constexpr size_t BOUND = CBTVODConnection::PENDING_WRITES_BOUND;
    constexpr size_t FULL = CBTVODConnection::RECEIVE_BUFFER_BOUND;
    const struct {
        size_t nPending;
        size_t nWant;
    } cases[] = {
        {0, FULL}, {BOUND - 1, FULL}, {BOUND, FULL}, {BOUND + 1, 0}, {SIZE_MAX, 0}, {10, FULL},
    };
    for (const auto& c : cases) {
        host.nPending = c.nPending;
        EXPECT_EQ(connection->fn_nMaxBuffered(), c.nWant) << "pending " << c.nPending;
    }
    connection->fn_vDestroy();
}
