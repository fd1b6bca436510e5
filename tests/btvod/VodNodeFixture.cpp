/*
 * Builds the in-process video-on-demand node used by tests, a tracker booster that hands out a
 * test-set peer list, and the one-time process setup. The booster keeps a single peer list under a
 * mutex that it returns for every info-hash, and it loads torrents without announcing them. A node
 * creates its store on `folder/media/` and gives the engine raw pointers to both the store and its
 * booster. It then opens a loopback listener on an ephemeral port and registers the engine with
 * it. The destructor takes everything down in the reverse order.
 */
#include "VodNodeFixture.h"

#include "CModuleVarRegistry.h"
#include "CPlatformFactory.h"
#include "NetBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

bool CTestBooster::fn_bGetPeers(const uint8_t*, std::vector<PeerAddress>& peers) {
    std::lock_guard<std::mutex> guard(m_mxPeers);
    // The list is copied under the same lock that fn_vSetPeers takes, so a query never sees a
    // half-replaced list. The info-hash is ignored, so every task gets the same peers.
    peers = m_vPeers;
    return true;
}

bool CTestBooster::fn_bAnnounceTask(const BTVODTaskInfo&, const PeerAddress&) {
    return true;
}

bool CTestBooster::fn_bLoadAndAnnounce(const std::string& torrentPath, const PeerAddress&,
                                       BTVODTaskInfo& info) {
    return fn_bLoadTaskInfo(torrentPath, info);
}

void CTestBooster::fn_vForgetHash(const uint8_t*) {}

void CTestBooster::fn_vSetPeers(std::vector<PeerAddress> peers) {
    std::lock_guard<std::mutex> guard(m_mxPeers);
    m_vPeers = std::move(peers);
}

void fn_vVodTestEnvironment() {
    // The lambda runs only once per process, and its result is cached. If the runtime fails to
    // start, every later call reports a test failure again instead of retrying.
    static const bool ready = [] {
        if (!CPlatformFactory::fn_rGet().fn_bInitRuntime())
            return false;
        fn_vCreateNetBuffers();
        CModuleVarRegistry* registry = CModuleVarRegistry::fn_pGet();
        for (const char* key :
             {"BTVOD:g_nBTVOD_DEF_MAXDOWNLOAD_SPEED", "BTVOD:g_nBTVOD_DEF_MAXUPLOAD_SPEED",
              "BTVOD:g_nBTVOD_DEF_MAXLANUPLOAD_SPEED"})
            registry->fn_bSetVar(key, "0");
        // 200 matches the scan period that the peer-conduct tests rely on when they wait for
        // neighbour scans.
        registry->fn_bSetVar("BTVOD:g_nBTVOD_DEF_NBCOUNTSCAN_PERIOD", "200");
        registry->fn_bSetVar("BTVOD:g_nBTVOD_DEF_NBSTATEUPDATE_PERIOD", "200");
        registry->fn_bSetVar("BTVOD:g_nBTVOD_DEF_SPEEDUPDATE_PERIOD", "1000");
        return true;
    }();
    if (!ready)
        ADD_FAILURE() << "the network runtime could not be started";
}

CVodTestNode::CVodTestNode(const std::string& folder) : m_sFolder(folder) {
    fn_vVodTestEnvironment();
    std::filesystem::create_directories(folder + "media");
    m_pStore = std::make_unique<CBTVODLFS>();
    m_pStore->fn_vInit(folder + "media/");
    BTVODServices services;
    services.pBooster = &m_cBooster;
    services.pStore = m_pStore.get();
    // The engine holds only raw pointers to the store and the booster, so both must outlive it.
    m_pEngine = std::make_unique<CBTVODProtocol>(services);
    EXPECT_TRUE(m_pEngine->fn_bStart());
    m_pListener = std::make_unique<CListener>();
    m_pListener->fn_vSetLocalAddress("127.0.0.1");
    // Port 0 lets the system pick a free port. address() learns it from the engine, not from the
    // listener.
    EXPECT_TRUE(m_pListener->fn_bOpen(0));
    m_pListener->fn_vRegisterProtocol(m_pEngine.get());
    EXPECT_TRUE(m_pListener->fn_bStart());
}

CVodTestNode::~CVodTestNode() {
    // The listener is stopped before anything is freed. The engine is freed before the store,
    // because the engine still points at the store.
    m_pListener->fn_vStop();
    m_pListener.reset();
    m_pEngine.reset();
    m_pStore.reset();
}

PeerAddress CVodTestNode::address() const {
    PeerAddress peer;
    peer.sAddress = "127.0.0.1";
    peer.usPort = m_pEngine->fn_usLocalPort();
    return peer;
}
