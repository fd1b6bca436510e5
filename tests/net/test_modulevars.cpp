/*
 * Tests the registry that maps "MODULE:key" strings to module objects and to their typed global
 * variables. A module object is registered under its name. The registry then calls its reload at
 * registration and after every write of one of its keys; the tests see this as the globals being
 * set from the stored text. Keys written before a module registers are kept and take effect when
 * it does. The tests also cover the key length and syntax limits, exact key matching, flag and
 * integer parsing, loading a key file, and text globals read on one thread while another replaces
 * them.
 */
#include "CBTVODLFSModuleVar.h"
#include "CBTVODModuleVar.h"
#include "CModuleVarRegistry.h"
#include "CProgClientModuleVar.h"
#include "CTrackerModuleVar.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {
// A module object that counts its reloads.
struct CountingModuleVar : CTarnModuleVar {
    // Counts the calls to fn_vReload, so a test can show how many reloads registration and later
    // writes cause.
    int nReloads = 0;
    void fn_vReload() override { ++nReloads; }
};

// Every test starts and ends with fn_vRelease, so keys and module pointers from one test do not
// reach the next, where its local module objects would already be gone.
class ModuleVars : public ::testing::Test {
protected:
    void SetUp() override { CModuleVarRegistry::fn_vRelease(); }
    void TearDown() override { CModuleVarRegistry::fn_vRelease(); }
    CModuleVarRegistry* registry() { return CModuleVarRegistry::fn_pGet(); }
};
} // namespace

// A write makes the registry reload the whole module from its stored keys, not only the key that
// was written. The reload runs even when the new value equals the stored one.
TEST_F(ModuleVars, AWriteReloadsTheWholeModuleEvenWithAnEqualValue) {
    CTrackerModuleVar tracker;
    registry()->fn_vRegisterModule(CTrackerModuleVar::MODULE, &tracker);
    registry()->fn_bSetVar("TRACKER:g_nDEF_TRACKER_REQUEST_PERIOD", "2500");
    EXPECT_EQ(g_nDEF_TRACKER_REQUEST_PERIOD.load(), 2500);

    // Another key of the module changes while its typed variable was overwritten
    // by hand: the next write of any key reloads both.
    g_nDEF_TRACKER_REQUEST_PERIOD = 1;
    // This writes a different TRACKER key, yet the reload also sets the period back from the
    // hand-written 1 to the stored 2500.
    registry()->fn_bSetVar("TRACKER:g_sDEF_LOCAL_TRACKER_ADDR", "http://127.0.0.1:7000/announce");
    EXPECT_EQ(g_nDEF_TRACKER_REQUEST_PERIOD.load(), 2500);
    EXPECT_EQ(g_sDEF_LOCAL_TRACKER_ADDR.fn_sGet(), "http://127.0.0.1:7000/announce");

    CountingModuleVar counting;
    registry()->fn_vRegisterModule("COUNT", &counting);
    EXPECT_EQ(counting.nReloads, 1); // registration reloads at once
    registry()->fn_bSetVar("COUNT:g_nX", "5");
    registry()->fn_bSetVar("COUNT:g_nX", "5");
    // One reload comes from registration and one from each write, so 1 + 2 = 3. The second "5"
    // still reloads, which shows that writes are not compared with the stored value.
    EXPECT_EQ(counting.nReloads, 3);
}

// PROGCLIENT has no object yet, but both writes return true and are stored. The reload at
// registration then applies them. 70000 does not fit in 16 bits: 70000 & 0xFFFF = 4464, and that
// is the value the port global holds.
TEST_F(ModuleVars, AKeyWrittenBeforeRegistrationTakesEffectAtRegistration) {
    ASSERT_TRUE(registry()->fn_bSetVar("PROGCLIENT:g_usPROGSERVER_PORT", "70000"));
    ASSERT_TRUE(registry()->fn_bSetVar("PROGCLIENT:g_sPROGSERVER_ADDR", "127.0.0.2"));
    CProgClientModuleVar progclient;
    registry()->fn_vRegisterModule(CProgClientModuleVar::MODULE, &progclient);
    EXPECT_EQ(g_usPROGSERVER_PORT.load(), 70000 & 0xFFFF); // low 16 bits kept
    EXPECT_EQ(g_sPROGSERVER_ADDR.fn_sGet(), "127.0.0.2");
}

// A whole key, module prefix included, may have at most 126 characters. "MAIN:g_s" (8 characters)
// plus 118 Ks is accepted; plus 119 Ks is refused. A key without a colon is refused too.
TEST_F(ModuleVars, KeyLengthLimitAndSyntax) {
    std::string prefix = "MAIN:g_s";
    std::string key126 = prefix + std::string(126 - prefix.size(), 'K');
    std::string key127 = prefix + std::string(127 - prefix.size(), 'K');
    EXPECT_TRUE(registry()->fn_bSetVar(key126, "v"));
    EXPECT_FALSE(registry()->fn_bSetVar(key127, "v"));
    EXPECT_FALSE(registry()->fn_bSetVar("NOCOLON", "v"));
    std::string out = "untouched";
    EXPECT_FALSE(registry()->fn_bGetVar(key127, out));
    EXPECT_FALSE(registry()->fn_bGetVar("NOCOLON", out));
    // Lookups that fail leave the output string unchanged.
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(registry()->fn_bGetVar(key126, out));
    EXPECT_EQ(out, "v");
}

