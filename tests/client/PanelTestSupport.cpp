#include "PanelTestSupport.h"

#include "CModuleVarRegistry.h"
#include "PlayerTestSupport.h"

ClientDlgSetup fn_cTestPanelSetup(LarkspurSettings& settings, CIntfClientDialogs& dialogs,
                                  const std::string& folder, ClientEngineFactory makeEngine,
                                  PlayerFrameOptions player) {
    settings = fn_cDefaultSettings({"127.0.0.1", folder});
    ClientDlgSetup setup;
    setup.fnMakeEngine = std::move(makeEngine);
    setup.pSettings = &settings;
    setup.pRegistry = CModuleVarRegistry::fn_pGet();
    setup.pDialogs = &dialogs;
    setup.sHostAddress = "127.0.0.1";
    setup.sInstallFolder = folder;
    setup.sDataFolder = folder;
    setup.sHomeUrl = QString("http://127.0.0.1:%1/").arg(fn_nRefusingPort());
    setup.cPlayer = player;
    return setup;
}
