/*
 * Handles the portal's requests and keeps its snapshot fresh. Connections the front end does not
 * answer itself arrive in fn_vHandOver, which wraps each one in a CHandedOverStream and queues it
 * on the thread pool. There PortalHttpServer serves its requests through cpp-httplib's processing,
 * and the pre-routing handler sends every request to fn_vHandle. Handlers read the current
 * Snapshot of catalogue and settings through an atomic shared_ptr, which fn_vRefresh replaces only
 * when the loaded data differs. m_mxStore serialises database use by the refresh and by torrent
 * requests, while speed reports are posted to the store worker.
 */
#include "CPortal.h"

#include "CHandedOverStream.h"
#include "CStoreWorker.h"
#include "HomePage.h"
#include "PortalRoutes.h"
#include "ProgramListPage.h"
#include "ServerLimits.h"
#include "ServerLog.h"
#include "ServerSettings.h"
#include "ServerText.h"

#include <httplib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace {
// cpp-httplib's request handling over connections the front end hands on.
class PortalHttpServer : public httplib::Server {
public:
    // Serves requests of the connection until it closes, stays idle, or the portal stops.
    void fn_vServe(CHandedOverStream& stream, size_t requestsMax, time_t idleSeconds) {
        // The last allowed request is processed with close_connection set, so with requestsMax
        // 1000 the thousandth answer closes the connection.
        for (size_t left = requestsMax; left > 0; --left) {
            if (!stream.fn_bWaitForInput(idleSeconds))
                return;
            bool closed = false;
            // The empty lambda leaves each request as parsed; a processing failure or a closed
            // connection ends serving.
            if (!process_request(stream, left == 1, closed, [](httplib::Request&) {}) || closed)
                return;
        }
    }
};

// Threads serving handed-over connections: a keep-alive connection holds one while
// it is open; at most PORTAL_HANDED_OVER_MAX wait for one or are served.
constexpr size_t PORTAL_THREADS = 256;
constexpr size_t PORTAL_HANDED_OVER_MAX = 2048;
constexpr size_t PORTAL_KEEP_ALIVE_REQUESTS = 1000;
// Used both as the read and write bound and as the idle wait between kept-alive requests.
constexpr time_t PORTAL_IO_SECONDS = 5;
// Hosts whose program list body is kept per snapshot.
constexpr size_t PORTAL_CACHED_HOSTS = 16;
constexpr size_t HOST_TEXT_MAX = 255;

// Allows only letters, digits and . - : [ ], which covers names, IPv4 and bracketed IPv6 with a
// port; empty text, more than 255 bytes, or any space, quote or angle bracket fails.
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
    // Allowing at most 18 digits keeps the value below 10^18, under the int64_t maximum of about
    // 9.2 * 10^18, so the accumulation cannot overflow; signs, spaces and empty text are rejected.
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
    HotAnswers cHot;
    std::string sLatestVersion;
    std::string sYourMask;

    // cHot is left out because it is built from sTextAd, so equal ad texts give equal answers;
    // mBodies is a cache, not content.
    bool fn_bSame(const Snapshot& other) const {
        return vCatalog == other.vCatalog && sTextAd == other.sTextAd &&
               sLatestVersion == other.sLatestVersion && sYourMask == other.sYourMask;
    }
    // The program list body for a host, built once per snapshot and host.
    std::shared_ptr<const std::string> fn_pBody(const std::string& host) const {
        // The lock is held while a missing body is built, so concurrent requests on one snapshot
        // build their bodies one at a time.
        std::lock_guard<std::mutex> lock(mxBodies);
        const auto found = mBodies.find(host);
        if (found != mBodies.end())
            return found->second;
        auto body = std::make_shared<const std::string>(fn_sProgramListBody(vCatalog, host));
        // Only the first 16 hosts seen are kept, and a request for any other host builds its body
        // every time; a new snapshot starts with no cached bodies.
        if (mBodies.size() < PORTAL_CACHED_HOSTS)
            mBodies.emplace(host, body);
        return body;
    }

    mutable std::mutex mxBodies;
    mutable std::map<std::string, std::shared_ptr<const std::string>> mBodies;
};

void CPortal::PoolStopper::operator()(httplib::TaskQueue* pool) const {
    // shutdown stops the pool's threads and joins them before the pool is deleted.
    pool->shutdown();
    delete pool;
}

CPortal::CPortal(std::unique_ptr<CServerStore> store, CStoreWorker& worker)
    : m_pServer(std::make_unique<PortalHttpServer>()),
      m_cFrontEnd([this](const HttpRequestHead& head,
                         std::string& output) { return fn_eRouteHot(head, output); },
                  [this](CFdHolder socket, std::string input) {
                      fn_vHandOver(std::move(socket), std::move(input));
                  }),
      m_fdStopped(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      m_pPool(new httplib::ThreadPool(PORTAL_THREADS)), m_pStore(std::move(store)),
      m_rWorker(worker) {
    // A default snapshot is published before the first refresh, so handlers always find one, even
    // when that refresh fails and returns early.
    auto empty = std::make_shared<Snapshot>();
    empty->sTextAd = DEFAULT_TEXT_AD;
    empty->cHot = fn_cBuildHotAnswers(empty->sTextAd);
    empty->sLatestVersion = DEFAULT_LATEST_VERSION;
    empty->sYourMask = DEFAULT_YOUR_MASK;
    m_pSnapshot.store(std::move(empty));
    fn_vRefresh();
    httplib::Server& server = *m_pServer;
    server.set_read_timeout(PORTAL_IO_SECONDS, 0);
    server.set_write_timeout(PORTAL_IO_SECONDS, 0);
    server.set_payload_max_length(64 * 1024);
    // Every request is answered before the library's own routing, which would match
    // a regular expression per request.
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            fn_vHandle(request, response);
            return httplib::Server::HandlerResponse::Handled;
        });
    // The refresh thread starts last, once the server and the snapshot it uses are ready.
    m_thRefresh = std::jthread([this](std::stop_token stop) { fn_vRefreshLoop(stop); });
}

