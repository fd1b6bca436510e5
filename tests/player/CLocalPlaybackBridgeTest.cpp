/*
 * Tests CLocalPlaybackBridge with a frame that records each call it receives as a short string.
 * With no frame attached the bridge's controls do nothing; once a frame is attached, each control
 * becomes frame calls in the order shown. After the frame is detached, controls no longer reach
 * it. The file-loop mode decides what the bridge does when a file ends.
 */
#include "CLocalPlaybackBridge.h"
#include "CIntfPlayerFrame.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Records the frame operations in order.
class CRecordingFrame : public CIntfPlayerFrame {
public:
    void SetMediaPath(const std::string& path) override { vCalls.push_back("path " + path); }
    void PlayMedia() override { vCalls.push_back("play"); }
    void PauseMedia() override { vCalls.push_back("pause"); }
    void StopMedia() override { vCalls.push_back("stop"); }
    void CloseAllMedia() override { vCalls.push_back("close"); }
    void SeekMedia(int64_t ms) override { vCalls.push_back("seek " + std::to_string(ms)); }
    // The position queries return fixed values, because these tests only check the commands the
    // bridge sends.
    int64_t GetPositionMs() const override { return 0; }
    PositionAndDuration GetPositionAndDuration() const override { return {}; }
    void SetStatusText(const std::string& text) override { vCalls.push_back("status " + text); }
    void ShowTemporaryMessage(const std::string& text, int64_t) override {
        vCalls.push_back("message " + text);
    }
    void SetMediaTitle(const std::string& title) override { vCalls.push_back("title " + title); }

    std::vector<std::string> vCalls;
};

using Calls = std::vector<std::string>;

} // namespace

// PlayFile turns into close, title, path and play, in that order. With looping off,
// PlayNextLocalFile adds no call, so the list ends with the stop from StopPlayback.
TEST(CLocalPlaybackBridge, ControlsActOnTheFrameAtOnce) {
    CRecordingFrame frame;
    CLocalPlaybackBridge bridge;
    bridge.PlayFile("/v/a.rm"); // no frame attached: nothing happens
    bridge.AttachPlayer(&frame);
    bridge.PlayFile("/v/a.rm");
    bridge.PausePlayback();
    bridge.PlayPlayback();
    bridge.SeekPlayback(1234);
    bridge.StopPlayback();
    bridge.PlayNextLocalFile("/v/a.rm");
    EXPECT_EQ(frame.vCalls, (Calls{"close", "title /v/a.rm", "path /v/a.rm", "play", "pause",
                                   "play", "seek 1234", "stop"}));
    bridge.DetachPlayer();
    EXPECT_EQ(frame.vCalls.back(), "stop");
    size_t before = frame.vCalls.size();
    bridge.PlayPlayback();
    EXPECT_EQ(frame.vCalls.size(), before);
}

// With RepeatFile, the end of a file makes the bridge call play once, without closing or setting
// the path again.
TEST(CLocalPlaybackBridge, FileLoopPlaysTheEndedFileAgain) {
    CRecordingFrame frame;
    CLocalPlaybackBridge bridge(EFileLoop::RepeatFile);
    bridge.AttachPlayer(&frame);
    bridge.PlayNextLocalFile("/v/a.rm");
    EXPECT_EQ(frame.vCalls, (Calls{"play"}));
}
