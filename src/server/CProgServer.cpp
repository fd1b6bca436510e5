/*
 * Serves program-client contacts on one epoll thread. Each contact is a Slot pairing a socket with
 * a CProgContact under an id that is also its epoll key. Reads feed the contact, and its jobs go
 * to the store worker. A changes job's result comes back through fn_vPostToLoop and the wake
 * eventfd, so fn_eOnChangesApplied always runs on the loop thread, where the slot is looked up
 * again by id. Writes drain the contact's outbox. After the close request the server shuts its
 * write side and waits briefly for the client to close. Each breach of a limit closes the contact:
 * contacts per address and in total, bytes buffered across all contacts, a deadline per contact,
 * and whether the worker takes a job.
 */
#include "CProgServer.h"

#include "CStoreWorker.h"
#include "ContactJobs.h"
#include "ServerLimits.h"
#include "ServerLog.h"
#include "TcpListenSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

namespace {
// epoll keys of the two descriptors that are no contact.
constexpr uint64_t LISTEN_KEY = 0;
constexpr uint64_t WAKE_KEY = 1;
// A sweep runs at least every 250 ms, which bounds how late a deadline is enforced.
constexpr int64_t SWEEP_PERIOD_MS = 250;
constexpr int EVENTS_PER_WAIT = 256;

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Jobs get wall-clock seconds for storage, unlike the steady clock used for deadlines.
int64_t wallSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}
} // namespace

// Holds what the loop keeps per contact; the contact itself never sees the socket.
struct CProgServer::Slot {
    uint64_t nId = 0;
    CFdHolder fdSocket;
    CProgContact cContact;
    // An absolute steady-clock time at which the sweep closes the contact. It is set at accept and
    // can only move earlier once writing is shut.
    int64_t nDeadline = 0;
    // The close request is queued: once it is sent the server stops writing and
    // waits a little for the client to close.
    bool bFinishing = false;
    // Set after shutdown(SHUT_WR); from then on the outbox is not written and EPOLLOUT is not
    // asked for.
    bool bWriteShut = false;
    // The epoll events currently registered; 0 means the socket has not been added yet.
    uint32_t nEvents = 0;
    // This contact's share of the receive budget.
    size_t nCounted = 0;

    Slot(uint64_t id, CFdHolder fd, std::string address)
        : nId(id), fdSocket(std::move(fd)), cContact(std::move(address)) {}
};

CProgServer::CProgServer(CStoreWorker& worker, const ProgServerLimits& limits)
    : m_rWorker(worker), m_cLimits(limits), m_fdEpoll(epoll_create1(EPOLL_CLOEXEC)),
      m_fdWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_nNextId(WAKE_KEY + 1) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = WAKE_KEY;
    // The wake eventfd is registered at construction, so stops and posted tasks reach the loop
    // even before a listener exists.
    epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_ADD, m_fdWake.fn_nGet(), &event);
}

CProgServer::~CProgServer() = default;

bool CProgServer::fn_bListen(const std::string& address, uint16_t port) {
    CFdHolder fd;
    std::string error;
    if (!fn_bOpenTcpListener(address, port, fd, m_usPort, error)) {
        fn_vServerStatus("program server cannot listen on %s:%u: %s", address.c_str(), port,
                         error.c_str());
        return false;
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = LISTEN_KEY;
    if (!m_fdEpoll.fn_bIsOpen() || !m_fdWake.fn_bIsOpen() ||
        epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_ADD, fd.fn_nGet(), &event) != 0) {
        fn_vServerStatus("program server cannot watch its socket: %s", std::strerror(errno));
        return false;
    }
    m_fdListen = std::move(fd);
    return true;
}

// Sets the flag and writes to the eventfd, so a loop blocked in epoll_wait returns at once.
void CProgServer::fn_vStop() {
    m_bStop = true;
    const uint64_t one = 1;
    (void)!write(m_fdWake.fn_nGet(), &one, sizeof(one));
}

// Callable from any thread. The task is queued under the mutex, and the eventfd write wakes the
// loop, which runs the task in fn_vRunPosted.
void CProgServer::fn_vPostToLoop(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(m_mxPosted);
        m_vPosted.push_back(std::move(task));
    }
    const uint64_t one = 1;
    (void)!write(m_fdWake.fn_nGet(), &one, sizeof(one));
}

