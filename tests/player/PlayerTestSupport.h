// Shared pieces of the player's widget tests: a bridge that records what the frame
// asks of it, generated media clips, and bounded waits.
#pragma once

#include "CLocalPlaybackBridge.h"
#include "TestTempDir.h"

#include <QString>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

class COpalPlayer;

// Acts like the local-file bridge and records every call ("play", "file PATH",
// "next PATH", ...). At "next" it also records the frame's status line then.
class CRecordingBridge : public CLocalPlaybackBridge {
public:
    using CLocalPlaybackBridge::CLocalPlaybackBridge;
    void AttachPlayer(CIntfPlayerFrame* frame) override;
    void DetachPlayer() override;
    void PlayPlayback() override;
    void PausePlayback() override;
    void StopPlayback() override;
    void SeekPlayback(int64_t ms) override;
    void PlayNextLocalFile(const std::string& path) override;
    void PlayFile(const std::string& path) override;

    void fn_vWatchStatusOf(const COpalPlayer* player) { m_pWatched = player; }
    [[nodiscard]] bool fn_bCalled(const std::string& call) const;

    std::vector<std::string> vCalls;
    QString sStatusAtNext;

private:
    const COpalPlayer* m_pWatched = nullptr;
};

// Clips made once per test program with ffmpeg (a missing ffmpeg fails the test).
struct PlayerClips {
    std::string sVideoRm;   // 2 s, 320x240 RealVideo with audio
    std::string sAudioMp3;  // 2 s sine tone
    std::string sCorruptRm; // the .rm with a garbled header
};
[[nodiscard]] const PlayerClips& fn_cPlayerClips();

// Processes events until `done` or `ms` pass; the result of `done` at the end.
[[nodiscard]] bool fn_bWaitUntil(const std::function<bool()>& done, int ms);

// A loopback TCP port where nothing listens (bound once, then released).
[[nodiscard]] int fn_nRefusingPort();

// A loopback server that takes one connection, keeps the request head (at most
// 16 KiB, up to the blank line) and closes it. Waits at most 20 s.
class CRequestHeadCatcher {
public:
    CRequestHeadCatcher();
    ~CRequestHeadCatcher();
    CRequestHeadCatcher(const CRequestHeadCatcher&) = delete;
    CRequestHeadCatcher& operator=(const CRequestHeadCatcher&) = delete;

    [[nodiscard]] int fn_nPort() const { return m_nPort; }
    // The head once the connection was served (empty before, or when none came).
    [[nodiscard]] std::string fn_sHead() const;
    [[nodiscard]] bool fn_bServed() const { return m_bServed.load(); }

private:
    void fn_vServe();

    int m_nListening = -1;
    int m_nPort = 0;
    std::atomic<bool> m_bServed{false};
    std::string m_sHead; // written by the server thread before m_bServed
    std::thread m_cServer;
};
