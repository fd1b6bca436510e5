// The engines larkspur-node runs, started in the engine-start order and stopped in
// the reverse order: packet lists, tracker engine, local store, program client,
// video-on-demand engine, shared listener. Only what a command needs is started;
// this is the node's one place for engine start and stop.
#pragma once

#include <memory>
#include <string>

class CBTVODLFS;
class CBTVODProtocol;
class CListener;
class CProgClientProtocol;
class CTrackerProtocol;

class CNodeEngines {
public:
    struct Needs {
        // The program client's connections (fetching a program's torrent).
        bool bProgramConnections = false;
    };

    CNodeEngines();
    ~CNodeEngines();
    CNodeEngines(const CNodeEngines&) = delete;
    CNodeEngines& operator=(const CNodeEngines&) = delete;

    // False, with a one-line reason, when an engine or the listening port fails.
    [[nodiscard]] bool fn_bStart(const Needs& needs, std::string& error);

    CBTVODProtocol& fn_rVod() { return *m_pVod; }
    CBTVODLFS& fn_rStore() { return *m_pStore; }
    CProgClientProtocol& fn_rPrograms() { return *m_pPrograms; }
    CTrackerProtocol& fn_rTracker() { return *m_pTracker; }
    const std::string& fn_sDataFolder() const { return m_sDataFolder; }
    // "task_torrent/" of the data folder (made by fn_bStart).
    std::string fn_sTorrentFolder() const { return m_sDataFolder + "task_torrent/"; }

private:
    std::string m_sDataFolder;
    bool m_bBuffers = false;
    std::unique_ptr<CTrackerProtocol> m_pTracker;
    std::unique_ptr<CBTVODLFS> m_pStore;
    std::unique_ptr<CProgClientProtocol> m_pPrograms;
    std::unique_ptr<CBTVODProtocol> m_pVod;
    std::unique_ptr<CListener> m_pListener;
    bool m_bListening = false;
    bool m_bProgramConnections = false;
};
