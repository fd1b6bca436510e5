// One media library instance (an mpv handle), reused for every file the frame
// plays, and the commands the frame gives it. Destroying it ends the library's
// threads; an OpenGL render context made on it must be freed first.
#pragma once

#include "MediaEvent.h"
#include "PlayerFrameOptions.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct mpv_handle;
struct mpv_event;

class CMpvHandle {
public:
    using WakeUp = void (*)(void* context);

    // Null when the library cannot be created or started with these options.
    [[nodiscard]] static std::unique_ptr<CMpvHandle> fn_pCreate(const PlayerFrameOptions& options);
    ~CMpvHandle();
    CMpvHandle(const CMpvHandle&) = delete;
    CMpvHandle& operator=(const CMpvHandle&) = delete;

    [[nodiscard]] mpv_handle* fn_pRaw() const { return m_pHandle; }

    // Called from a library thread whenever events wait; it must only post work to
    // the UI thread. Null stops the calls (and waits for one in progress).
    void fn_vSetWakeUp(WakeUp wakeUp, void* context);

    [[nodiscard]] bool fn_bLoadFile(const std::string& address);
    [[nodiscard]] bool fn_bStop();
    [[nodiscard]] bool fn_bSetPause(bool paused);
    [[nodiscard]] bool fn_bSeekTo(int64_t ms);
    [[nodiscard]] bool fn_bSetVolume(int volume);
    [[nodiscard]] std::optional<double> fn_oVolume() const;

    // Hands every waiting event, in the frame's terms, to `sink`, until none waits.
    void fn_vDrainEvents(const std::function<void(const MediaEvent&)>& sink);

private:
    explicit CMpvHandle(mpv_handle* handle) : m_pHandle(handle) {}
    [[nodiscard]] EMediaContent fn_eLoadedContent() const;
    [[nodiscard]] std::optional<MediaEvent> fn_oTranslate(const mpv_event& event) const;
    [[nodiscard]] std::optional<MediaEvent> fn_oVideoSize() const;

    mpv_handle* m_pHandle;
};
