// Command line: collection, switches, the usage text and the early ends of start-up.
#include "AppTestSupport.h"
#include "CLarkspurApp.h"
#include "CommandLine.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {
using Strings = std::vector<std::string>;
} // namespace

// Against "/work/dir/", surrounding blanks and quotes are dropped, relative names are joined and
// normalised ("../up/./film.rm" gives "/work/up/film.rm"), and text starting with '-' or '/' or
// holding ':' stays as typed.
TEST(CommandLineCollect, TrimsAndMakesRelativePathsAbsolute) {
    struct Case {
        const char* sTyped;
        const char* sCollected;
    };
    const Case cases[] = {
        {"film.rmvb", "/work/dir/film.rmvb"},
        {"  \"my film.rmvb\"  ", "/work/dir/my film.rmvb"},
        {"../up/./film.rm", "/work/up/film.rm"},
        {"/abs/film.rm", "/abs/film.rm"},
        {"-h", "-h"},
        {"/HELP", "/HELP"},
        {"lkvod://host/a.torrent?name=x", "lkvod://host/a.torrent?name=x"},
        {"c:film", "c:film"}, // holds ':' and so stays as typed
        {"\"\"", ""},
        {"-", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_vCollectArguments({c.sTyped}, "/work/dir/"), Strings{c.sCollected})
            << c.sTyped;
    // Without a usable working folder, or past the length limit, the text stays.
    EXPECT_EQ(fn_vCollectArguments({"film.rm"}, ""), Strings{"film.rm"});
    // A name of FULL_PATH_MAX_CHARS characters joined to "/w/" would be past the limit, so it is
    // kept as typed.
    const std::string longName(FULL_PATH_MAX_CHARS, 'n');
    EXPECT_EQ(fn_vCollectArguments({longName}, "/w/"), Strings{longName});
}

TEST(CommandLineParse, SwitchesListsAndPlainArguments) {
    struct Case {
        Strings vArgs;
        uint32_t nSwitches;
        Strings vFiles;
        Strings vDubs;
        Strings vSubs;
        Strings vFilters;
    };
    // Switches match in any case with '-' or '/'; an unknown one such as "/x" sets SWITCH_HELP;
    // /dub, /sub and /filter take the next argument; a trailing /sub sets help but keeps the
    // files; empty arguments are dropped; a lone "-" or "/" is a file.
    const Case cases[] = {
        {{"/HELP"}, SWITCH_HELP, {}, {}, {}, {}},
        {{"-h"}, SWITCH_HELP, {}, {}, {}, {}},
        {{"/?"}, SWITCH_HELP, {}, {}, {}, {}},
        {{"/x"}, SWITCH_HELP, {}, {}, {}, {}},
        {{"/open", "-PLAY", "/Close"}, SWITCH_OPEN | SWITCH_PLAY | SWITCH_CLOSE, {}, {}, {}, {}},
        {{"/fullscreen", "/new", "/dvd", "/cd", "/add", "/shutdown", "/minimized"},
         SWITCH_FULLSCREEN | SWITCH_NEW | SWITCH_DVD | SWITCH_CD | SWITCH_ADD | SWITCH_SHUTDOWN |
             SWITCH_MINIMIZED,
         {},
         {},
         {},
         {}},
        {{"/regvid", "/regaud", "/unregvid", "/unregaud"}, SWITCHES_REGISTRATION, {}, {}, {}, {}},
        {{"/dub", "a.mp3", "/sub", "s.srt", "-filter", "f.so", "/w/film.rm"},
         0,
         {"/w/film.rm"},
         {"a.mp3"},
         {"s.srt"},
         {"f.so"}},
        {{"/w/film.rm", "/sub"}, SWITCH_HELP, {"/w/film.rm"}, {}, {}, {}},
        {{"-", "/"}, 0, {"-", "/"}, {}, {}, {}},
        {{"", "/w/a.rm", ""}, 0, {"/w/a.rm"}, {}, {}, {}},
        {{"lkvod://h/x.torrent?abcd=n"}, 0, {"lkvod://h/x.torrent?abcd=n"}, {}, {}, {}},
        // An absolute path is no switch, even when its first part is a switch name.
        {{"/help/film.rm", "/open/x"}, 0, {"/help/film.rm", "/open/x"}, {}, {}, {}},
        // The argument after /dub is taken whatever it looks like.
        {{"/dub", "/open"}, 0, {}, {"/open"}, {}, {}},
    };
    for (const Case& c : cases) {
        // All five fields are checked for each case, and the printed arguments label any failure.
        const CommandLine line = fn_cParseCommandLine(c.vArgs);
        const std::string what = testing::PrintToString(c.vArgs);
        EXPECT_EQ(line.nSwitches, c.nSwitches) << what;
        EXPECT_EQ(line.vFiles, c.vFiles) << what;
        EXPECT_EQ(line.vDubs, c.vDubs) << what;
        EXPECT_EQ(line.vSubs, c.vSubs) << what;
        EXPECT_EQ(line.vFilters, c.vFilters) << what;
    }
}

TEST(CommandLineParse, AnExistingTopLevelEntryIsAPathUnlessItIsASwitchName) {
    // "/tmp" exists on every system this runs on; "/open" is a switch whatever exists.
    ASSERT_TRUE(std::filesystem::exists("/tmp"));
    // "/tmp" is taken as a file because it exists; "/open" is a switch name and becomes
    // SWITCH_OPEN.
    const CommandLine line = fn_cParseCommandLine({"/tmp", "/open"});
    EXPECT_EQ(line.vFiles, Strings{"/tmp"});
    EXPECT_EQ(line.nSwitches, SWITCH_OPEN);
}

TEST(CommandLineRaw, BlanksAreQuotedAndEmptyArgumentsLeftOut) {
    // No arguments or only empty ones give an empty string; an argument with a blank is quoted,
    // and empty ones leave no extra space.
    EXPECT_EQ(fn_sRawCommandLine({}), "");
    EXPECT_EQ(fn_sRawCommandLine({"", ""}), "");
    EXPECT_EQ(fn_sRawCommandLine({"/w/a.rm"}), "/w/a.rm");
    EXPECT_EQ(fn_sRawCommandLine({"/w/my film.rm", "", "/fullscreen"}),
              "\"/w/my film.rm\" /fullscreen");
}

TEST(CommandLineUsage, TextIsExact) {
    const char* lines[] = {
        "Usage: lkplayer.exe \"pathname\" [switches]",
        "",
        "\"pathname\"\tThe main file or directory to be loaded. (wildcards allowed)",
        "/dub \"dubname\"\tLoad an additional audio file.",
        "/sub \"subname\"\tLoad an additional subtitle file.",
        "/filter \"filtername\"\tLoad DirectShow filters from a dynamic link library. (wildcards "
        "allowed)",
        "/dvd\t\tRun in dvd mode, \"pathname\" means the dvd folder (optional).",
        "/cd\t\tLoad all the tracks of an audio cd or (s)vcd, \"pathname\" means the drive path "
        "(optional).",
        "/open\t\tOpen the file, don't automatically start playing.",
        "/play\t\tStart playing the file as soon the player is launched.",
        "/close\t\tClose the player after playback (only works when used with /play).",
        "/shutdown\tShutdown the operating system after playback",
        "/fullscreen\tStart in full-screen mode.",
        "/minimized\tStart in minimized mode.",
        "/new\t\tUse a new instance of the player.",
        "/add\t\tAdd \"pathname\" to playlist, can be combined with /open and /play.",
        "/help /h /?\tShow help about command line switches. (this message box)",
    };
    // Every line, the last included, ends in "\n", so the expected text ends with a newline.
    std::string expected;
    for (const char* line : lines)
        expected += std::string(line) + "\n";
    EXPECT_EQ(std::string(fn_sUsageText()), expected);
}

namespace {
class StartUp : public ::testing::Test {
protected:
    // Each call builds a fresh app over the same sandbox and sink and replaces the previous one;
    // files left by earlier starts remain.
    AppStart start(const Strings& argv) {
        app = std::make_unique<CLarkspurApp>(sandbox.fn_rEnv(), sink);
        return app->InitInstance(argv);
    }
    // Nothing written anywhere but the sandbox's own folders.
    std::vector<std::string> written() {
        std::vector<std::string> paths;
        // Walks the whole sandbox root; folders are skipped because the sandbox creates six empty
        // ones itself.
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(sandbox.fn_sPath("")))
            if (!entry.is_directory())
                paths.push_back(entry.path().string());
        return paths;
    }
    CAppSandbox sandbox;
    CRecordingSink sink;
    std::unique_ptr<CLarkspurApp> app;
};
} // namespace

