// The settings store's place, the data folder, and saving once at exit.
#include "AppTestSupport.h"
#include "CLarkspurApp.h"
#include "DataFolder.h"
#include "SettingsStore.h"

#include <QSettings>

#include <filesystem>
#include <gtest/gtest.h>

namespace {
// Each test gets a fresh CAppSandbox and CRecordingSink, and env() hands out the sandbox's
// environment by reference, so a test that needs different folders copies it first (as
// FolderFallbacks does) and leaves the sandbox untouched.
class Store : public ::testing::Test {
protected:
    AppEnvironment& env() { return sandbox.fn_rEnv(); }
    CAppSandbox sandbox;
    CRecordingSink sink;
};
} // namespace

// One table drives the choice. No file and a zero-length file both pick the user config, and the
// zero-length file is gone afterwards. Even a single blank counts as content, so that file is kept
// and picks portable mode, whose data folder is the exe folder.
TEST_F(Store, PortableIniChoosesTheStoreAndTheDataFolder) {
    struct Case {
        const char* sName;
        std::optional<std::string> sIniContent; // none: no file
        SettingsStoreKind eKind;
        bool bIniRemains;
        bool bPortableData;
    };
    const Case cases[] = {
        {"no file", std::nullopt, SettingsStoreKind::UserConfig, false, false},
        {"empty file", std::string(), SettingsStoreKind::UserConfig, false, false},
        {"one blank", std::string(" "), SettingsStoreKind::PortableIni, true, true},
        {"settings", std::string("[Settings]\nVolume=3\n"), SettingsStoreKind::PortableIni, true,
         true},
    };
    for (const Case& c : cases) {
        // Each case starts with no ini, whatever the case before left behind.
        std::filesystem::remove(sandbox.fn_sPortableIni());
        // An empty std::string still writes a zero-length file, so "empty file" differs from "no
        // file" only through this optional.
        if (c.sIniContent)
            fn_vWriteTextFile(sandbox.fn_sPortableIni(), *c.sIniContent);
        const SettingsStoreChoice choice = fn_cChooseSettingsStore(env());
        EXPECT_EQ(choice.eKind, c.eKind) << c.sName;
        EXPECT_EQ(choice.sPath, c.eKind == SettingsStoreKind::PortableIni
                                    ? sandbox.fn_sPortableIni()
                                    : sandbox.fn_sUserConfigFile())
            << c.sName;
        // For "empty file" this expects false: choosing the store deletes an empty ini.
        EXPECT_EQ(fn_bExists(sandbox.fn_sPortableIni()), c.bIniRemains) << c.sName;
        EXPECT_EQ(fn_sDataFolder(env()),
                  c.bPortableData ? env().sExeFolder : env().sXdgDataHome + "Larkspur/")
            << c.sName;
    }
}

// A directory at the ini's path is neither read as a portable ini nor removed, unlike an empty
// file.
TEST_F(Store, AFolderNamedLikeTheIniIsNeitherUsedNorDeleted) {
    std::filesystem::create_directory(sandbox.fn_sPortableIni());
    EXPECT_EQ(fn_cChooseSettingsStore(env()).eKind, SettingsStoreKind::UserConfig);
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.fn_sPortableIni()));
}

// With the XDG homes empty, both paths fall back below sHome. With sHome also empty, the data
// folder falls back to the exe folder.
TEST_F(Store, FolderFallbacks) {
    AppEnvironment e = env();
    e.sXdgConfigHome.clear();
    e.sXdgDataHome.clear();
    EXPECT_EQ(fn_cChooseSettingsStore(e).sPath, e.sHome + ".config/Larkspur/Larkspur.conf");
    EXPECT_EQ(fn_sDataFolder(e), e.sHome + ".local/share/Larkspur/");
    e.sHome.clear();
    EXPECT_EQ(fn_sDataFolder(e), e.sExeFolder);
    // $LARKSPUR_HOME wins over everything, portable mode included.
    fn_vWriteTextFile(sandbox.fn_sPortableIni(), "[Settings]\n");
    e.sLarkspurHome = "/srv/lk/";
    EXPECT_EQ(fn_sDataFolder(e), "/srv/lk/");
}

