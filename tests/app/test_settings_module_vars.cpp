// The settings as the engines receive them at engine start.
#include "CBTVODLFSModuleVar.h"
#include "CBTVODModuleVar.h"
#include "CModuleVarRegistry.h"
#include "CProgClientModuleVar.h"
#include "CTrackerModuleVar.h"
#include "SettingsModuleVars.h"

#include <gtest/gtest.h>

#include <map>

namespace {
// The data folder becomes the engines' work path and the base of the local media path.
const SettingsContext CONTEXT{"10.0.0.5", "/home/u/.local/share/Larkspur/"};

// Keys have the form "MODULE:variable". If the same key were written twice, the later value would
// replace the earlier one in the map.
std::map<std::string, std::string> writesOf(const LarkspurSettings& settings) {
    std::map<std::string, std::string> writes;
    for (const auto& [key, value] : fn_vSettingsModuleVars(settings, CONTEXT.sDataFolder))
        writes[key] = value;
    return writes;
}
} // namespace

// The mask has nBits leading one bits in 32 bits and is printed as a signed integer. For example,
// 24 bits gives 0xFFFFFF00, which prints as -256, and 16 bits gives -65536.
TEST(SettingsModuleVars, LanMaskIsTheShiftedMaskPrintedSigned) {
    struct Case {
        int32_t nBits;
        const char* sWritten;
    };
    for (const Case& c :
         {Case{8, "-16777216"}, Case{16, "-65536"}, Case{20, "-4096"}, Case{24, "-256"}}) {
        LarkspurSettings settings = fn_cDefaultSettings(CONTEXT);
        settings.nLocalMask = c.nBits;
        EXPECT_EQ(writesOf(settings)["BTVOD:g_nLanMask"], c.sWritten) << c.nBits;
    }
}

TEST(SettingsModuleVars, DownloadRateIsTheLocalShareAndTheEngineGetsTheWideAreaTenths) {
    struct Case {
        int32_t nLocalPercent;
        const char* sWideAreaTenths;
    };
    // Each value is (100 - percent) / 10 with the fraction dropped. For example, 45 gives 55 / 10
    // = 5 and 55 gives 45 / 10 = 4.
    for (const Case& c : {Case{0, "10"}, Case{20, "8"}, Case{45, "5"}, Case{50, "5"}, Case{55, "4"},
                          Case{100, "0"}}) {
        LarkspurSettings settings = fn_cDefaultSettings(CONTEXT);
        settings.nDownloadRate = c.nLocalPercent;
        EXPECT_EQ(writesOf(settings)["BTVOD:g_nBTVOD_DEF_OUT_DOWNRATE"], c.sWideAreaTenths)
            << c.nLocalPercent;
    }
}

TEST(SettingsModuleVars, FixedAddressesAndFolders) {
    auto writes = writesOf(fn_cDefaultSettings(CONTEXT));
    EXPECT_EQ(writes["MAIN:g_sHOME_PAGE_URL"], "http://127.0.0.1/?client=larkspur");
    EXPECT_EQ(writes["PROGCLIENT:g_sPOPULAR_PROG_URL"],
              "http://127.0.0.1/program_list_4_client.php");
    EXPECT_EQ(writes["MAIN:g_sCUR_WORK_PATH"], CONTEXT.sDataFolder);
    // The log base is fixed and does not depend on the data folder, unlike the work path and the
    // media path.
    EXPECT_EQ(writes["MAIN:g_sLOG_BASE_PATH"], "/log/");
    EXPECT_EQ(writes["MAIN:g_nLISTEN_PORT"], "5656");
    EXPECT_EQ(writes["BTVODLFS:g_sBTVOD_LFS_LOCAL_MEDIA_PATH"], CONTEXT.sDataFolder + "movie/");
    // Player-only and panel-only settings are not module variables.
    EXPECT_EQ(writes.count("MAIN:g_sLOCAL_IP"), 0u);
    // The total number of writes is 30.
    EXPECT_EQ(writes.size(), 30u);
}

