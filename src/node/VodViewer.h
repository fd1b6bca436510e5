// The virtual viewer of `vod --watch`: plays the task's media file as the player
// would, asking the buffering status once a second. Its position advances only
// while it plays; it pauses when the near window (about 10 s ahead) is incomplete
// and plays again once the far window (about 20 s ahead) is complete.
#pragma once

#include <cstdint>
#include <functional>

class CVodViewer {
public:
    enum class Event { NONE, BUFFERING, PLAYING };
    // The buffering status at a position (ms): near and far percent.
    using Status =
        std::function<void(int32_t positionMs, int32_t& nearPercent, int32_t& farPercent)>;

    // One second of the viewer: what happened in it.
    Event fn_eTick(const Status& status);

    [[nodiscard]] int32_t fn_nPositionMs() const { return m_nPositionMs; }
    [[nodiscard]] bool fn_bWaiting() const { return m_bWaiting; }
    [[nodiscard]] int32_t fn_nNear() const { return m_nNear; }
    [[nodiscard]] int32_t fn_nFar() const { return m_nFar; }

private:
    int32_t m_nPositionMs = 0;
    bool m_bWaiting = true; // a play starts waiting for its data
    int32_t m_nNear = 0;
    int32_t m_nFar = 0;
};
