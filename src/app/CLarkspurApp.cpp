/*
 * Runs start-up as a chain of early exits: help, close without files, settings load, registration
 * switches, then the instance claim. The claim either lets this copy run or hands the raw command
 * line to the running one. The phase records whether the main window opened, and ExitInstance
 * saves the settings only from Running, and only once.
 */
#include "CLarkspurApp.h"

#include "Diagnostics.h"

#include "DataFolder.h"
#include "InstanceFolder.h"
#include "LocalAddress.h"

#include <cstdio>

int fn_nExitStatus(AppStart start) {
    return start == AppStart::HandOverFailed ? 1 : 0;
}

const char* fn_sAppStartName(AppStart start) {
    switch (start) {
    case AppStart::OpenMainWindow:
        return "OpenMainWindow";
    case AppStart::ShowedUsage:
        return "ShowedUsage";
    case AppStart::ClosedWithoutFile:
        return "ClosedWithoutFile";
    case AppStart::Registration:
        return "Registration";
    case AppStart::HandedOver:
        return "HandedOver";
    case AppStart::AlreadyRunning:
        return "AlreadyRunning";
    case AppStart::HandOverFailed:
        return "HandOverFailed";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

CLarkspurApp::CLarkspurApp(AppEnvironment env, CIntfMessageSink& sink,
                           std::chrono::milliseconds handOverLimit)
    : m_cEnv(std::move(env)), m_rSink(sink), m_nHandOverLimit(handOverLimit) {}

AppStart CLarkspurApp::InitInstance(const std::vector<std::string>& argv) {
    // Ended is set first so every early return leaves ExitInstance answering NotRunning.
    m_ePhase = Phase::Ended;
    m_sHostAddress = fn_sHostDefaultAddress();

    m_vArguments = fn_vCollectArguments(argv, m_cEnv.sWorkingFolder);
    m_sRawCommandLine = ::fn_sRawCommandLine(m_vArguments);
    m_cStore = fn_cChooseSettingsStore(m_cEnv);
    m_sDataFolder = ::fn_sDataFolder(m_cEnv);
    m_cCommandLine = fn_cParseCommandLine(m_vArguments);

    if (m_cCommandLine.fn_bHas(SWITCH_HELP)) {
        m_rSink.fn_vShowMessage(fn_sUsageText());
        return AppStart::ShowedUsage;
    }
    // A close switch with files goes on, so those files can still reach a running copy.
    if (m_cCommandLine.fn_bHas(SWITCH_CLOSE) && m_cCommandLine.vFiles.empty())
        return AppStart::ClosedWithoutFile;

    // Loaded after the help and close exits, so those never read the store.
    m_cSettings = fn_cLoadSettings(m_cStore.sPath, {m_sHostAddress, m_sDataFolder}, m_rSink);

    if (m_cCommandLine.fn_bHas(SWITCHES_REGISTRATION))
        return AppStart::Registration;

    const AppStart start = fn_eClaimInstance();
    if (start == AppStart::OpenMainWindow)
        m_ePhase = Phase::Running;
    return start;
}

AppStart CLarkspurApp::fn_eClaimInstance() {
    const std::optional<std::string> folder = fn_sInstanceFolder(m_cEnv);
    // Without a folder m_pInstance stays null, so fn_vSetCommandLineReceiver later does nothing.
    if (!folder) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur: no private folder for the instance socket; "
                                      "later launches cannot reach this copy\n");
        return AppStart::OpenMainWindow;
    }
    m_pInstance = std::make_unique<CSingleInstance>(*folder);
    switch (m_pInstance->fn_eClaim()) {
    case InstanceClaim::First:
        return AppStart::OpenMainWindow;
    case InstanceClaim::Alone:
        fn_vPrintDiag(DIAG_FRONT_END,
                      "larkspur: the instance socket %s cannot be set up; later "
                      "launches cannot reach this copy\n",
                      m_pInstance->fn_sSocketPath().c_str());
        return AppStart::OpenMainWindow;
    case InstanceClaim::OtherRunning:
        break;
    }
    // Another copy runs; with nothing to send, this launch just ends.
    if (m_sRawCommandLine.empty())
        return AppStart::AlreadyRunning;
    const HandOverResult handOver =
        fn_eHandOverCommandLine(m_pInstance->fn_sSocketPath(), m_sRawCommandLine, m_nHandOverLimit);
    // Any other hand-over result becomes HandOverFailed, whose exit status is 1.
    return handOver == HandOverResult::HandedOver ? AppStart::HandedOver : AppStart::HandOverFailed;
}

SettingsSave CLarkspurApp::ExitInstance() {
    if (m_ePhase != Phase::Running)
        return SettingsSave::NotRunning;
    // Exited is set before writing, so a failed write is not retried by a second call.
    m_ePhase = Phase::Exited;
    return fn_bSaveSettings(m_cStore.sPath, m_cSettings) ? SettingsSave::Saved
                                                         : SettingsSave::WriteFailed;
}

void CLarkspurApp::fn_vSetCommandLineReceiver(CommandLineReceiver receiver) {
    if (m_pInstance)
        m_pInstance->fn_vSetReceiver(std::move(receiver));
}
