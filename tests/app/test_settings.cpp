// Settings: defaults, ranges, cuts and the "LocalIP" rule as read from an INI store.
#include "AppTestSupport.h"
#include "LocalAddress.h"
#include "SettingsStore.h"
#include "SettingsTable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
// The host address is the default and fallback for LocalIP, and the data folder is the base of the
// default LFSPath, giving "/srv/larkspur/movie/".
const SettingsContext CONTEXT{"10.9.8.7", "/srv/larkspur/"};

// Each test writes its stores into a fresh sandbox, and sink collects the messages the loader
// would show to the user.
class SettingsRead : public ::testing::Test {
protected:
    // Loads a store whose [Settings] section holds `lines`. Each store is longer
    // than the one before: Qt keeps parsed files and reads one again only when its
    // size or modification time changed, and rewrites within the same millisecond
    // keep the time.
    LarkspurSettings load(const std::string& lines) {
        // The trailing ';' starts an INI comment, so the padding added below falls inside the
        // comment and changes no key.
        std::string text = "[Settings]\n" + lines + ";";
        // The size grows by at least one over the text and by at least two over the previous
        // store. For example, if the last store was 40 bytes and the new text is 25, it is padded
        // to 42, and the newline makes 43.
        text.resize(std::max(text.size() + 1, lastSize + 2), ' ');
        text += '\n';
        // Remembered so the next load writes a longer store.
        lastSize = text.size();
        fn_vWriteTextFile(path, text);
        return fn_cLoadSettings(path, CONTEXT, sink);
    }
    CAppSandbox sandbox;
    std::string path = sandbox.fn_sPath("store.ini");
    CRecordingSink sink;
    size_t lastSize = 0;
};

// Reads an int field through a member pointer, so one table of cases can check many different
// fields.
int32_t number(const LarkspurSettings& s, int32_t LarkspurSettings::*field) {
    return s.*field;
}
} // namespace

// The absent file is never written, so every field is its default and no message is produced.
TEST_F(SettingsRead, MissingStoreGivesEveryDefault) {
    const LarkspurSettings s = fn_cLoadSettings(sandbox.fn_sPath("absent.ini"), CONTEXT, sink);
    EXPECT_FALSE(s.bAlwaysOnTop);
    EXPECT_FALSE(s.bMute);
    EXPECT_EQ(s.nVolume, 80);
    EXPECT_EQ(s.sLocalIP, "10.9.8.7");
    EXPECT_EQ(s.nListenPort, 5656);
    EXPECT_EQ(s.sProgServAddr, "127.0.0.1");
    EXPECT_EQ(s.nProgServPort, 7070);
    EXPECT_EQ(s.nContactPeriod, 120000);
    EXPECT_EQ(s.nBatchDownloadPeriod, 5000);
    EXPECT_EQ(s.nMaxNeighbor, 200);
    EXPECT_EQ(s.nScanNeighborPeriod, 5000);
    EXPECT_EQ(s.nUpdateNeighborPeriod, 5000);
    EXPECT_EQ(s.nReschedulePeriod, 5000);
    EXPECT_EQ(s.nMaxOutputQueueLen, 16384);
    EXPECT_EQ(s.nKeepAlivePeriod, 60000);
    EXPECT_EQ(s.nSpeedUpdatePeriod, 5000);
    EXPECT_EQ(s.nMaxUploadSpeed, 409600);
    EXPECT_EQ(s.nMaxLanUploadSpeed, 409600);
    EXPECT_EQ(s.nMaxDownloadSpeed, 409600);
    EXPECT_EQ(s.nAvgPieceNum, 32);
    EXPECT_EQ(s.nMeergentPieceNum, 32);
    EXPECT_EQ(s.nEmergentDownloader, 2);
    EXPECT_EQ(s.sLFSPath, "/srv/larkspur/movie/");
    EXPECT_EQ(s.nMaxHostNumPerReq, 300);
    EXPECT_EQ(s.nTrackerReqPeriod, 10000);
    EXPECT_EQ(s.sLocalTracker, "http://127.0.0.1:6969/announce");
    EXPECT_EQ(s.nLocalMask, 16);
    EXPECT_TRUE(s.bAutoAdjust);
    EXPECT_EQ(s.nDownloadRate, 50);
    EXPECT_EQ(s.sLiveTracker, "http://127.0.0.1:6969");
    EXPECT_EQ(s.nSearchLoop, 11);
    EXPECT_FALSE(s.bFileLoop);
    // Media types are split between a set that defaults on and a set that defaults off.
    for (bool on : {s.bAVI, s.bMPG, s.bMPEG, s.bASF, s.bWMV, s.bRMVB, s.bRM, s.bSWF, s.bMP3, s.bWMA,
                    s.bRA, s.bWAV})
        EXPECT_TRUE(on);
    for (bool on : {s.bMOV, s.bFLV, s.bMID, s.bGIF, s.bBMP, s.bJPG})
        EXPECT_FALSE(on);
    EXPECT_EQ(s.sUpdateSvrUrl, "http://127.0.0.1/download/update_info.php");
    EXPECT_TRUE(sink.vMessages.empty());
    EXPECT_EQ(s, fn_cDefaultSettings(CONTEXT));
}

