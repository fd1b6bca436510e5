/*
 * Builds a CEngineBridge over fake engines and gives tests helpers to start it with a temporary
 * data folder, add fake torrents as tasks and read records written since the last look.
 */
#include "BridgeFixture.h"

#include "Folders.h"

BridgeFixture::BridgeFixture() {
    auto engines = std::make_unique<CFakeEngines>();
    // The raw pointer is taken before ownership moves into the bridge and stays valid only as long
    // as the bridge lives.
    m_pEngines = engines.get();
    m_pBridge = std::make_unique<CEngineBridge>(m_cPanel, std::move(engines));
}

void BridgeFixture::fn_vStart() {
    BridgeOptions options;
    options.sDataFolder = m_cDir.fn_sPath();
    options.sLiveTracker = "http://127.0.0.1:9/announce";
    // A failed assertion returns only from this helper, so the frame is then left unattached.
    ASSERT_EQ(m_pBridge->StartEngines(options), EngineStartResult::Started);
    m_pBridge->AttachPlayer(&m_cFrame);
}

size_t BridgeFixture::fn_nAddTask(const std::string& pair) {
    const std::string folder = m_cDir.fn_sPath() + "in/";
    EXPECT_TRUE(fn_bMakeFolders(folder));
    const std::string path = fn_sWriteFakeTorrent(folder + pair + ".torrent", pair);
    EXPECT_EQ(m_pBridge->OpenTorrentFile(path), OpenTorrentResult::Added);
    // The new task is taken to be the last one, so its number is the count minus one.
    return m_pBridge->fn_nTaskCount() - 1;
}

std::vector<std::string> BridgeFixture::fn_vNewRecords() {
    const std::vector<std::string> all = m_pEngines->fn_vRecordNames();
    // Skips the records already returned; with 5 records and 3 seen this returns the last 2 and
    // sets the count to 5.
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(m_nRecordsSeen),
                                   all.end());
    m_nRecordsSeen = all.size();
    return fresh;
}
