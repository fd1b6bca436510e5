// A video-on-demand node inside the test process: a store on its own folder, the
// engine, a listener on an ephemeral loopback port, and a tracker booster whose peer
// list the test sets. Several nodes in one process talk to each other over loopback.
#pragma once

#include "CBTVODLFS.h"
#include "CBTVODProtocol.h"
#include "CListener.h"
#include "CTrackerProtocol.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Loads torrents and makes them like the tracker engine, but announces nowhere:
// the peers of every info-hash are the ones the test set.
class CTestBooster : public CTrackerProtocol {
public:
    bool fn_bGetPeers(const uint8_t infoHash[20], std::vector<PeerAddress>& peers) override;
    bool fn_bAnnounceTask(const BTVODTaskInfo& info, const PeerAddress& local) override;
    bool fn_bLoadAndAnnounce(const std::string& torrentPath, const PeerAddress& local,
                             BTVODTaskInfo& info) override;
    void fn_vForgetHash(const uint8_t infoHash[20]) override;

    void fn_vSetPeers(std::vector<PeerAddress> peers);

private:
    std::mutex m_mxPeers;
    std::vector<PeerAddress> m_vPeers;
};

class CVodTestNode {
public:
    // `folder` ends with '/'.
    explicit CVodTestNode(const std::string& folder);
    ~CVodTestNode();

    CBTVODProtocol& engine() { return *m_pEngine; }
    CBTVODLFS& store() { return *m_pStore; }
    CTestBooster& booster() { return m_cBooster; }
    PeerAddress address() const;
    const std::string& folder() const { return m_sFolder; }

private:
    std::string m_sFolder;
    CTestBooster m_cBooster;
    std::unique_ptr<CBTVODLFS> m_pStore;
    std::unique_ptr<CBTVODProtocol> m_pEngine;
    std::unique_ptr<CListener> m_pListener;
};

// Sets up the runtime and the packet lists once for the test program, and lifts the
// engine's speed limits so that tests run at loopback speed.
void fn_vVodTestEnvironment();
