// The program list: every 30 seconds the page named by "PROGCLIENT:g_sPOPULAR_PROG_URL"
// is fetched and parsed into categories of video-on-demand programs and groups of
// live channels, with the client's address and mask as the page server sees them.
// The same pool downloads a listed program's torrent file for a waiting caller.
#pragma once

#include "CConnectionsPool.h"
#include "ProgramPage.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CProgListPool : public CConnectionsPool {
public:
    static constexpr int64_t PAGE_CHECK_PERIOD_MS = 30000;
    static constexpr int64_t TORRENT_WAIT_LIMIT_US = 120000000;

    // Takes the page server's host and port from the page URL as it is now; without
    // a usable URL no page is ever fetched.
    explicit CProgListPool(CNetEngine* engine);
    // Leaves the engine first: its tick must not run on a half-destroyed pool.
    ~CProgListPool() override { fn_vLeaveEngine(); }

    // Every video-on-demand program, then every live one, in list order; the count.
    int GetAllPrograms(std::vector<ListedProgram>& programs);
    // Copies of both lists; the number of programs in them.
    int GetProgramLists(std::vector<ProgramCategory>& vod, std::vector<ProgramCategory>& live);
    int GetYourIp(std::string& text);
    int GetYourMask(std::string& text);
    // Downloads a video-on-demand program's torrent file to `destination` from `url`,
    // or from its listed URL when `url` is empty, and waits for it up to
    // TORRENT_WAIT_LIMIT_US. True when the file was written.
    bool FetchProgramTorrent(const ProgramRecord& record, const std::string& destination,
                             const std::string& url);

    // The page check, then the connections' ticks.
    bool fn_bOnTimer() override;

    // From the page connection: a 200 response's body, and the connection's end.
    void fn_vTakePage(std::string_view body);
    void fn_vPageDone() { m_bPageBusy = false; }
    // Set while a page fetch connection exists.
    bool fn_bIsPageBusy() const { return m_bPageBusy; }

private:
    // The URL of the first listed video-on-demand program with this id, or empty.
    std::string fn_sListedUrl(const uint8_t id[20]);

    std::mutex m_mxLists;
    std::vector<ProgramCategory> m_vVod;
    std::vector<ProgramCategory> m_vLive;
    std::string m_sYourIp = "0.0.0.0";
    std::string m_sYourMask = "255.255.255.0";

    std::string m_sPageHost;
    uint16_t m_usPagePort = 80;
    std::atomic<bool> m_bPageBusy{false};
    int64_t m_nLastPageCheck = 0;
};