void CProgServer::fn_vRunPosted() {
    // Reading resets the eventfd counter so it stops reporting readable; several posts made before
    // this read coalesce into one wakeup.
    uint64_t count = 0;
    (void)!read(m_fdWake.fn_nGet(), &count, sizeof(count));
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_mxPosted);
        // Tasks are swapped out under the lock and run outside it, so a running task can post
        // again without blocking. A task posted meanwhile runs on the next wake.
        tasks.swap(m_vPosted);
    }
    for (auto& task : tasks)
        task();
}

void CProgServer::fn_vRun() {
    epoll_event events[EVENTS_PER_WAIT];
    int64_t nextSweep = nowMs() + SWEEP_PERIOD_MS;
    while (!m_bStop) {
        const int64_t wait = std::max<int64_t>(0, nextSweep - nowMs());
        const int ready =
            epoll_wait(m_fdEpoll.fn_nGet(), events, EVENTS_PER_WAIT, static_cast<int>(wait));
        // The batch is abandoned as soon as a stop is requested, even if events remain.
        for (int i = 0; i < ready && !m_bStop; ++i) {
            const uint64_t key = events[i].data.u64;
            if (key == LISTEN_KEY) {
                fn_vAcceptAll();
                continue;
            }
            if (key == WAKE_KEY) {
                fn_vRunPosted();
                continue;
            }
            // Writing comes before reading for the same event. The slot is looked up again because
            // a failed send can close and erase it.
            auto found = m_mSlots.find(key);
            if (found != m_mSlots.end() && (events[i].events & EPOLLOUT))
                fn_vWrite(*found->second);
            found = m_mSlots.find(key);
            // EPOLLHUP and EPOLLERR go through fn_vRead, where recv returns 0 or an error and the
            // contact is closed.
            if (found != m_mSlots.end() && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
                fn_vRead(*found->second);
        }
        const int64_t now = nowMs();
        if (now >= nextSweep) {
            fn_vSweep(now);
            nextSweep = now + SWEEP_PERIOD_MS;
        }
    }
    // Ids are collected first because fn_vClose erases from m_mSlots. Closing quietly still
    // returns each contact's budget share and per-address count.
    std::vector<uint64_t> open;
    for (const auto& [id, slot] : m_mSlots)
        open.push_back(id);
    for (uint64_t id : open)
        fn_vClose(id, CloseNote::QUIET, "");
}

void CProgServer::fn_vAcceptAll() {
    for (;;) {
        sockaddr_in remote{};
        socklen_t length = sizeof(remote);
        // The peer address is needed for the per-address limit and as the contact's client key.
        CFdHolder fd(accept4(m_fdListen.fn_nGet(), reinterpret_cast<sockaddr*>(&remote), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.fn_bIsOpen()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                fn_vPauseAccepting(std::strerror(errno));
            return;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &remote.sin_addr, text, sizeof(text));
        const std::string address = text;
        // operator[] creates a zero count for a new address. If that address is refused, it is
        // erased again below, so refusals leave no entries behind.
        size_t& fromAddress = m_mPerAddress[address];
        if (fromAddress >= m_cLimits.nPerAddress || m_mSlots.size() >= m_cLimits.nContactsMax) {
            // One line a second at most: a flood must not flood the log as well.
            ++m_nRefused;
            // m_nRefused counts refusals since the last line; it is reported with the next line
            // and then reset.
            if (nowMs() - m_nLastRefusalNote >= 1000) {
                fn_vServerStatus("contact from %s refused: %zu contacts from that address and %zu "
                                 "in all are open (%zu refused since the last such line)",
                                 address.c_str(), fromAddress, m_mSlots.size(), m_nRefused);
                m_nLastRefusalNote = nowMs();
                m_nRefused = 0;
            }
            if (fromAddress == 0)
                m_mPerAddress.erase(address);
            continue; // the descriptor closes here
        }
        ++fromAddress;
        const uint64_t id = m_nNextId++;
        auto slot = std::make_unique<Slot>(id, std::move(fd), address);
        // The deadline bounds the whole contact, not its idle time: nContactLimitMs after accept
        // it closes, however active it is.
        slot->nDeadline = nowMs() + m_cLimits.nContactLimitMs;
        Slot& added = *m_mSlots.emplace(id, std::move(slot)).first->second;
        ++m_nOpen;
        // With an empty outbox this registers the socket for EPOLLIN only.
        fn_vWatch(added);
    }
}

void CProgServer::fn_vPauseAccepting(const char* why) {
    // Out of descriptors, say: the listening socket stays readable, so it leaves the
    // epoll set until the next sweep instead of spinning the loop.
    fn_vServerStatus("program server accept failed (%s): accepting again shortly", why);
    epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_DEL, m_fdListen.fn_nGet(), nullptr);
    m_bAcceptPaused = true;
}

void CProgServer::fn_vWatch(Slot& slot) {
    // EPOLLOUT is wanted only while bytes wait in the outbox and writing is not shut, so a quiet
    // contact does not wake the loop for room it does not need.
    const bool writing = slot.cContact.fn_rOutbox().fn_nLength() > 0 && !slot.bWriteShut;
    const uint32_t wanted = writing ? EPOLLIN | EPOLLOUT : EPOLLIN;
    if (wanted == slot.nEvents)
        return;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = slot.nId;
    epoll_ctl(m_fdEpoll.fn_nGet(), slot.nEvents == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD,
              slot.fdSocket.fn_nGet(), &event);
    slot.nEvents = wanted;
}

void CProgServer::fn_vRead(Slot& slot) {
    // Reads in 64 KiB chunks, up to PROG_READ_TURN bytes per readiness event, so a busy contact
    // yields to the others. epoll is level-triggered, so the rest is reported on a later turn.
    uint8_t chunk[64 * 1024];
    size_t taken = 0;
    while (taken < PROG_READ_TURN) {
        const ssize_t n = recv(slot.fdSocket.fn_nGet(), chunk, sizeof(chunk), 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n < 0 && errno == EINTR)
            continue;
        // n == 0 means the client closed. After the close request was queued this is the expected
        // end, and it is not logged.
        if (n <= 0) {
            const bool complete = slot.bFinishing;
            fn_vClose(slot.nId, complete ? CloseNote::QUIET : CloseNote::REPORT,
                      n == 0 ? "the client closed it before it was complete"
                             : std::string("receive failed: ") + std::strerror(errno));
            return;
        }
        taken += static_cast<size_t>(n);
        const ContactStep step = slot.cContact.fn_eReceive(chunk, static_cast<size_t>(n));
        // Buffered bytes count against the budget of all contacts.
        m_nBuffered -= slot.nCounted;
        slot.nCounted = slot.cContact.fn_nBuffered();
        m_nBuffered += slot.nCounted;
        if (m_nBuffered > m_cLimits.nReceiveBudget) {
            fn_vClose(slot.nId, CloseNote::REPORT, "the server holds too many unread bytes");
            return;
        }
        // The id is saved because fn_vAfterStep may close the slot and leave the reference
        // dangling.
        const uint64_t id = slot.nId;
        fn_vAfterStep(slot, step);
        if (m_mSlots.find(id) == m_mSlots.end())
            return;
    }
}

void CProgServer::fn_vAfterStep(Slot& slot, ContactStep step) {
    if (step == STEP_REFUSED) {
        fn_vClose(slot.nId, CloseNote::REPORT, slot.cContact.fn_sRefusal());
        return;
    }
    // Jobs are posted before any write, so work from a finished contact is queued even if sending
    // then fails.
    if (!fn_bPostJobs(slot)) {
        fn_vClose(slot.nId, CloseNote::REPORT, "the server is too busy to store what it sent");
        return;
    }
    if (step == STEP_FINISHED)
        slot.bFinishing = true;
    // Writing right away sends answers without waiting for an EPOLLOUT event, and fn_vWrite then
    // sets the watch to match the outbox.
    fn_vWrite(slot);
}

bool CProgServer::fn_bPostJobs(Slot& slot) {
    const uint64_t id = slot.nId;
    for (ContactJob& job : slot.cContact.fn_vTakeJobs()) {
        bool posted = false;
        if (auto* changes = std::get_if<ChangesJob>(&job)) {
            // Each job is posted with a byte size for the worker. For changes that size is the
            // change count times sizeof(ProgramChange); for the other jobs it is the text length.
            const size_t bytes = changes->vChanges.size() * sizeof(ProgramChange);
            posted = m_rWorker.fn_bPost(
                [this, id, work = std::move(*changes)](CServerStore& store) {
                    std::vector<ProgramId> missing;
                    const bool stored =
                        fn_eRunChangesJob(store, work, wallSeconds(), missing) == DbResult::OK;
                    fn_vPostToLoop([this, id, stored, missing = std::move(missing)] {
                        fn_vOnChangesApplied(id, stored, missing);
                    });
                },
                bytes);
        } else if (auto* report = std::get_if<ReportJob>(&job)) {
            const size_t bytes = report->sText.size();
            posted = m_rWorker.fn_bPost(
                [work = std::move(*report)](CServerStore& store) {
                    // Report and torrent jobs send nothing back to the contact.
                    fn_vRunReportJob(store, work, wallSeconds());
                },
                bytes);
        } else if (auto* torrent = std::get_if<TorrentJob>(&job)) {
            const size_t bytes = torrent->sTorrent.size();
            posted = m_rWorker.fn_bPost(
                [work = std::move(*torrent)](CServerStore& store) {
                    fn_vRunTorrentJob(store, work, wallSeconds());
                },
                bytes);
        }
        // One rejected job closes the contact; jobs already posted from this batch still run.
        if (!posted)
            return false;
    }
    return true;
}

void CProgServer::fn_vOnChangesApplied(uint64_t id, bool stored,
                                       const std::vector<ProgramId>& missing) {
    auto found = m_mSlots.find(id);
    if (found == m_mSlots.end())
        return; // the contact ended meanwhile
    if (!stored) {
        fn_vClose(id, CloseNote::REPORT, "its program changes could not be stored");
        return;
    }
    Slot& slot = *found->second;
    // The contact's answer to the applied changes, whether a torrent request or the close request,
    // goes through the same path as a step produced by reading.
    fn_vAfterStep(slot, slot.cContact.fn_eOnChangesApplied(missing));
}

void CProgServer::fn_vWrite(Slot& slot) {
    CByteBuffer& outbox = slot.cContact.fn_rOutbox();
    while (outbox.fn_nLength() > 0 && !slot.bWriteShut) {
        const ssize_t n =
            send(slot.fdSocket.fn_nGet(), outbox.fn_pData(), outbox.fn_nLength(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            fn_vClose(slot.nId, CloseNote::REPORT,
                      std::string("send failed: ") + std::strerror(errno));
            return;
        }
        (void)outbox.fn_bDiscard(static_cast<size_t>(n));
    }
    if (slot.bFinishing && outbox.fn_nLength() == 0 && !slot.bWriteShut) {
        // Everything is said: the client closes on the close request; it gets a
        // little time for that.
        shutdown(slot.fdSocket.fn_nGet(), SHUT_WR);
        slot.bWriteShut = true;
        slot.nDeadline = std::min(slot.nDeadline, nowMs() + PROG_CLOSE_LINGER_MS);
    }
    fn_vWatch(slot);
}

void CProgServer::fn_vSweep(int64_t now) {
    if (m_bAcceptPaused) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = LISTEN_KEY;
        m_bAcceptPaused =
            epoll_ctl(m_fdEpoll.fn_nGet(), EPOLL_CTL_ADD, m_fdListen.fn_nGet(), &event) != 0;
    }
    std::vector<uint64_t> expired;
    for (const auto& [id, slot] : m_mSlots) {
        if (now >= slot->nDeadline)
            expired.push_back(id);
    }
    for (uint64_t id : expired) {
        // A contact with its write side shut had already said everything, so a deadline close is
        // not logged for it.
        const bool lingering = m_mSlots[id]->bWriteShut;
        fn_vClose(id, lingering ? CloseNote::QUIET : CloseNote::REPORT,
                  "it was still open after " + std::to_string(m_cLimits.nContactLimitMs) + " ms");
    }
}

void CProgServer::fn_vClose(uint64_t id, CloseNote note, const std::string& why) {
    auto found = m_mSlots.find(id);
    if (found == m_mSlots.end())
        return;
    Slot& slot = *found->second;
    if (note == CloseNote::REPORT)
        fn_vServerStatus("contact from %s closed: %s", slot.cContact.fn_sRemoteAddress().c_str(),
                         why.c_str());
    // Returning the budget share and the per-address count here keeps both totals right for every
    // way a contact ends.
    m_nBuffered -= slot.nCounted;
    auto perAddress = m_mPerAddress.find(slot.cContact.fn_sRemoteAddress());
    if (perAddress != m_mPerAddress.end() && --perAddress->second == 0)
        m_mPerAddress.erase(perAddress);
    // Closing the descriptor takes it out of the epoll set.
    m_mSlots.erase(found);
    --m_nOpen;
}
