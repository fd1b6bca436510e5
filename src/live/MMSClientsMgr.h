// The local stream server's connections: the players' and, on a source node, the
// one connection to the origin stream server, which the periodic pass opens while
// an origin is set and none is open. Successive origin connections alternate
// between starting with the describe request and starting with the play request.
#pragma once

#include "CConnectionsPool.h"
#include "OriginAddress.h"
#include "OriginFeed.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class MMSEngine;

enum OriginState {
    // No origin address: this node serves players only.
    ORIGIN_NONE,
    // A connection is being made, or the last one failed and the next waits.
    ORIGIN_CONNECTING,
    ORIGIN_CONNECTED,
};

struct LiveStreamStats {
    OriginState eOrigin = ORIGIN_NONE;
    // Origin connections established and origin frames taken into the window.
    uint64_t nOriginConnections = 0;
    uint64_t nOriginFrames = 0;
    int nPlayers = 0;
};

const char* fn_sOriginStateText(OriginState state);

class MMSClientsMgr : public CConnectionsPool {
public:
    MMSClientsMgr(CNetEngine* engine, MMSEngine* mms);
    ~MMSClientsMgr() override;

    bool fn_bOnTimer() override;
    CConnection* fn_pCreateConnection() override;

    // Applies an origin URL (empty: none) and starts a new origin numbering; an open
    // connection to another origin is closed.
    void SetOrigin(const std::string& url);
    OriginAddress GetOrigin();
    // The origin connection closed; `delivered` when it brought a header or data.
    void OnOriginClosed(bool delivered);
    void OnOriginConnected() { ++m_nOriginConnections; }
    void OnOriginFrame() { ++m_nOriginFrames; }
    // A restarted origin began a new run: players answered before must start over.
    void OnNewOriginRun();
    uint64_t GetStreamRun() const { return m_nStreamRun.load(); }
    OriginSequenceMap& GetSequenceMap() { return m_cSequenceMap; }
    MMSEngine* GetEngine() const { return m_pMMS; }
    LiveStreamStats GetStats();

private:
    void fn_vConnectOrigin();

    std::atomic<bool> m_bOriginConnected{false};
    std::atomic<bool> m_bDescribeFirst{true};
    MMSEngine* m_pMMS;
    std::mutex m_mxOrigin;
    OriginAddress m_cOrigin;
    // Changed only while the stream engine is stopped (channel start); used by the
    // origin connection on the engine's read thread.
    OriginSequenceMap m_cSequenceMap;
    std::atomic<int64_t> m_nNextAttemptMs{0};
    std::atomic<uint64_t> m_nOriginConnections{0};
    std::atomic<uint64_t> m_nOriginFrames{0};
    std::atomic<uint64_t> m_nStreamRun{0};
};
