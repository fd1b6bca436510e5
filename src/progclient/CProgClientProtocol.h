// The program client: keeps the program server informed of the programs this
// client offers and delivers the usage records (engine A, CProgClientConnPool),
// and keeps the program list of the list page (engine B, CProgListPool). It
// declines every incoming connection; it is registered with the listener only so
// that it knows the local address to tell the server.
#pragma once

#include "CNetEngine.h"
#include "CProgClientConnPool.h"
#include "CProgClientModuleVar.h"
#include "CProgListPool.h"
#include "CProtocol.h"
#include "FinalContact.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CProgClientProtocol : public CProtocol {
public:
    CProgClientProtocol() = default;
    ~CProgClientProtocol() override;

    // The program list (CProgListPool); empty results before fn_bCreate.
    virtual int GetAllPrograms(std::vector<ListedProgram>& programs);
    virtual int GetProgramLists(std::vector<ProgramCategory>& vod,
                                std::vector<ProgramCategory>& live);
    virtual int GetYourIp(std::string& text);
    virtual int GetYourMask(std::string& text);
    virtual bool FetchProgramTorrent(const ProgramRecord& record, const std::string& destination,
                                     const std::string& url);

    // The program table and the usage records (CProgClientConnPool). Before
    // fn_vCreate they change nothing: AddLiveProgram then reports 1 for a record that
    // is not live and 2 for one that is.
    virtual void AddProgram(const ProgramRecord& record, const std::string& torrentPath);
    virtual bool MarkProgram(const ProgramRecord& record);
    virtual int AddLiveProgram(const ProgramRecord& record);
    virtual void RemoveProgram(const ProgramRecord& record);
    virtual void WriteUsageRecord(const std::string& text);
    // Before the stop: one contact, within `limit`, for what is still queued.
    [[nodiscard]] FinalContact fn_eFinalContact(std::chrono::milliseconds limit);

    // Registers the module variables, then makes both engines and both pools.
    virtual void fn_vCreate();
    // Starts engine A, then engine B.
    virtual bool fn_bStart();
    // Stops engine A, then engine B.
    virtual void fn_vStop();
    // Stops, then deletes the pools (with their connections) and the engines.
    virtual void fn_vDelete();
    // It takes no connection.
    bool fn_bMayClaim(const uint8_t*, size_t) override { return false; }

private:
    CProgClientModuleVar m_cModuleVar;
    std::unique_ptr<CNetEngine> m_pServerEngine;
    std::unique_ptr<CProgClientConnPool> m_pServerPool;
    std::unique_ptr<CNetEngine> m_pListEngine;
    std::unique_ptr<CProgListPool> m_pListPool;
    // Both engines run (set by fn_bStart, cleared by fn_vStop).
    bool m_bStarted = false;
};
