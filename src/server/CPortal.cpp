#include "CPortal.h"

#include "CStoreWorker.h"
#include "HomePage.h"
#include "PortalRoutes.h"
#include "ProgramListPage.h"
#include "ServerLimits.h"
#include "ServerLog.h"
#include "ServerSettings.h"
#include "ServerText.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <ctime>

namespace {
// cpp-httplib as Debian builds it listens with a backlog of 5, too short for a
// burst of clients: the listening socket is given the system's backlog after bind.
class PortalHttpServer : public httplib::Server {
public:
    void fn_vWidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

// Threads serving connections: a keep-alive connection holds one while it is open.
constexpr size_t PORTAL_THREADS = 256;
constexpr size_t PORTAL_KEEP_ALIVE_REQUESTS = 1000;
constexpr time_t PORTAL_IO_SECONDS = 5;
// Hosts whose program list body is kept per snapshot.
constexpr size_t PORTAL_CACHED_HOSTS = 16;
constexpr size_t HOST_TEXT_MAX = 255;

bool isHostText(std::string_view host) {
    if (host.empty() || host.size() > HOST_TEXT_MAX)
        return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
                        c == ']';
        if (!ok)
            return false;
    }
    return true;
}

// The host and port under which the client reached the portal, for the links of
// the pages: the absolute request's, the Host header's, or the socket's own.
std::string linkHost(const httplib::Request& request) {
    const std::string_view absolute = fn_sAbsoluteHost(request.path);
    if (isHostText(absolute))
        return std::string(absolute);
    const std::string header = request.get_header_value("Host");
    if (isHostText(header))
        return header;
    return request.local_addr + ":" + std::to_string(request.local_port);
}

std::string settingOr(const std::map<std::string, std::string>& settings, const char* key,
                      const char* fallback) {
    const auto found = settings.find(key);
    return found == settings.end() ? fallback : found->second;
}

bool readSpeed(const std::string& text, int64_t& speed) {
    if (text.empty() || text.size() > 18)
        return false;
    speed = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        speed = speed * 10 + (c - '0');
    }
    return true;
}

void plainAnswer(httplib::Response& response, int status, const char* text) {
    response.status = status;
    response.set_content(text, "text/plain; charset=utf-8");
}
} // namespace

struct CPortal::Snapshot {
    std::vector<CatalogEntry> vCatalog;
    std::string sTextAd;
    std::string sLatestVersion;
    std::string sYourMask;

    bool fn_bSame(const Snapshot& other) const {
        return vCatalog == other.vCatalog && sTextAd == other.sTextAd &&
               sLatestVersion == other.sLatestVersion && sYourMask == other.sYourMask;
    }
    // The program list body for a host, built once per snapshot and host.
    std::shared_ptr<const std::string> fn_pBody(const std::string& host) const {
        std::lock_guard<std::mutex> lock(mxBodies);
        const auto found = mBodies.find(host);
        if (found != mBodies.end())
            return found->second;
        auto body = std::make_shared<const std::string>(fn_sProgramListBody(vCatalog, host));
        if (mBodies.size() < PORTAL_CACHED_HOSTS)
            mBodies.emplace(host, body);
        return body;
    }

    mutable std::mutex mxBodies;
    mutable std::map<std::string, std::shared_ptr<const std::string>> mBodies;
};

CPortal::CPortal(std::unique_ptr<CServerStore> store, CStoreWorker& worker)
    : m_pServer(std::make_unique<PortalHttpServer>()), m_pStore(std::move(store)),
      m_rWorker(worker) {
    auto empty = std::make_shared<Snapshot>();
    empty->sTextAd = DEFAULT_TEXT_AD;
    empty->sLatestVersion = DEFAULT_LATEST_VERSION;
    empty->sYourMask = DEFAULT_YOUR_MASK;
    m_pSnapshot.store(std::move(empty));
    fn_vRefresh();
    httplib::Server& server = *m_pServer;
    server.new_task_queue = [] { return new httplib::ThreadPool(PORTAL_THREADS); };
    server.set_keep_alive_max_count(PORTAL_KEEP_ALIVE_REQUESTS);
    server.set_keep_alive_timeout(PORTAL_IO_SECONDS);
    server.set_read_timeout(PORTAL_IO_SECONDS, 0);
    server.set_write_timeout(PORTAL_IO_SECONDS, 0);
    server.set_payload_max_length(64 * 1024);
    server.set_tcp_nodelay(true);
    // Every request is answered before the library's own routing, which would match
    // a regular expression per request.
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            fn_vHandle(request, response);
            return httplib::Server::HandlerResponse::Handled;
        });
    m_thRefresh = std::jthread([this](std::stop_token stop) { fn_vRefreshLoop(stop); });
}

CPortal::~CPortal() {
    fn_vStop();
    m_thRefresh.request_stop();
    m_cvRefresh.notify_all();
}

bool CPortal::fn_bListen(const std::string& address, uint16_t port) {
    int bound = port;
    if (port == 0)
        bound = m_pServer->bind_to_any_port(address);
    else if (!m_pServer->bind_to_port(address, port))
        bound = -1;
    if (bound <= 0) {
        fn_vServerStatus("portal cannot listen on %s:%u", address.c_str(), port);
        return false;
    }
    static_cast<PortalHttpServer&>(*m_pServer).fn_vWidenBacklog();
    m_usPort = static_cast<uint16_t>(bound);
    return true;
}

