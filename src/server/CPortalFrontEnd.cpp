/*
 * Runs an epoll loop that owns every front-end connection, keyed by socket descriptor in m_mSlots.
 * The listening socket and an eventfd for stopping are registered by their descriptors. Readiness
 * on a connection is passed to CPortalConnection, and the step it returns decides what happens
 * next: watch for input, watch for room, close, or hand the socket and its buffered input to
 * m_fHandOver. A timed sweep closes expired connections and re-registers the listener if accepting
 * was paused. Everything runs on the thread inside fn_vRun; only m_bStop, m_bRunning and m_nOpen
 * are atomic for use from other threads.
 */
#include "CPortalFrontEnd.h"

#include "ServerLog.h"
#include "TcpListenSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
// The upper bound on events taken per epoll_wait; further ready descriptors are reported by the
// next wait.
constexpr int EVENTS_PER_WAIT = 256;
// Caps the sweep period, so expiry is checked at least every 250 ms however long the timeouts are.
constexpr int64_t SWEEP_PERIOD_MAX_MS = 250;

// Uses the steady clock in milliseconds, so timeouts do not jump when the wall clock changes.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

CPortalFrontEnd::CPortalFrontEnd(FrontRouter router, FrontHandOver handOver,
                                 const FrontEndLimits& limits)
    : m_fRouter(std::move(router)), m_fHandOver(std::move(handOver)), m_cLimits(limits),
      m_fdEpoll(epoll_create1(EPOLL_CLOEXEC)), m_fdWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = m_fdWake.fn_nGet();
    // The wake eventfd is watched from construction, so fn_vStop can interrupt a wait even before
    // fn_bListen. Its counter is never read: after a stop it stays readable, and the loop leaves
    // on m_bStop at once.
    epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_ADD, m_fdWake.fn_nGet(), &event);
}

CPortalFrontEnd::~CPortalFrontEnd() = default;

bool CPortalFrontEnd::fn_bListen(const std::string& address, uint16_t port, std::string& error) {
    CFdHolder fd;
    if (!fn_bOpenTcpListener(address, port, fd, m_usPort, error))
        return false;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd.fn_nGet();
    // Checking the constructor's descriptors here makes a failed epoll_create1 or eventfd fail the
    // listen call.
    if (!m_fdEpoll.fn_bIsOpen() || !m_fdWake.fn_bIsOpen() ||
        epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_ADD, fd.fn_nGet(), &event) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // The listener is kept only once it is in the epoll set.
    m_fdListen = std::move(fd);
    return true;
}

void CPortalFrontEnd::fn_vStop() {
    m_bStop = true;
    const uint64_t one = 1;
    (void)!write(m_fdWake.fn_nGet(), &one, sizeof(one));
}

void CPortalFrontEnd::fn_vRun() {
    epoll_event events[EVENTS_PER_WAIT];
    // Sweeps at a quarter of the shorter timeout, clamped to 1..250 ms. For example, nIdleMs 30000
    // with nHeadMs 2000 gives 500, which is capped to 250. nHeadMs 2 gives 2/4 = 0, which is
    // raised to 1.
    const int64_t sweepPeriod = std::clamp<int64_t>(
        std::min(m_cLimits.nIdleMs, m_cLimits.nHeadMs) / 4, 1, SWEEP_PERIOD_MAX_MS);
    int64_t nextSweep = nowMs() + sweepPeriod;
    m_bRunning = true;
    while (!m_bStop) {
        // epoll_wait sleeps only until the next sweep is due and never gets a negative timeout.
        const int64_t wait = std::max<int64_t>(0, nextSweep - nowMs());
        const int ready =
            epoll_wait(m_fdEpoll.fn_nGet(), events, EVENTS_PER_WAIT, static_cast<int>(wait));
        // On EINTR, ready is -1, so the event loop below does nothing and the sweep check still
        // runs.
        if (ready < 0 && errno != EINTR) {
            fn_vServerStatus("portal front end stopped: %s", std::strerror(errno));
            break;
        }
        const int64_t now = nowMs();
        for (int i = 0; i < ready; ++i) {
            const int fd = events[i].data.fd;
            if (fd == m_fdWake.fn_nGet())
                continue; // only a stop wakes the loop
            if (fd == m_fdListen.fn_nGet()) {
                fn_vAcceptAll(now);
                continue;
            }
            const auto found = m_mSlots.find(fd);
            if (found == m_mSlots.end())
                continue;
            Slot& slot = *found->second;
            // Each slot is registered for only EPOLLIN or only EPOLLOUT, so EPOLLOUT selects the
            // write path. Any other event, including a hangup or an error, goes through a read,
            // where recv reports it.
            const bool writable = events[i].events & EPOLLOUT;
            fn_vFollow(slot, writable ? slot.cConnection.fn_eOnWritable(m_fRouter, now)
                                      : slot.cConnection.fn_eOnReadable(m_fRouter, now));
        }
        if (now >= nextSweep) {
            fn_vSweep(now);
            nextSweep = now + sweepPeriod;
        }
    }
    // Destroying the slots closes their sockets; m_nOpen is reset for other threads that read it.
    m_mSlots.clear();
    m_nOpen = 0;
    m_bRunning = false;
}

