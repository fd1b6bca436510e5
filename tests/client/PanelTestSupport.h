// Shared pieces of the main panel's tests: the panel's setup around a test's own
// engine side, dialogs and settings, on a home page address where nothing answers.
#pragma once

#include "CModule_UI_ClientDlg.h"

#include <string>

// The bound of the panel tests' waits for events.
inline constexpr int PANEL_WAIT_MS = 15000;

// `folder` (ending with '/') is the data and install folder; `makeEngine` makes the
// engine side. Video and audio are discarded unless `player` says otherwise.
[[nodiscard]] ClientDlgSetup fn_cTestPanelSetup(
    LarkspurSettings& settings, CIntfClientDialogs& dialogs, const std::string& folder,
    ClientEngineFactory makeEngine,
    PlayerFrameOptions player = {EPlayerVideoOutput::Discard, EPlayerAudioOutput::Discard});
