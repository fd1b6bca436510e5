// larkspur: the desktop client. Runs the start-up of the application shell (command
// line, settings, single instance), then the main panel until its exit, and saves
// the settings.
#include "CBridgeClientEngine.h"
#include "CClientDialogs.h"
#include "CDesktopMessageSink.h"
#include "CLarkspurApp.h"
#include "CModuleVarRegistry.h"
#include "CModule_UI_ClientDlg.h"
#include "CPagesTour.h"
#include "CPlayerDlg.h"
#include "CPlayingScreenshot.h"
#include "CStopSignalWatcher.h"
#include "Diagnostics.h"
#include "DisplayCheck.h"
#include "SettingsModuleVars.h"

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Checked before QApplication is made, so a run without a display ends with a diagnostic and
    // status 1.
    if (fn_eDisplayOfProcess() == EDisplay::Missing) {
        fn_vPrintDiag(DIAG_FRONT_END, "%s", NO_DISPLAY_TEXT);
        return 1;
    }
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName("Larkspur");
    QApplication::setQuitOnLastWindowClosed(false); // the panel's exit ends the loop

    std::vector<std::string> arguments;
    // argv[0] is left out, so only the user's arguments reach InitInstance.
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    CDesktopMessageSink sink;
    const AppEnvironment env = AppEnvironment::fn_cFromProcess();
    CLarkspurApp app(env, sink);
    const AppStart start = app.InitInstance(arguments);
    // Any start other than opening the main window ends here, with the status that fn_nExitStatus
    // maps it to.
    if (start != AppStart::OpenMainWindow)
        return fn_nExitStatus(start);

    ClientDlgSetup setup;
    const BridgeOptions options = fn_cClientBridgeOptions(app.fn_rSettings(), app.fn_sDataFolder());
    // The factory holds options by reference; options lives until the end of main, beyond the
    // panel that calls the factory.
    setup.fnMakeEngine = [&options](CIntfBridgePanel& panel) {
        auto engine = std::make_unique<CBridgeClientEngine>(panel, nullptr);
        engine->fn_vStart(options);
        return engine;
    };
    setup.pSettings = &app.fn_rSettings();
    setup.pRegistry = CModuleVarRegistry::fn_pGet();
    // Declared outside the panel's scope, so the dialogs outlive the panel that points to them.
    CClientDialogs dialogs(nullptr);
    setup.pDialogs = &dialogs;
    setup.sHostAddress = app.fn_sHostAddress();
    setup.sInstallFolder = env.sExeFolder;
    setup.sDataFolder = app.fn_sDataFolder();
    setup.sHomeUrl = QString::fromStdString(fn_sHomePageUrl(app.fn_rSettings().sUpdateSvrUrl));
    int status = 0;
    {
        CModule_UI_ClientDlg panel(setup);
        // Queued, so quit runs from the event loop after exitRequested's emitter has returned.
        QObject::connect(&panel, &CModule_UI_ClientDlg::exitRequested, &qtApp,
                         &QCoreApplication::quit, Qt::QueuedConnection);
        app.fn_vSetCommandLineReceiver([&panel](const std::string& commandLine) {
            panel.fn_vReceiveCommandLine(commandLine);
        });
        // SIGTERM and SIGINT leave through the panel's exit, as the tray menu does.
        CStopSignalWatcher stopSignals([&panel] { panel.fn_vExit(); });
        const std::unique_ptr<CPlayingScreenshot> screenshot =
            CPlayingScreenshot::fn_pFromEnvironment(panel.fn_pPlayerPage()->fn_pPlayer());
        const std::unique_ptr<CPagesTour> tour = CPagesTour::fn_pFromEnvironment(panel);
        panel.show();
        // A command line given at launch reaches the panel after it is shown, through the same
        // call that later command lines use.
        if (!app.fn_sRawCommandLine().empty())
            panel.fn_vReceiveCommandLine(app.fn_sRawCommandLine());
        status = qtApp.exec();
        // Replaced with a no-op before the panel is destroyed, so a command line arriving later no
        // longer reaches it.
        app.fn_vSetCommandLineReceiver([](const std::string&) {});
    }
    // A failed save only prints a diagnostic, and the exit status stays the one the event loop
    // returned.
    if (app.ExitInstance() == SettingsSave::WriteFailed)
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur: the settings could not be saved\n");
    // Released only after the panel is gone, since its setup held the registry pointer.
    CModuleVarRegistry::fn_vRelease();
    return status;
}
