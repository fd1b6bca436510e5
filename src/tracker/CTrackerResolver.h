// Tracker host names turned into numeric addresses on a worker thread of its own,
// so that no engine thread waits for a name look-up. An answer serves one round of
// announces: the first announce of a round to a host looks it up again, the others
// of that round share that look-up or its answer.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CTrackerResolver {
public:
    // Looks a host name up, blocking; true with the first address as numeric text.
    using Lookup = std::function<bool(const std::string& host, std::string& address)>;
    // The outcome for one request: the numeric address, or null when the host could
    // not be resolved.
    using Done = std::function<void(const std::string* address)>;

    // The system's resolver unless another look-up is given.
    explicit CTrackerResolver(Lookup lookup = {});
    // Stops the worker; requests still waiting are dropped without their callback.
    ~CTrackerResolver();
    CTrackerResolver(const CTrackerResolver&) = delete;
    CTrackerResolver& operator=(const CTrackerResolver&) = delete;

    // Calls `done` at once, on the calling thread, for a numeric address or a host
    // already resolved in `round`; otherwise later, on the worker.
    void fn_vResolve(const std::string& host, int64_t round, Done done);

    // The system's look-up (IPv4 or IPv6), the default.
    [[nodiscard]] static bool fn_bLookUpHost(const std::string& host, std::string& address);

private:
    enum class State { LOOKING_UP, RESOLVED, FAILED };
    struct Entry {
        State eState = State::LOOKING_UP;
        int64_t nRound = 0;
        std::string sAddress;
        std::vector<Done> vWaiting;
    };

    void fn_vRun();
    // Forgets answers older than the round before `round`, so the table stays small.
    void fn_vForgetOldAnswers(int64_t round);

    Lookup m_fnLookup;
    std::mutex m_mx;
    std::condition_variable m_cvWork;
    std::map<std::string, Entry> m_mHosts;
    std::deque<std::string> m_qToLookUp;
    int64_t m_nNewestRound = 0;
    bool m_bStopping = false;
    // Last: started once everything it uses exists.
    std::thread m_cWorker;
};