// Ranges include both ends: ListenPort is 1024..65535 and Volume 0..100. A non-number, or a number
// beyond int32, also falls back to the default, while SearchLoop accepts any int32.
TEST_F(SettingsRead, NumbersOutsideTheirRangeTakeTheDefault) {
    using S = LarkspurSettings;
    struct Case {
        const char* sKey;
        const char* sStored;
        int32_t S::*pField;
        int32_t nExpected;
    };
    const Case cases[] = {
        {"ListenPort", "80", &S::nListenPort, 5656},
        {"ListenPort", "1023", &S::nListenPort, 5656},
        {"ListenPort", "1024", &S::nListenPort, 1024},
        {"ListenPort", "65535", &S::nListenPort, 65535},
        {"ListenPort", "65536", &S::nListenPort, 5656},
        {"ListenPort", "port", &S::nListenPort, 5656},
        {"ListenPort", "99999999999999", &S::nListenPort, 5656},
        {"Volume", "101", &S::nVolume, 80},
        {"Volume", "-1", &S::nVolume, 80},
        {"Volume", "0", &S::nVolume, 0},
        {"Volume", "100", &S::nVolume, 100},
        {"DownloadRate", "101", &S::nDownloadRate, 50},
        {"DownloadRate", "0", &S::nDownloadRate, 0},
        {"EmergentDownloader", "0", &S::nEmergentDownloader, 2},
        {"EmergentDownloader", "8", &S::nEmergentDownloader, 8},
        {"EmergentDownloader", "9", &S::nEmergentDownloader, 2},
        {"LocalMask", "24", &S::nLocalMask, 24},
        {"LocalMask", "25", &S::nLocalMask, 16},
        {"LocalMask", "7", &S::nLocalMask, 16},
        {"ContactPeriod", "9999", &S::nContactPeriod, 120000},
        {"ContactPeriod", "300000", &S::nContactPeriod, 300000},
        {"MaxUploadSpeed", "102399", &S::nMaxUploadSpeed, 409600},
        {"MaxUploadSpeed", "102400", &S::nMaxUploadSpeed, 102400},
        {"MaxOutputQueueLen", "32769", &S::nMaxOutputQueueLen, 16384},
        {"TrackerReqPeriod", "15000", &S::nTrackerReqPeriod, 15000},
        {"SearchLoop", "-7", &S::nSearchLoop, -7}, // no range
        {"SearchLoop", "2147483647", &S::nSearchLoop, 2147483647},
    };
    for (const Case& c : cases) {
        // One key per load, so a rejected value cannot be hidden by another key in the same store.
        const LarkspurSettings s = load(std::string(c.sKey) + "=" + c.sStored + "\n");
        EXPECT_EQ(number(s, c.pField), c.nExpected) << c.sKey << "=" << c.sStored;
    }
}

// Any number other than zero is true. Text that is not a number, such as "yes", reads as false
// rather than falling back to a default of true.
TEST_F(SettingsRead, FlagsAreNonzeroNumbers) {
    struct Case {
        const char* sStored;
        bool bExpected;
    };
    for (const Case& c : {Case{"0", false}, Case{"1", true}, Case{"5", true}, Case{"-1", true},
                          Case{"yes", false}}) {
        const LarkspurSettings s =
            load(std::string("AutoAdjust=") + c.sStored + "\noJPG=" + c.sStored + "\n");
        EXPECT_EQ(s.bAutoAdjust, c.bExpected) << c.sStored;
        EXPECT_EQ(s.bJPG, c.bExpected) << c.sStored;
    }
}

