/*
 * Resolves tracker host names on one worker thread, with a table of one entry per host guarded by
 * a mutex. fn_vResolve answers numeric text at once, reuses an answer from the same round, joins a
 * look-up under way, or marks the entry as looking up and queues the host. The worker takes hosts
 * from the queue, runs the look-up without the lock, stores the answer and calls every waiting
 * callback. The destructor sets the stop flag and joins the worker.
 */
#include "CTrackerResolver.h"

#include <arpa/inet.h>
#include <memory>
#include <netdb.h>
#include <sys/socket.h>

namespace {
// Text that parses as IPv4 or IPv6 needs no look-up; the buffer is sized for the larger form.
bool isNumericAddress(const std::string& host) {
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

struct AddrInfoFree {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};
} // namespace

CTrackerResolver::CTrackerResolver(Lookup lookup)
    : m_fnLookup(lookup ? std::move(lookup) : Lookup(&CTrackerResolver::fn_bLookUpHost)),
      m_cWorker([this] { fn_vRun(); }) {}

CTrackerResolver::~CTrackerResolver() {
    {
        std::lock_guard<std::mutex> lock(m_mx);
        m_bStopping = true;
    }
    m_cvWork.notify_all();
    m_cWorker.join();
}

bool CTrackerResolver::fn_bLookUpHost(const std::string& host, std::string& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    std::unique_ptr<addrinfo, AddrInfoFree> owned(found);
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = nullptr;
    if (found->ai_family == AF_INET)
        bytes = &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    else if (found->ai_family == AF_INET6)
        bytes = &reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr;
    // Only the first result is used; any family other than IPv4 or IPv6 counts as a failure.
    if (!bytes || !inet_ntop(found->ai_family, bytes, text, sizeof(text)))
        return false;
    address = text;
    return true;
}

void CTrackerResolver::fn_vResolve(const std::string& host, int64_t round, Done done) {
    if (isNumericAddress(host)) {
        // Answered on the caller's thread, even while stopping.
        done(&host);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mx);
    if (m_bStopping)
        return;
    fn_vForgetOldAnswers(round);
    // A new entry starts as LOOKING_UP with nothing waiting, so it falls through to a fresh
    // look-up below.
    Entry& entry = m_mHosts[host];
    if (entry.eState == State::LOOKING_UP && !entry.vWaiting.empty()) {
        // A look-up under way serves this request too.
        entry.vWaiting.push_back(std::move(done));
        return;
    }
    // An answer from the same round is reused whether it succeeded or failed; e.g. a host that
    // failed in round 7 is looked up again only in a later round. The lock is released first so
    // the callback may call fn_vResolve again.
    if (entry.eState != State::LOOKING_UP && entry.nRound == round) {
        const bool resolved = entry.eState == State::RESOLVED;
        const std::string address = entry.sAddress;
        lock.unlock();
        done(resolved ? &address : nullptr);
        return;
    }
    entry.eState = State::LOOKING_UP;
    entry.nRound = round;
    entry.vWaiting.push_back(std::move(done));
    m_qToLookUp.push_back(host);
    lock.unlock();
    m_cvWork.notify_one();
}

void CTrackerResolver::fn_vForgetOldAnswers(int64_t round) {
    if (round <= m_nNewestRound)
        return;
    m_nNewestRound = round;
    // Entries still looking up always stay; e.g. at round 5, answers from rounds 4 and 5 are kept
    // and older ones are erased.
    std::erase_if(m_mHosts, [&](const auto& item) {
        return item.second.eState != State::LOOKING_UP && item.second.nRound < round - 1;
    });
}

void CTrackerResolver::fn_vRun() {
    std::unique_lock<std::mutex> lock(m_mx);
    for (;;) {
        m_cvWork.wait(lock, [&] { return m_bStopping || !m_qToLookUp.empty(); });
        if (m_bStopping)
            return;
        const std::string host = std::move(m_qToLookUp.front());
        m_qToLookUp.pop_front();
        // The look-up runs without the lock, so requests for other hosts are not held up
        // meanwhile.
        lock.unlock();
        std::string address;
        const bool resolved = m_fnLookup(host, address);
        lock.lock();
        auto found = m_mHosts.find(host);
        if (found == m_mHosts.end())
            continue;
        Entry& entry = found->second;
        entry.eState = resolved ? State::RESOLVED : State::FAILED;
        entry.sAddress = address;
        std::vector<Done> waiting;
        waiting.swap(entry.vWaiting);
        // Callbacks run without the lock, for the same reason as in fn_vResolve.
        lock.unlock();
        for (Done& done : waiting)
            done(resolved ? &address : nullptr);
        lock.lock();
    }
}
