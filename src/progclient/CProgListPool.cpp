/*
 * Keeps the last program list page under m_mxLists and hands out copies of it. The timer tick
 * starts a page fetch once per check period while none is running, and the fetch's connection
 * passes the body to fn_vTakePage. A torrent download runs on a connection of its own while the
 * caller blocks on a shared waiter.
 */
#include "CProgListPool.h"

#include "CProgClientModuleVar.h"
#include "CProgListConnection.h"
#include "CTimeService.h"
#include "CTorrentFetchWaiter.h"
#include "HttpUrl.h"

#include <cstring>

CProgListPool::CProgListPool(CNetEngine* engine) : CConnectionsPool(engine) {
    // The page host and port are parsed once here; a URL that does not split leaves the host
    // empty, which stops every page fetch.
    if (!fn_bSplitHttpUrl(g_sPOPULAR_PROG_URL.fn_sGet(), m_sPageHost, m_usPagePort))
        m_sPageHost.clear();
}

int CProgListPool::GetAllPrograms(std::vector<ListedProgram>& programs) {
    programs.clear();
    std::lock_guard<std::mutex> lock(m_mxLists);
    // The VOD categories come first, then the live ones, flattened into one list.
    for (const auto* list : {&m_vVod, &m_vLive}) {
        for (const ProgramCategory& category : *list)
            programs.insert(programs.end(), category.vPrograms.begin(), category.vPrograms.end());
    }
    return static_cast<int>(programs.size());
}

int CProgListPool::GetProgramLists(std::vector<ProgramCategory>& vod,
                                   std::vector<ProgramCategory>& live) {
    std::lock_guard<std::mutex> lock(m_mxLists);
    vod = m_vVod;
    live = m_vLive;
    // The count covers every program in all categories: VOD categories of 3 and 1 and a live one
    // of 2 give 6.
    size_t count = 0;
    for (const auto* list : {&vod, &live}) {
        for (const ProgramCategory& category : *list)
            count += category.vPrograms.size();
    }
    return static_cast<int>(count);
}

int CProgListPool::GetYourIp(std::string& text) {
    std::lock_guard<std::mutex> lock(m_mxLists);
    text = m_sYourIp;
    return 0;
}

int CProgListPool::GetYourMask(std::string& text) {
    std::lock_guard<std::mutex> lock(m_mxLists);
    text = m_sYourMask;
    return 0;
}

std::string CProgListPool::fn_sListedUrl(const uint8_t id[20]) {
    std::lock_guard<std::mutex> lock(m_mxLists);
    // Only the VOD categories are searched and the first matching id wins; no match gives an empty
    // link.
    for (const ProgramCategory& category : m_vVod) {
        for (const ListedProgram& program : category.vPrograms) {
            if (std::memcmp(program.cRecord.aId, id, sizeof(program.cRecord.aId)) == 0)
                return program.sLink;
        }
    }
    return {};
}

bool CProgListPool::FetchProgramTorrent(const ProgramRecord& record, const std::string& destination,
                                        const std::string& url) {
    if (record.nKind != PROGRAM_KIND_VOD)
        return false;
    // An explicit URL overrides the listed link.
    const std::string source = url.empty() ? fn_sListedUrl(record.aId) : url;
    if (source.empty())
        return false;
    std::string host;
    uint16_t port = 80;
    // A URL that names no HTTP server, or a connect refused at once, fails at once.
    if (!fn_bSplitHttpUrl(source, host, port))
        return false;
    // The waiter is shared, so it stays alive for both the connection and this blocked caller.
    auto waiter = std::make_shared<CTorrentFetchWaiter>();
    auto* connection = new CProgListConnection(this, source, destination, waiter);
    if (!connection->fn_bStart(host, port)) {
        connection->fn_vDestroy();
        return false;
    }
    fn_vAddConnection(connection);
    // The connection ends the wait when it closes, delivered or not; the limit
    // bounds a server that never answers.
    return waiter->fn_bWait(TORRENT_WAIT_LIMIT_US);
}

bool CProgListPool::fn_bOnTimer() {
    const int64_t now = fn_nNowMillis();
    // The check time advances even when a fetch is still running or there is no host, so the next
    // attempt waits a full period.
    if (!fn_bIsStopped() && now - m_nLastPageCheck > PAGE_CHECK_PERIOD_MS) {
        if (!m_bPageBusy && !m_sPageHost.empty()) {
            // The busy flag is set before the start, and is cleared here only when the connection
            // could not be started.
            m_bPageBusy = true;
            auto* connection = new CProgListConnection(this, g_sPOPULAR_PROG_URL.fn_sGet());
            if (connection->fn_bStart(m_sPageHost, m_usPagePort)) {
                fn_vAddConnection(connection);
            } else {
                connection->fn_vDestroy();
                m_bPageBusy = false;
            }
        }
        m_nLastPageCheck = now;
    }
    return CConnectionsPool::fn_bOnTimer();
}

void CProgListPool::fn_vTakePage(std::string_view body) {
    ProgramPage page;
    // A page that does not parse keeps the previous lists.
    if (!fn_bParseProgramPage(body, page))
        return;
    std::lock_guard<std::mutex> lock(m_mxLists);
    m_vVod = std::move(page.vVod);
    m_vLive = std::move(page.vLive);
    // The lists are always replaced, but the address and the mask only when the page carries them.
    if (page.sYourIp)
        m_sYourIp = std::move(*page.sYourIp);
    if (page.sYourMask)
        m_sYourMask = std::move(*page.sYourMask);
}