void CPortalFrontEnd::fn_vAcceptAll(int64_t now) {
    for (;;) {
        // Accepts until the backlog is empty. Each socket is made non-blocking because
        // CPortalConnection treats EAGAIN as "wait for readiness".
        CFdHolder fd(accept4(m_fdListen.fn_nGet(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.fn_bIsOpen()) {
            // ECONNABORTED means a client left before accept; the loop simply tries the next one.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors, say: accept again at the next sweep instead of
                // spinning the loop.
                fn_vServerStatus("portal accept failed (%s): accepting again shortly",
                                 std::strerror(errno));
                epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_DEL, m_fdListen.fn_nGet(), nullptr);
                m_bAcceptPaused = true;
            }
            return;
        }
        // Over nConnectionsMax, the holder goes out of scope at the end of this turn and the
        // socket closes unanswered. The backlog is still drained, so the listener does not stay
        // readable.
        if (m_mSlots.size() >= m_cLimits.nConnectionsMax)
            continue; // closed at once
        const int on = 1;
        // TCP_NODELAY sends small answers without waiting for earlier segments to be acknowledged.
        setsockopt(fd.fn_nGet(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        // The descriptor is read before the holder moves into the slot, because it is the map key.
        const int socket = fd.fn_nGet();
        auto slot = std::make_unique<Slot>(std::move(fd), m_cLimits, now);
        Slot& added = *m_mSlots.emplace(socket, std::move(slot)).first->second;
        m_nOpen = m_mSlots.size();
        // fn_vWatch sees eWatch NONE and adds the socket to epoll for input.
        fn_vWatch(added, Watch::READ);
    }
}

// Turns a connection's step into an epoll watch change or the end of its slot.
void CPortalFrontEnd::fn_vFollow(Slot& slot, ConnectionStep step) {
    const int socket = slot.cConnection.fn_nSocket();
    switch (step) {
    case ConnectionStep::WAIT_READ:
        fn_vWatch(slot, Watch::READ);
        return;
    case ConnectionStep::WAIT_WRITE:
        fn_vWatch(slot, Watch::WRITE);
        return;
    case ConnectionStep::HAND_OVER: {
        // The socket is removed from epoll first and then taken out of the connection. This lets
        // fn_vClose destroy the slot without closing the descriptor, which m_fHandOver now owns.
        epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_DEL, socket, nullptr);
        std::string input = slot.cConnection.fn_sTakeInput();
        CFdHolder handed = slot.cConnection.fn_fdTakeSocket();
        fn_vClose(socket);
        m_fHandOver(std::move(handed), std::move(input));
        return;
    }
    case ConnectionStep::CLOSE:
        fn_vClose(socket);
        return;
    }
}

void CPortalFrontEnd::fn_vWatch(Slot& slot, Watch watch) {
    // Skips the system call when the watch is unchanged, the usual case when reading follows
    // reading.
    if (slot.eWatch == watch)
        return;
    epoll_event event{};
    event.events = watch == Watch::READ ? EPOLLIN : EPOLLOUT;
    event.data.fd = slot.cConnection.fn_nSocket();
    // The first registration uses ADD and later ones use MOD; eWatch tracks which applies.
    epoll_ctl(m_fdEpoll.fn_nGet(), slot.eWatch == Watch::NONE ? EPOLL_CTL_ADD : EPOLL_CTL_MOD,
              event.data.fd, &event);
    slot.eWatch = watch;
}

void CPortalFrontEnd::fn_vClose(int socket) {
    // Closing the descriptor (if the slot still holds it) takes it out of the epoll set.
    m_mSlots.erase(socket);
    m_nOpen = m_mSlots.size();
}

void CPortalFrontEnd::fn_vSweep(int64_t now) {
    // Re-adding the listener resumes accepting. If epoll_ctl fails, accepting stays paused until
    // the next sweep tries again.
    if (m_bAcceptPaused) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = m_fdListen.fn_nGet();
        m_bAcceptPaused =
            epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_ADD, m_fdListen.fn_nGet(), &event) != 0;
    }
    // Expired sockets are collected first because fn_vClose erases from the map being walked.
    std::vector<int> expired;
    for (const auto& [socket, slot] : m_mSlots) {
        if (slot->cConnection.fn_bExpired(now))
            expired.push_back(socket);
    }
    for (int socket : expired)
        fn_vClose(socket);
}
