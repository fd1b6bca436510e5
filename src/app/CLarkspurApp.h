// The application object: the start-up sequence up to the main window (command
// line, settings store and settings, single instance) and the exit step that saves
// the settings. Window creation belongs to the desktop client; larkspur-node runs
// the same start without a window.
#pragma once

#include "AppEnvironment.h"
#include "CIntfMessageSink.h"
#include "CSingleInstance.h"
#include "CommandLine.h"
#include "LarkspurSettings.h"
#include "SettingsStore.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

enum class AppStart {
    OpenMainWindow,    // this copy runs: create the main panel
    ShowedUsage,       // help or an unknown switch: the usage text was shown
    ClosedWithoutFile, // the close switch without a file
    Registration,      // a file-type registration switch
    HandedOver,        // the running copy took this launch's command line
    AlreadyRunning,    // a copy runs and this launch had nothing to hand over
    HandOverFailed,    // a copy runs but did not take the command line in time
};

// 0 for every start that ends as asked, 1 when the hand-over failed.
[[nodiscard]] int fn_nExitStatus(AppStart start);
[[nodiscard]] const char* fn_sAppStartName(AppStart start);

enum class SettingsSave {
    Saved,
    NotRunning, // the start ended early or the settings were saved already
    WriteFailed,
};

class CLarkspurApp {
public:
    using Settings = LarkspurSettings;

    CLarkspurApp(AppEnvironment env, CIntfMessageSink& sink,
                 std::chrono::milliseconds handOverLimit = HANDOVER_TIME_LIMIT);

    // The start-up sequence with the arguments after the program name.
    [[nodiscard]] AppStart InitInstance(const std::vector<std::string>& argv);
    // Saves every setting of the table to the store chosen at start, once, and only
    // when this copy ran: an early end or a second launch changes nothing.
    [[nodiscard]] SettingsSave ExitInstance();

    Settings& fn_rSettings() { return m_cSettings; }
    const Settings& fn_rSettings() const { return m_cSettings; }
    const CommandLine& fn_rCommandLine() const { return m_cCommandLine; }
    CommandLine& fn_rCommandLine() { return m_cCommandLine; }
    const std::string& fn_sRawCommandLine() const { return m_sRawCommandLine; }
    const std::string& fn_sHostAddress() const { return m_sHostAddress; }
    const std::string& fn_sDataFolder() const { return m_sDataFolder; }
    const SettingsStoreChoice& fn_rStore() const { return m_cStore; }

    // Where the command lines of later launches go (the main panel opens them).
    void fn_vSetCommandLineReceiver(CommandLineReceiver receiver);

private:
    enum class Phase { Created, Ended, Running, Exited };

    [[nodiscard]] AppStart fn_eClaimInstance();

    AppEnvironment m_cEnv;
    CIntfMessageSink& m_rSink;
    std::chrono::milliseconds m_nHandOverLimit;
    Phase m_ePhase = Phase::Created;
    std::string m_sHostAddress;
    std::vector<std::string> m_vArguments;
    std::string m_sRawCommandLine;
    CommandLine m_cCommandLine;
    SettingsStoreChoice m_cStore;
    std::string m_sDataFolder;
    Settings m_cSettings;
    std::unique_ptr<CSingleInstance> m_pInstance;
};