// Keys are matched exactly. A lower-case variant and a variant with a trailing blank are separate
// keys: neither can be read before it is written, and once written it is accepted and stored but
// never reaches g_nBTVOD_AVPIECES_PERNB, which stays 40.
TEST_F(ModuleVars, CaseAndTrailingBlankMakeDifferentKeys) {
    CBTVODModuleVar btvod;
    registry()->fn_vRegisterModule(CBTVODModuleVar::MODULE, &btvod);
    ASSERT_TRUE(registry()->fn_bSetVar("BTVOD:g_nBTVOD_AVPIECES_PERNB", "40"));
    EXPECT_EQ(g_nBTVOD_AVPIECES_PERNB.load(), 40);
    const char* variants[] = {"BTVOD:g_nbtvod_avpieces_pernb", "BTVOD:g_nBTVOD_AVPIECES_PERNB "};
    for (const char* key : variants) {
        std::string out;
        EXPECT_FALSE(registry()->fn_bGetVar(key, out)) << key;
        EXPECT_TRUE(registry()->fn_bSetVar(key, "99")) << key;
        EXPECT_EQ(g_nBTVOD_AVPIECES_PERNB.load(), 40) << key;
    }
    // A key of a module without an object is kept and reloads nothing.
    ASSERT_TRUE(registry()->fn_bSetVar("MAIN:g_sLOCAL_IP", "10.1.2.3"));
    std::string ip;
    EXPECT_TRUE(registry()->fn_bGetVar("MAIN:g_sLOCAL_IP", ip));
    EXPECT_EQ(ip, "10.1.2.3");
}

// The cases show that a flag is true only when its text starts with a number above zero. "-1" is
// false. "yes" has no number, so it reads as 0 and is false. "  3x" reads as 3 and is true.
TEST_F(ModuleVars, FlagAndIntegerConversions) {
    CBTVODModuleVar btvod;
    registry()->fn_vRegisterModule(CBTVODModuleVar::MODULE, &btvod);
    struct FlagCase {
        const char* text;
        bool expected;
    };
    const FlagCase flags[] = {{"0", false}, {"-1", false},  {"2", true},
                              {"1", true},  {"yes", false}, {"  3x", true}};
    for (const FlagCase& c : flags) {
        registry()->fn_bSetVar("BTVOD:g_bBTVOD_AUTO_OPTIM_SPEED", c.text);
        EXPECT_EQ(g_bBTVOD_AUTO_OPTIM_SPEED.load(), c.expected) << c.text;
    }
    struct IntCase {
        const char* text;
        int32_t expected;
    };
    // Integers are read from the front of the text: leading blanks and a sign are taken, and
    // reading stops at the first non-digit. Text with no digits gives 0. Values beyond 32 bits are
    // held at INT32_MAX or INT32_MIN.
    const IntCase ints[] = {{"  42", 42},
                            {"-17abc", -17},
                            {"abc", 0},
                            {"+8", 8},
                            {"", 0},
                            {"-65536", -65536},
                            {"99999999999", INT32_MAX},
                            {"-99999999999", INT32_MIN}};
    for (const IntCase& c : ints) {
        registry()->fn_bSetVar("BTVOD:g_nLanMask", c.text);
        EXPECT_EQ(g_nLanMask.load(), c.expected) << c.text;
    }
}

// A null path is a success that loads nothing, and a missing file is a failure. In the file, lines
// starting with # are skipped. Otherwise the value is the first word after the key; "media/
// trailing words" keeps only "media/". A key with no value is not stored.
TEST_F(ModuleVars, LoadVarFile) {
    EXPECT_TRUE(registry()->fn_bLoadVarFile(nullptr));
    EXPECT_FALSE(registry()->fn_bLoadVarFile("/nonexistent/larkspur-vars.txt"));
    std::string path = ::testing::TempDir() + "larkspur_vars.txt";
    {
        std::ofstream file(path);
        file << "# comment line\n"
             << "BTVODLFS:g_sBTVOD_LFS_LOCAL_MEDIA_PATH   media/ trailing words\n"
             << "MAIN:g_sHOME_PAGE_URL\n"
             << "NOCOLON value\n";
    }
    CBTVODLFSModuleVar lfs;
    registry()->fn_vRegisterModule(CBTVODLFSModuleVar::MODULE, &lfs);
    EXPECT_TRUE(registry()->fn_bLoadVarFile(path.c_str()));
    EXPECT_EQ(g_sBTVOD_LFS_LOCAL_MEDIA_PATH.fn_sGet(), "media/");
    std::string out;
    EXPECT_FALSE(registry()->fn_bGetVar("MAIN:g_sHOME_PAGE_URL", out)); // key without value skipped
    EXPECT_FALSE(registry()->fn_bGetVar("# comment", out));
    std::remove(path.c_str());
}

// A reader thread calls fn_sGet in a loop while this thread swaps the value between two addresses
// of different lengths. Any string that is exactly neither a nor b is counted as torn.
TEST_F(ModuleVars, TextsReplacedWhileOtherThreadsReadThem) {
    CTrackerModuleVar tracker;
    registry()->fn_vRegisterModule(CTrackerModuleVar::MODULE, &tracker);
    const std::string a = "http://127.0.0.1:1111/announce";
    const std::string b = "http://127.0.0.1:2222/a-much-longer-announce-path-than-before";
    registry()->fn_bSetVar("TRACKER:g_sDEF_LOCAL_TRACKER_ADDR", a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            std::string seen = g_sDEF_LOCAL_TRACKER_ADDR.fn_sGet();
            if (seen != a && seen != b)
                ++torn;
        }
    });
    // Even i writes b and odd i writes a, so the last write (i = 4999) leaves a.
    for (int i = 0; i < 5000; ++i)
        registry()->fn_bSetVar("TRACKER:g_sDEF_LOCAL_TRACKER_ADDR", i % 2 ? a : b);
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