TEST_F(Store, NonEmptyIniIsReadAndSavedOnceAtExit) {
    fn_vWriteTextFile(sandbox.fn_sPortableIni(),
                      "[Settings]\nVolume=33\nLocalTracker=http://t.example:6969/announce\n"
                      "PlayerOwnKey=kept\n");
    CLarkspurApp app(env(), sink);
    ASSERT_EQ(app.InitInstance({}), AppStart::OpenMainWindow);
    EXPECT_EQ(app.fn_rStore().eKind, SettingsStoreKind::PortableIni);
    EXPECT_EQ(app.fn_rSettings().nVolume, 33);
    EXPECT_EQ(app.fn_rSettings().sLocalTracker, "http://t.example:6969/announce");
    EXPECT_EQ(app.fn_sDataFolder(), env().sExeFolder);
    // The default media path follows the data folder: exe folder plus "movie/".
    EXPECT_EQ(app.fn_rSettings().sLFSPath, env().sExeFolder + "movie/");

    // Changed while running (the settings page does so), saved at exit.
    app.fn_rSettings().nListenPort = 6001;
    // The non-ASCII host and the comma and space in the path must survive being written to the INI
    // and read back.
    app.fn_rSettings().sLiveTracker = "http://直播.example:6969";
    app.fn_rSettings().bJPG = true;
    app.fn_rSettings().sLFSPath = "/media/a, b/";
    // This snapshot is taken before the later volume change, so the reload below only matches if
    // the second exit really wrote nothing.
    const LarkspurSettings changed = app.fn_rSettings();
    EXPECT_EQ(app.ExitInstance(), SettingsSave::Saved);
    // In portable mode the user config file is not written as well.
    EXPECT_FALSE(fn_bExists(sandbox.fn_sUserConfigFile()));

    // Once: a second exit writes nothing more.
    const std::string saved = fn_sReadTextFile(sandbox.fn_sPortableIni());
    app.fn_rSettings().nVolume = 1;
    // The second exit reports NotRunning and leaves the file byte for byte as it was, although
    // nVolume changed.
    EXPECT_EQ(app.ExitInstance(), SettingsSave::NotRunning);
    EXPECT_EQ(fn_sReadTextFile(sandbox.fn_sPortableIni()), saved);

    // The player's own keys stay; every setting reads back as it was.
    QSettings raw(QString::fromStdString(sandbox.fn_sPortableIni()), QSettings::IniFormat);
    EXPECT_EQ(raw.value("Settings/PlayerOwnKey").toString(), "kept");
    EXPECT_EQ(raw.value("Settings/ListenPort").toString(), "6001");
    CRecordingSink quiet;
    // A reload with the app's host address and data folder must equal the snapshot and must log
    // nothing to the separate sink.
    EXPECT_EQ(fn_cLoadSettings(sandbox.fn_sPortableIni(),
                               {app.fn_sHostAddress(), app.fn_sDataFolder()}, quiet),
              changed);
    EXPECT_TRUE(quiet.vMessages.empty());
}

TEST_F(Store, EmptyIniIsDeletedAndTheUserFileIsUsed) {
    fn_vWriteTextFile(sandbox.fn_sPortableIni(), "");
    // The user config file can only be written here once its folder exists.
    std::filesystem::create_directories(env().sXdgConfigHome + "Larkspur");
    fn_vWriteTextFile(sandbox.fn_sUserConfigFile(), "[Settings]\nMaxNeighbor=321\n");
    CLarkspurApp app(env(), sink);
    ASSERT_EQ(app.InitInstance({}), AppStart::OpenMainWindow);
    EXPECT_FALSE(fn_bExists(sandbox.fn_sPortableIni()));
    EXPECT_EQ(app.fn_rSettings().nMaxNeighbor, 321);
    EXPECT_EQ(app.fn_sDataFolder(), env().sXdgDataHome + "Larkspur/");
    app.fn_rSettings().nMaxNeighbor = 123;
    EXPECT_EQ(app.ExitInstance(), SettingsSave::Saved);
    // Saving in user-config mode does not bring the deleted ini back.
    EXPECT_FALSE(fn_bExists(sandbox.fn_sPortableIni()));
    QSettings raw(QString::fromStdString(sandbox.fn_sUserConfigFile()), QSettings::IniFormat);
    EXPECT_EQ(raw.value("Settings/MaxNeighbor").toString(), "123");
}

// No config folder exists at start, and ExitInstance creates it. The file then holds defaults, for
// example ListenPort 5656 and oAVI stored as "1".
TEST_F(Store, TheUserConfigFolderIsMadeWhenSaving) {
    CLarkspurApp app(env(), sink);
    ASSERT_EQ(app.InitInstance({}), AppStart::OpenMainWindow);
    EXPECT_FALSE(fn_bExists(sandbox.fn_sUserConfigFile()));
    EXPECT_EQ(app.ExitInstance(), SettingsSave::Saved);
    QSettings raw(QString::fromStdString(sandbox.fn_sUserConfigFile()), QSettings::IniFormat);
    EXPECT_EQ(raw.value("Settings/ListenPort").toString(), "5656");
    EXPECT_EQ(raw.value("Settings/oAVI").toString(), "1");
}

// InitInstance still succeeds; only the save at exit reports WriteFailed.
TEST_F(Store, AFailedSaveIsReported) {
    // The config "folder" is a file: nothing can be written below it.
    fn_vWriteTextFile(env().sXdgConfigHome + "Larkspur", "not a folder");
    CLarkspurApp app(env(), sink);
    ASSERT_EQ(app.InitInstance({}), AppStart::OpenMainWindow);
    EXPECT_EQ(app.ExitInstance(), SettingsSave::WriteFailed);
}