CPortal::~CPortal() {
    fn_vStop();
    // Handed-over connections use the members below: they end before those go.
    m_pPool.reset();
    // The refresh thread is asked to stop here and is joined when m_thRefresh, the last-declared
    // member, is destroyed first, before the store and the mutexes it uses.
    m_thRefresh.request_stop();
    m_cvRefresh.notify_all();
}

bool CPortal::fn_bListen(const std::string& address, uint16_t port) {
    std::string error;
    // If the eventfd did not open, listening fails too; `error` is then empty, so the status line
    // ends with an empty reason.
    if (!m_fdStopped.fn_bIsOpen() || !m_cFrontEnd.fn_bListen(address, port, error)) {
        fn_vServerStatus("portal cannot listen on %s:%u: %s", address.c_str(), port, error.c_str());
        return false;
    }
    return true;
}

void CPortal::fn_vRun() {
    m_cFrontEnd.fn_vRun();
    // Resetting the pool here waits for the handed-over connections that are still being served.
    m_pPool.reset();
}

bool CPortal::fn_bRunning() const {
    return m_cFrontEnd.fn_bRunning();
}

void CPortal::fn_vStop() {
    m_cFrontEnd.fn_vStop();
    // Adding 1 to the eventfd counter makes it readable; nothing reads it back, so every current
    // and later wait on it ends at once.
    const uint64_t one = 1;
    (void)!write(m_fdStopped.fn_nGet(), &one, sizeof(one));
}

FrontRoute CPortal::fn_eRouteHot(const HttpRequestHead& head, std::string& output) const {
    // Called by the front end; it answers from the hot answers prebuilt in the current snapshot.
    return fn_eRouteHotRequest(m_pSnapshot.load()->cHot, head, output);
}

void CPortal::fn_vHandOver(CFdHolder socket, std::string input) {
    if (m_nHandedOver.load() >= PORTAL_HANDED_OVER_MAX || !m_pPool)
        return; // closed here: the full handlers have all they can take
    ++m_nHandedOver;
    // The stream is shared with the queued task, which keeps it until serving ends; its destructor
    // then shuts down the write side.
    auto stream = std::make_shared<CHandedOverStream>(std::move(socket), std::move(input),
                                                      m_fdStopped.fn_nGet(), PORTAL_IO_SECONDS);
    m_pPool->enqueue([this, stream] {
        static_cast<PortalHttpServer&>(*m_pServer)
            .fn_vServe(*stream, PORTAL_KEEP_ALIVE_REQUESTS, PORTAL_IO_SECONDS);
        // The count drops only after the connection has been served, so it covers both waiting and
        // active connections.
        --m_nHandedOver;
    });
}

void CPortal::fn_vRefreshLoop(std::stop_token stop) {
    std::unique_lock<std::mutex> lock(m_mxRefresh);
    while (!stop.stop_requested()) {
        // The predicate never holds, so each pass waits the full PORTAL_REFRESH_MS unless a stop
        // request ends the wait early.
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
        // m_mxStore also guards torrent reads from pool threads, since both use the single
        // m_pStore connection.
        std::lock_guard<std::mutex> lock(m_mxStore);
        const int64_t presentSince =
            static_cast<int64_t>(std::time(nullptr)) - CLIENT_PRESENT_SECONDS;
        if (m_pStore->fn_eLoadCatalog(presentSince, next->vCatalog) != DbResult::OK ||
            m_pStore->fn_eLoadSettings(settings) != DbResult::OK)
            return; // the previous snapshot stays
    }
    next->sTextAd = settingOr(settings, SETTING_TEXT_AD, DEFAULT_TEXT_AD);
    next->cHot = fn_cBuildHotAnswers(next->sTextAd);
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
    // Loaded once, so the whole request works on one snapshot even if a refresh replaces it
    // meanwhile.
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
    // The shared body depends only on the snapshot and the host; the tail is built per request
    // from the client's address and sYourMask and appended to a copy of the body.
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
    // A failed read answers 500 and a missing torrent 404, so a passing fault is told apart from
    // an unknown id.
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
    // The key is cleaned and cut to REPORT_KEY_MAX; an absent key yields an empty text, and the
    // check below rejects the request.
    report.sTask = fn_sCleanText(request.get_param_value("key"), REPORT_KEY_MAX);
    report.sAddress = request.remote_addr;
    if (!request.has_param("key") || !readSpeed(request.get_param_value("speed"), report.nSpeed)) {
        plainAnswer(response, 400, "a report needs key and speed\n");
        return;
    }
    // The posted size is the key's length in bytes, taken before the report moves into the task.
    const size_t bytes = report.sTask.size();
    const bool posted = m_rWorker.fn_bPost(
        [report = std::move(report)](CServerStore& store) {
            // The time is taken when the storage thread stores the report, not when the request
            // arrived; a failed store only logs a status line.
            if (store.fn_eStoreSpeedReport(report, static_cast<int64_t>(std::time(nullptr))) !=
                DbResult::OK)
                fn_vServerStatus("a traffic report could not be stored");
        },
        bytes);
    // A refused post answers 503, and the report is dropped.
    if (posted)
        plainAnswer(response, 200, "OK\n");
    else
        plainAnswer(response, 503, "busy\n");
}