TEST_F(SettingsRead, TextsAreCutToTheirLength) {
    const std::string longHost(150, 'h');
    const std::string longUrl = "http://" + std::string(300, 'u');
    std::string chinese;
    // 250 characters of three bytes each, which is 750 bytes.
    for (int i = 0; i < 250; ++i)
        chinese += "频";
    const LarkspurSettings s =
        load("ProgServAddr=" + longHost + "\nLocalTracker=" + longUrl + "\nLiveTracker=" + chinese +
             "\nLFSPath=/m/" + std::string(5000, 'p') + "\nUpdateSvrUrl=http://u/\n");
    // ProgServAddr is cut to 100 characters and LocalTracker to 200.
    EXPECT_EQ(s.sProgServAddr, longHost.substr(0, 100));
    EXPECT_EQ(s.sLocalTracker, longUrl.substr(0, 200));
    // Characters, not bytes: 200 characters of three bytes each.
    EXPECT_EQ(s.sLiveTracker, chinese.substr(0, 600));
    // More than 5000 characters of path are cut to TEXT_SETTING_MAX_CHARS.
    EXPECT_EQ(s.sLFSPath.size(), TEXT_SETTING_MAX_CHARS);
    // A value within its limit is kept unchanged.
    EXPECT_EQ(s.sUpdateSvrUrl, "http://u/");
}

TEST_F(SettingsRead, TextWithCommasReadsWhole) {
    const LarkspurSettings s = load("LFSPath=/media/a,b,c/\n");
    // The value is kept whole and not split at the commas.
    EXPECT_EQ(s.sLFSPath, "/media/a,b,c/");
}

// A stored address is kept only if parsing it and printing it again gives the same text. Leading
// zeros, short forms, hex parts, octets over 255, spaces and extra parts all fail and fall back to
// the host address.
TEST_F(SettingsRead, LocalAddressMustPrintBackUnchanged) {
    struct Case {
        const char* sStored;
        bool bKept;
    };
    const Case cases[] = {
        {"192.168.1.2", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.001.002", false},
        {"192.168.1", false},
        {"0x7f.0.0.1", false},
        {"", false},
        {"localhost", false},
        {"300.1.1.1", false},
        {" 192.168.1.2", false},
        {"192.168.1.2 x", false},
        {"1.2.3.4.5", false},
    };
    for (const Case& c : cases) {
        sink.vMessages.clear();
        // Quoting the value keeps leading and trailing spaces, so they reach the address check.
        const LarkspurSettings s = load(std::string("LocalIP=\"") + c.sStored + "\"\n");
        EXPECT_EQ(s.sLocalIP, c.bKept ? c.sStored : CONTEXT.sHostAddress) << c.sStored;
        if (c.bKept) {
            EXPECT_TRUE(sink.vMessages.empty()) << c.sStored;
        } else {
            // Exactly one message per rejected address, which is why the sink is cleared before
            // each case.
            ASSERT_EQ(sink.vMessages.size(), 1u) << c.sStored;
            EXPECT_EQ(sink.vMessages[0],
                      "上次设置的本地IP地址格式不正确，自动切换为本地默认IP地址");
        }
    }
}

TEST_F(SettingsRead, KeysAreReadInTableOrderWithTheAddressAfterTheVolume) {
    std::vector<std::string> keys;
    for (const SettingRow& row : fn_cSettingsTable())
        keys.emplace_back(row.sKey);
    // The table has 51 rows. LocalIP comes right after Volume and before ListenPort, and
    // UpdateSvrUrl comes last.
    ASSERT_EQ(keys.size(), 51u);
    EXPECT_EQ(keys[0], "AlwaysOnTop");
    EXPECT_EQ(keys[2], "Volume");
    EXPECT_EQ(keys[3], "LocalIP");
    EXPECT_EQ(keys[4], "ListenPort");
    EXPECT_EQ(keys.back(), "UpdateSvrUrl");
}

TEST(LocalAddress, FirstIPv4OfAName) {
    EXPECT_EQ(fn_sFirstIPv4Address("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(fn_sFirstIPv4Address("localhost"), "127.0.0.1");
    EXPECT_EQ(fn_sFirstIPv4Address(""), "0.0.0.0");
    // Whatever the host is called, its default address is a valid dotted address.
    EXPECT_TRUE(fn_bPrintsBackUnchanged(fn_sHostDefaultAddress()));
}