TEST_F(StartUp, HelpAndUnknownSwitchesShowTheUsageAndEnd) {
    for (const Strings& argv :
         {Strings{"/HELP"}, Strings{"-h"}, Strings{"/x"}, Strings{"/w/film.rm", "-?"}}) {
        // The sink is cleared for each argument list, so exactly one message, the usage text, is
        // expected per start.
        sink.vMessages.clear();
        EXPECT_EQ(start(argv), AppStart::ShowedUsage) << argv[0];
        ASSERT_EQ(sink.vMessages.size(), 1u);
        EXPECT_EQ(sink.vMessages[0], fn_sUsageText());
        // NotRunning: a start that ended early has no settings to save.
        EXPECT_EQ(app->ExitInstance(), SettingsSave::NotRunning);
    }
    EXPECT_TRUE(written().empty());
}

TEST_F(StartUp, CloseEndsOnlyWithoutAFile) {
    EXPECT_EQ(start({"/close"}), AppStart::ClosedWithoutFile);
    EXPECT_EQ(app->ExitInstance(), SettingsSave::NotRunning);
    EXPECT_TRUE(written().empty());
    // With a file, the same switch lets start-up continue; the relative name is joined to the
    // working folder and SWITCH_CLOSE is kept.
    EXPECT_EQ(start({"/close", "film.rmvb"}), AppStart::OpenMainWindow);
    EXPECT_EQ(app->fn_rCommandLine().vFiles,
              Strings{sandbox.fn_rEnv().sWorkingFolder + "film.rmvb"});
    EXPECT_TRUE(app->fn_rCommandLine().fn_bHas(SWITCH_CLOSE));
}