void CPortal::fn_vRun() {
    if (!m_pServer->listen_after_bind())
        fn_vServerStatus("portal stopped serving");
}

bool CPortal::fn_bRunning() const {
    return m_pServer->is_running();
}

void CPortal::fn_vStop() {
    m_pServer->stop();
}

void CPortal::fn_vRefreshLoop(std::stop_token stop) {
    std::unique_lock<std::mutex> lock(m_mxRefresh);
    while (!stop.stop_requested()) {
        m_cvRefresh.wait_for(lock, stop, std::chrono::milliseconds(PORTAL_REFRESH_MS),
                             [] { return false; });
        if (stop.stop_requested())
            return;
        lock.unlock();
        fn_vRefresh();
        lock.lock();
    }
}

void CPortal::fn_vRefresh() {
    auto next = std::make_shared<Snapshot>();
    std::map<std::string, std::string> settings;
    {
        std::lock_guard<std::mutex> lock(m_mxStore);
        const int64_t presentSince =
            static_cast<int64_t>(std::time(nullptr)) - CLIENT_PRESENT_SECONDS;
        if (m_pStore->fn_eLoadCatalog(presentSince, next->vCatalog) != DbResult::OK ||
            m_pStore->fn_eLoadSettings(settings) != DbResult::OK)
            return; // the previous snapshot stays
    }
    next->sTextAd = settingOr(settings, SETTING_TEXT_AD, DEFAULT_TEXT_AD);
    next->sLatestVersion = settingOr(settings, SETTING_LATEST_VERSION, DEFAULT_LATEST_VERSION);
    next->sYourMask = settingOr(settings, SETTING_YOUR_MASK, DEFAULT_YOUR_MASK);
    // An unchanged snapshot keeps its built pages.
    if (!next->fn_bSame(*m_pSnapshot.load()))
        m_pSnapshot.store(std::move(next));
}

void CPortal::fn_vHandle(const httplib::Request& request, httplib::Response& response) {
    if (request.method != "GET" && request.method != "HEAD") {
        plainAnswer(response, 405, "only GET\n");
        return;
    }
    const std::shared_ptr<const Snapshot> snapshot = m_pSnapshot.load();
    ProgramId torrent{};
    switch (fn_ePortalRoute(request.path, torrent)) {
    case PortalRoute::TEXT_AD:
        response.set_content(snapshot->sTextAd, "text/plain; charset=utf-8");
        return;
    case PortalRoute::PROGRAM_LIST:
        fn_vProgramList(*snapshot, request, response);
        return;
    case PortalRoute::TORRENT:
        fn_vTorrent(torrent, response);
        return;
    case PortalRoute::SPEED_REPORT:
        fn_vSpeedReport(false, request, response);
        return;
    case PortalRoute::SEEDER_SPEED:
        fn_vSpeedReport(true, request, response);
        return;
    case PortalRoute::UPDATE_INFO:
        response.set_content("version=" + snapshot->sLatestVersion + "\n",
                             "text/plain; charset=utf-8");
        return;
    case PortalRoute::HOME:
        response.set_content(fn_sHomePage(snapshot->vCatalog, linkHost(request)),
                             "text/html; charset=utf-8");
        return;
    case PortalRoute::NONE:
        plainAnswer(response, 404, "not found\n");
        return;
    }
}

void CPortal::fn_vProgramList(const Snapshot& snapshot, const httplib::Request& request,
                              httplib::Response& response) {
    const std::shared_ptr<const std::string> body = snapshot.fn_pBody(linkHost(request));
    std::string page;
    const std::string tail = fn_sProgramListTail(request.remote_addr, snapshot.sYourMask);
    page.reserve(body->size() + tail.size());
    page += *body;
    page += tail;
    response.set_content(std::move(page), "text/html; charset=utf-8");
}

void CPortal::fn_vTorrent(const ProgramId& id, httplib::Response& response) {
    std::optional<std::string> torrent;
    DbResult loaded = DbResult::FAILED;
    {
        std::lock_guard<std::mutex> lock(m_mxStore);
        loaded = m_pStore->fn_eLoadTorrent(id, torrent);
    }
    if (loaded != DbResult::OK)
        plainAnswer(response, 500, "the torrent cannot be read now\n");
    else if (!torrent)
        plainAnswer(response, 404, "no such torrent\n");
    else
        response.set_content(std::move(*torrent), "application/x-bittorrent");
}

void CPortal::fn_vSpeedReport(bool upload, const httplib::Request& request,
                              httplib::Response& response) {
    SpeedReport report;
    report.eDirection = upload ? SpeedDirection::UPLOAD : SpeedDirection::DOWNLOAD;
    report.sTask = fn_sCleanText(request.get_param_value("key"), REPORT_KEY_MAX);
    report.sAddress = request.remote_addr;
    if (!request.has_param("key") || !readSpeed(request.get_param_value("speed"), report.nSpeed)) {
        plainAnswer(response, 400, "a report needs key and speed\n");
        return;
    }
    const size_t bytes = report.sTask.size();
    const bool posted = m_rWorker.fn_bPost(
        [report = std::move(report)](CServerStore& store) {
            if (store.fn_eStoreSpeedReport(report, static_cast<int64_t>(std::time(nullptr))) !=
                DbResult::OK)
                fn_vServerStatus("a traffic report could not be stored");
        },
        bytes);
    if (posted)
        plainAnswer(response, 200, "OK\n");
    else
        plainAnswer(response, 503, "busy\n");
}
