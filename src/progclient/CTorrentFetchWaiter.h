// The meeting point of a torrent download and the caller that waits for it. The
// outcome is recorded under the waiter's mutex as a done flag, so one that comes
// before the caller starts waiting is not lost; once the caller gave up, a late
// response is dropped without touching the destination.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

class CTorrentFetchWaiter {
public:
    // Replaces the file at `path` by `body` whole (a failed write leaves the old file
    // as it was) and signals the caller. False when the caller gave up: nothing was
    // written.
    bool fn_bDeliver(const std::string& path, std::string_view body);
    // The download ended without a torrent (refused, cut, an HTTP error, too
    // large): the caller stops waiting at once. Nothing after a delivery.
    void fn_vFail();
    // Waits until the torrent was delivered or `limitMicros` passed on the core's
    // clock; true when it was written. After a false return nothing is delivered.
    [[nodiscard]] bool fn_bWait(int64_t limitMicros);

private:
    std::mutex m_mx;
    std::condition_variable m_cvDone;
    bool m_bDone = false;
    bool m_bGaveUp = false;
    bool m_bWritten = false;
};
