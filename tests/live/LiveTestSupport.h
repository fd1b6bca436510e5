// Test equipment of the live engines: stream frames built byte by byte, stand-ins
// for the tracker engine and the program client that record what they are asked,
// and a mediator-backed channel on a listener for the stream server tests.
#pragma once

#include "CIntfTrackerBooster.h"
#include "CListener.h"
#include "CProgClientProtocol.h"
#include "CProtocol.h"
#include "DiveMediator.h"
#include "LiveChannel.h"
#include "StreamPacket.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lt {

std::string u16le(uint16_t value);
std::string u32le(uint32_t value);
// A "$" frame: tag letter, 16-bit little-endian length, then `body`.
std::string frame(char letter, const std::string& body);
// A "$D" frame with a location number and `payload` after the 8-byte frame head.
std::string dataFrame(uint32_t location, const std::string& payload);
// A packet with the given kind, number and payload.
StreamPacket packet(int32_t kind, uint32_t seq, const std::string& payload);
std::string payloadOf(const StreamPacket& packet);
// `prefix` followed by the number in decimal.
std::string numbered(const char* prefix, uint32_t number);

// The tracker engine as the mediator sees it: announces are recorded, peers are
// whatever the test sets.
class FakeTracker : public CProtocol, public CIntfTrackerBooster {
public:
    struct Announce {
        PeerAddress cTracker;
        PeerAddress cLocal;
        std::string sHash;
    };

    bool fn_bGetPeers(const uint8_t infoHash[20], std::vector<PeerAddress>& peers) override;
    bool fn_bAddAnnounce(const PeerAddress& tracker, const PeerAddress& local,
                         const uint8_t infoHash[20]) override;
    bool fn_bLoadTaskInfo(const std::string&, BTVODTaskInfo&, std::string*) override {
        return false;
    }
    bool fn_bAnnounceTask(const BTVODTaskInfo&, const PeerAddress&) override { return false; }
    bool fn_bLoadAndAnnounce(const std::string&, const PeerAddress&, BTVODTaskInfo&) override {
        return false;
    }
    bool fn_bLoadAndAnnounceEx(const std::string&, const PeerAddress&, uint8_t[20], int32_t&,
                               int32_t&) override {
        return false;
    }
    bool fn_bLoadAndAnnounceHash(const std::string&, const PeerAddress&, uint8_t[20]) override {
        return false;
    }
    void fn_vForgetHash(const uint8_t[20]) override {}
    void fn_vGetPeerSources(const uint8_t[20], std::map<PeerAddress, PeerAddress>&) override {}
    bool fn_bMakeTorrentFile(const std::string&, const std::string&, const std::string&,
                             const CTorrentInfo::Progress&, std::string*) override {
        return false;
    }
    bool fn_bStartTracker() override { return true; }
    void fn_vDeleteTracker() override {}

    void setPeers(const std::string& hash, std::vector<PeerAddress> peers);
    std::vector<Announce> announces();

private:
    std::mutex m_mutex;
    std::string m_sPeerHash;
    std::vector<PeerAddress> m_vPeers;
    std::vector<Announce> m_vAnnounces;
};

// The program client's table operations, recorded.
class FakeProgramClient : public CProgClientProtocol {
public:
    struct Call {
        std::string sOperation;
        ProgramRecord cRecord;
    };

    void AddProgram(const ProgramRecord& record, const std::string& torrentPath) override;
    int AddLiveProgram(const ProgramRecord& record) override;
    void RemoveProgram(const ProgramRecord& record) override;
    // The program list of the page: whatever the test puts in vListed.
    int GetAllPrograms(std::vector<ListedProgram>& programs) override;
    std::vector<Call> calls();

    std::vector<ListedProgram> vListed;

private:
    std::mutex m_mutex;
    std::vector<Call> m_vCalls;
};

// A mediator with a listener on 127.0.0.1 (not started), the stand-ins attached,
// and the channel the engine bridge would start; everything is taken down in the
// order of an engine stop.
class MediatorRig {
public:
    MediatorRig();
    ~MediatorRig();
    MediatorRig(const MediatorRig&) = delete;
    MediatorRig& operator=(const MediatorRig&) = delete;

    // The channel start up to, not including, the channel's own Start.
    LiveChannel& prepareChannel(const LiveChannelSettings& settings);
    // The whole channel start; false when the mediator did not start.
    [[nodiscard]] bool startChannel(const LiveChannelSettings& settings);

    CListener listener;
    FakeTracker tracker;
    FakeProgramClient programs;
    DiveMediator mediator{&tracker};
    std::unique_ptr<LiveChannel> channel;
};

} // namespace lt