TEST_F(StartUp, RegistrationSwitchesEndAndChangeNothing) {
    // Even a malformed stored address (which shows its message) is not rewritten.
    std::filesystem::create_directories(sandbox.fn_rEnv().sXdgConfigHome + "Larkspur");
    const std::string stored = "[Settings]\nLocalIP=192.168.001.002\n";
    fn_vWriteTextFile(sandbox.fn_sUserConfigFile(), stored);
    for (const char* sw : {"/regvid", "/regaud", "/unregvid", "/unregaud"}) {
        EXPECT_EQ(start({sw}), AppStart::Registration) << sw;
        EXPECT_EQ(app->ExitInstance(), SettingsSave::NotRunning);
        // Each app is destroyed before the next start, so every switch meets the same stored file.
        app.reset();
    }
    EXPECT_EQ(fn_sReadTextFile(sandbox.fn_sUserConfigFile()), stored);
    // The settings file is the only file in the whole sandbox, so no start wrote anywhere else.
    EXPECT_EQ(written(), std::vector<std::string>{sandbox.fn_sUserConfigFile()});
}

TEST_F(StartUp, RawCommandLineAndLinks) {
    // The link holds ':' and stays as typed; its blank makes the raw command line quote it.
    ASSERT_EQ(start({"lkvod://h/00112233445566778899aabbccddeeff00112233.torrent?name=A B"}),
              AppStart::OpenMainWindow);
    EXPECT_EQ(app->fn_sRawCommandLine(),
              "\"lkvod://h/00112233445566778899aabbccddeeff00112233.torrent?name=A B\"");
    EXPECT_EQ(app->fn_rCommandLine().vFiles.size(), 1u);
}
