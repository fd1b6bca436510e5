/*
 * Forwards the program client's calls to its two pools, with fixed empty or default results while
 * a pool does not exist. It also owns both engines and both pools from creation through start,
 * stop and deletion.
 */
#include "CProgClientProtocol.h"

CProgClientProtocol::~CProgClientProtocol() {
    fn_vDelete();
}

int CProgClientProtocol::GetAllPrograms(std::vector<ListedProgram>& programs) {
    // Without a list pool both output lists are emptied and the count is 0.
    if (!m_pListPool) {
        programs.clear();
        return 0;
    }
    return m_pListPool->GetAllPrograms(programs);
}

int CProgClientProtocol::GetProgramLists(std::vector<ProgramCategory>& vod,
                                         std::vector<ProgramCategory>& live) {
    if (!m_pListPool) {
        vod.clear();
        live.clear();
        return 0;
    }
    return m_pListPool->GetProgramLists(vod, live);
}

int CProgClientProtocol::GetYourIp(std::string& text) {
    // Unlike the lists, the text is left as it was when there is no pool.
    return m_pListPool ? m_pListPool->GetYourIp(text) : 0;
}

int CProgClientProtocol::GetYourMask(std::string& text) {
    return m_pListPool ? m_pListPool->GetYourMask(text) : 0;
}

bool CProgClientProtocol::FetchProgramTorrent(const ProgramRecord& record,
                                              const std::string& destination,
                                              const std::string& url) {
    return m_pListPool && m_pListPool->FetchProgramTorrent(record, destination, url);
}

void CProgClientProtocol::AddProgram(const ProgramRecord& record, const std::string& torrentPath) {
    if (m_pServerPool)
        m_pServerPool->AddProgram(record, torrentPath);
}

bool CProgClientProtocol::MarkProgram(const ProgramRecord& record) {
    return m_pServerPool && m_pServerPool->MarkProgram(record);
}

int CProgClientProtocol::AddLiveProgram(const ProgramRecord& record) {
    if (!m_pServerPool)
        return record.nKind == PROGRAM_KIND_LIVE ? 2 : 1;
    return m_pServerPool->AddLiveProgram(record);
}

void CProgClientProtocol::RemoveProgram(const ProgramRecord& record) {
    if (m_pServerPool)
        m_pServerPool->RemoveProgram(record);
}

void CProgClientProtocol::WriteUsageRecord(const std::string& text) {
    if (m_pServerPool)
        m_pServerPool->WriteUsageRecord(text);
}

FinalContact CProgClientProtocol::fn_eFinalContact(std::chrono::milliseconds limit) {
    // The flag is true only after both engines started, which also means the server pool exists.
    if (!m_bStarted)
        return FinalContact::NotContacting;
    return m_pServerPool->fn_eFinalContact(limit);
}

void CProgClientProtocol::fn_vCreate() {
    // A second call does nothing, since the server engine already exists.
    if (m_pServerEngine)
        return;
    CModuleVarRegistry::fn_pGet()->fn_vRegisterModule(CProgClientModuleVar::MODULE, &m_cModuleVar);
    m_pServerEngine = std::make_unique<CNetEngine>();
    m_pListEngine = std::make_unique<CNetEngine>();
    m_pServerPool = std::make_unique<CProgClientConnPool>(m_pServerEngine.get(), this);
    m_pListPool = std::make_unique<CProgListPool>(m_pListEngine.get());
}

bool CProgClientProtocol::fn_bStart() {
    if (!m_pServerEngine)
        return false;
    bool started = true;
    for (CNetEngine* engine : {m_pServerEngine.get(), m_pListEngine.get()})
        started = engine->fn_vStartEngine() && engine->fn_vStartMonitor() && started;
    m_bStarted = started;
    return started;
}

void CProgClientProtocol::fn_vStop() {
    // It is cleared first, so a final contact asked for during the stop returns NotContacting.
    m_bStarted = false;
    for (CNetEngine* engine : {m_pServerEngine.get(), m_pListEngine.get()}) {
        if (engine) {
            engine->fn_vStopMonitor();
            engine->fn_vStopEngine();
        }
    }
}

void CProgClientProtocol::fn_vDelete() {
    if (!m_pServerEngine)
        return;
    fn_vStop();
    // The server pool goes before the engines because its destructor leaves its engine, which must
    // still exist.
    m_pServerPool.reset();
    m_pListPool.reset();
    m_pServerEngine.reset();
    m_pListEngine.reset();
    CModuleVarRegistry::fn_pGet()->fn_vRegisterModule(CProgClientModuleVar::MODULE, nullptr);
}