// The home page, the program list page, the text advertisement and the traffic reports
// are served by the web server that answers the update check, so a deployment on another
// host or port moves them with one setting; an unusable setting keeps the built-in
// loopback ones.
TEST(SettingsModuleVars, DeploymentPagesFollowTheUpdateServer) {
    // A host of 160 characters is still accepted; the 190-character host in the last case is not.
    const std::string longHost(160, 'h');
    const std::string builtIn = "http://127.0.0.1";
    struct Case {
        std::string sUpdateUrl;
        std::string sServer; // where both pages are expected
    };
    // Only plain http with a host followed by '/' is accepted. An explicit ":80" is dropped and
    // other ports are kept. Empty text, other schemes, a port that is zero, too large or not all
    // digits, a missing path, an empty host, spaces and line breaks all keep the built-in server.
    for (const Case& c : {
             Case{"http://127.0.0.1/download/update_info.php", "http://127.0.0.1"},
             Case{"http://127.0.0.1:41234/download/update_info.php", "http://127.0.0.1:41234"},
             Case{"http://tv.example.net:80/u.php", "http://tv.example.net"},
             Case{"http://10.1.2.3:8080/", "http://10.1.2.3:8080"},
             Case{"http://" + longHost + "/u.php", "http://" + longHost},
             Case{"", builtIn},
             Case{"https://10.1.2.3/u.php", builtIn},
             Case{"ftp://x/http://10.1.2.3/u.php", builtIn},
             Case{"http://10.1.2.3:99999/u.php", builtIn},
             Case{"http://10.1.2.3:0/u.php", builtIn},
             Case{"http://10.1.2.3:80a/u.php", builtIn},
             Case{"http://10.1.2.3", builtIn},
             Case{"http:///u.php", builtIn},
             Case{"http://10.1.2.3/a b", builtIn},
             Case{"http://10.1.2.3/\r\nX: y", builtIn},
             // Too long for the engine's address variables.
             Case{"http://" + longHost + "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhh/u.php", builtIn},
         }) {
        // The home page, the program list, the text advertisement and the stats address are all
        // built from the same server base.
        const std::string home = c.sServer + "/?client=larkspur";
        const std::string list = c.sServer + "/program_list_4_client.php";
        EXPECT_EQ(fn_sHomePageUrl(c.sUpdateUrl), home) << c.sUpdateUrl;
        EXPECT_EQ(fn_sProgramListUrl(c.sUpdateUrl), list) << c.sUpdateUrl;
        EXPECT_EQ(fn_sTextAdUrl(c.sUpdateUrl), c.sServer + "/ad/text_ad.txt") << c.sUpdateUrl;
        LarkspurSettings settings = fn_cDefaultSettings(CONTEXT);
        settings.sUpdateSvrUrl = c.sUpdateUrl;
        auto writes = writesOf(settings);
        EXPECT_EQ(writes["MAIN:g_sHOME_PAGE_URL"], home) << c.sUpdateUrl;
        EXPECT_EQ(writes["PROGCLIENT:g_sPOPULAR_PROG_URL"], list) << c.sUpdateUrl;
        // The stats address is the server base followed by a trailing '/'.
        EXPECT_EQ(writes["BTVOD:g_sBTVOD_STATS_URL"], c.sServer + "/") << c.sUpdateUrl;
    }
}

