// The player of larkspur-node: no picture, only a position that advances while it
// "plays". The node moves it on once a second, as a real player would advance.
#pragma once

#include "CIntfPlayerFrame.h"

#include <string>

class CVirtualPlayerFrame final : public CIntfPlayerFrame {
public:
    void SetMediaPath(const std::string& path) override;
    void PlayMedia() override { m_bPlaying = true; }
    void PauseMedia() override { m_bPlaying = false; }
    void StopMedia() override;
    void CloseAllMedia() override;
    void SeekMedia(int64_t ms) override { m_nPositionMs = ms; }
    [[nodiscard]] int64_t GetPositionMs() const override { return m_nPositionMs; }
    [[nodiscard]] PositionAndDuration GetPositionAndDuration() const override {
        return {m_nPositionMs, 0};
    }
    void SetStatusText(const std::string& text) override { m_sStatus = text; }
    void ShowTemporaryMessage(const std::string&, int64_t) override {}
    void SetMediaTitle(const std::string&) override {}

    // One second of playing time passes (nothing while paused or stopped).
    void fn_vAdvance(int64_t ms);
    [[nodiscard]] bool fn_bPlaying() const { return m_bPlaying; }
    [[nodiscard]] const std::string& fn_sStatus() const { return m_sStatus; }

private:
    std::string m_sPath;
    bool m_bPlaying = false;
    int64_t m_nPositionMs = 0;
    std::string m_sStatus;
};