// Every write lands in the engine variable it is meant for: a misspelt key would
// leave the engine's own default in place.
TEST(SettingsModuleVars, EveryEngineVariableTakesItsSetting) {
    // Releasing first clears any registry left by earlier tests, so only the four modules below
    // are registered.
    CModuleVarRegistry::fn_vRelease();
    CModuleVarRegistry* registry = CModuleVarRegistry::fn_pGet();
    // These module objects live on the stack and are registered by address. The release at the end
    // of the test runs while they are still alive.
    CBTVODModuleVar btvod;
    CBTVODLFSModuleVar store;
    CTrackerModuleVar tracker;
    CProgClientModuleVar progclient;
    registry->fn_vRegisterModule(CBTVODModuleVar::MODULE, &btvod);
    registry->fn_vRegisterModule(CBTVODLFSModuleVar::MODULE, &store);
    registry->fn_vRegisterModule(CTrackerModuleVar::MODULE, &tracker);
    registry->fn_vRegisterModule(CProgClientModuleVar::MODULE, &progclient);

    // Values inside their ranges and unlike every engine default.
    LarkspurSettings s = fn_cDefaultSettings(CONTEXT);
    s.nListenPort = 7001;
    s.sProgServAddr = "prog.example";
    s.nProgServPort = 7071;
    s.nContactPeriod = 60001;
    s.nBatchDownloadPeriod = 5002;
    s.nMaxNeighbor = 203;
    s.nScanNeighborPeriod = 5004;
    s.nUpdateNeighborPeriod = 5005;
    s.nReschedulePeriod = 5006;
    s.nMaxOutputQueueLen = 16007;
    s.nKeepAlivePeriod = 60008;
    s.nSpeedUpdatePeriod = 5009;
    s.nMaxUploadSpeed = 400010;
    s.nMaxLanUploadSpeed = 400011;
    s.nMaxDownloadSpeed = 400012;
    s.nAvgPieceNum = 33;
    s.nMeergentPieceNum = 34;
    s.nEmergentDownloader = 7;
    s.sLFSPath = "/media/films/";
    s.nMaxHostNumPerReq = 301;
    s.nTrackerReqPeriod = 10002;
    s.sLocalTracker = "http://tracker.example:6969/announce";
    s.nLocalMask = 24;
    s.bAutoAdjust = false;
    s.nDownloadRate = 80;
    s.sUpdateSvrUrl = "http://stats.example:8080/download/update_info.php";
    ASSERT_TRUE(fn_bCopySettingsToModuleVars(*registry, s, CONTEXT.sDataFolder));

    EXPECT_EQ(g_sPROGSERVER_ADDR.fn_sGet(), "prog.example");
    EXPECT_EQ(g_usPROGSERVER_PORT.load(), 7071);
    EXPECT_EQ(g_nDEF_PEER_CONTACT_PERIOD.load(), 60001);
    EXPECT_EQ(g_sPOPULAR_PROG_URL.fn_sGet(), "http://stats.example:8080/program_list_4_client.php");
    EXPECT_EQ(g_sBTVOD_STATS_URL.fn_sGet(), "http://stats.example:8080/");
    EXPECT_EQ(g_nBTVOD_DEF_BATCH_DOWLOAD_PEROID.load(), 5002);
    EXPECT_EQ(g_nBTVOD_DEF_MAX_NEIGHBORS.load(), 203);
    EXPECT_EQ(g_nBTVOD_DEF_NBCOUNTSCAN_PERIOD.load(), 5004);
    EXPECT_EQ(g_nBTVOD_DEF_NBSTATEUPDATE_PERIOD.load(), 5005);
    EXPECT_EQ(g_nBTVOD_DEF_DOWNLOAD_RESCHEDULE_PERIOD.load(), 5006);
    EXPECT_EQ(g_nBTVOD_DEF_MAXOUTPUT_QUEUE_LEN.load(), 16007);
    EXPECT_EQ(g_nBTVOD_DEF_KEEPALIVE_PERIOD.load(), 60008);
    EXPECT_EQ(g_nBTVOD_DEF_SPEEDUPDATE_PERIOD.load(), 5009);
    EXPECT_EQ(g_nBTVOD_DEF_MAXUPLOAD_SPEED.load(), 400010);
    EXPECT_EQ(g_nBTVOD_DEF_MAXLANUPLOAD_SPEED.load(), 400011);
    EXPECT_EQ(g_nBTVOD_DEF_MAXDOWNLOAD_SPEED.load(), 400012);
    EXPECT_EQ(g_nBTVOD_AVPIECES_PERNB.load(), 33);
    EXPECT_EQ(g_nBTVOD_EMERGENT_PIECE_COUNT.load(), 34);
    EXPECT_EQ(g_nBTVOD_EMERGENT_DOWNLOADERS.load(), 7);
    EXPECT_EQ(g_sBTVOD_LFS_LOCAL_MEDIA_PATH.fn_sGet(), "/media/films/");
    EXPECT_EQ(g_nMAX_HOST_WANTED_PERREQUEST.load(), 301);
    EXPECT_EQ(g_nDEF_TRACKER_REQUEST_PERIOD.load(), 10002);
    EXPECT_EQ(g_sDEF_LOCAL_TRACKER_ADDR.fn_sGet(), "http://tracker.example:6969/announce");
    // 24 bits gives -256, the same as in the mask test above.
    EXPECT_EQ(g_nLanMask.load(), -256);
    EXPECT_FALSE(g_bBTVOD_AUTO_OPTIM_SPEED.load());
    // 80 percent local leaves (100 - 80) / 10 = 2.
    EXPECT_EQ(g_nBTVOD_DEF_OUT_DOWNRATE.load(), 2);

    std::string value;
    // The listen port is checked by reading it back through the registry by name, as text.
    ASSERT_TRUE(registry->fn_bGetVar("MAIN:g_nLISTEN_PORT", value));
    EXPECT_EQ(value, "7001");
    CModuleVarRegistry::fn_vRelease();
}
