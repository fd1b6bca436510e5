// The portal's pages: the program list page read back by the program client's own
// page parser (which proves its shape), the home page, the paths, and the text
// rules that keep hostile names from breaking either.
#include "HomePage.h"
#include "InfoHash.h"
#include "PortalRoutes.h"
#include "ProgramListPage.h"
#include "ProgramPage.h"
#include "ServerText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Fills every byte with one value, so different bytes give different ids and hex strings.
ProgramId id(uint8_t byte) {
    ProgramId value;
    value.fill(byte);
    return value;
}

// Builds a catalogue entry with one client. The id comes from id(idByte).
CatalogEntry entry(uint8_t idByte, int32_t kind, const std::string& name,
                   const std::string& category) {
    CatalogEntry program;
    program.aId = id(idByte);
    program.nKind = kind;
    program.sName = name;
    program.sCategory = category;
    program.nClients = 1;
    return program;
}

// A parse failure is recorded with EXPECT and does not stop the test. Whatever was parsed is
// returned.
ProgramPage parse(const std::string& page) {
    ProgramPage parsed;
    EXPECT_TRUE(fn_bParseProgramPage(page, parsed));
    return parsed;
}

std::string idOf(const ListedProgram& program) {
    return fn_sHashToHex(program.cRecord.aId);
}

// The host that the list body writes into its links.
const std::string HOST = "198.51.100.1:8080";
} // namespace

// Two VOD categories come back, 电影 with two programs and 最新节目 with one, plus the live 新闻. The
// assertions show categories in first-seen order and programs in catalogue order.
TEST(ProgramListPage, TheClientReadsEveryCategoryProgramAndAddress) {
    const std::vector<CatalogEntry> catalog = {
        entry(0x01, PROGRAM_KIND_VOD, "天下无贼", "电影"),
        entry(0x02, PROGRAM_KIND_LIVE, "News", "新闻"),
        entry(0x03, PROGRAM_KIND_VOD, "Second", "电影"),
        entry(0x04, PROGRAM_KIND_VOD, "Episode", "最新节目"),
    };
    const ProgramPage page = parse(fn_sProgramListBody(catalog, HOST) +
                                   fn_sProgramListTail("203.0.113.7", "255.255.0.0"));
    ASSERT_EQ(page.vVod.size(), 2u);
    EXPECT_EQ(page.vVod[0].sName, "电影");
    ASSERT_EQ(page.vVod[0].vPrograms.size(), 2u);
    EXPECT_EQ(fn_sProgramName(page.vVod[0].vPrograms[0].cRecord), "天下无贼");
    EXPECT_EQ(idOf(page.vVod[0].vPrograms[0]), fn_sHashToHex(id(0x01).data()));
    EXPECT_EQ(page.vVod[0].vPrograms[0].cRecord.nKind, PROGRAM_KIND_VOD);
    EXPECT_EQ(page.vVod[0].vPrograms[0].sLink,
              "http://" + HOST + "/torrents/" + fn_sHashToHex(id(0x01).data()) + ".torrent");
    EXPECT_EQ(fn_sProgramName(page.vVod[0].vPrograms[1].cRecord), "Second");
    EXPECT_EQ(page.vVod[1].sName, "最新节目");
    ASSERT_EQ(page.vVod[1].vPrograms.size(), 1u);
    ASSERT_EQ(page.vLive.size(), 1u);
    EXPECT_EQ(page.vLive[0].sName, "新闻");
    ASSERT_EQ(page.vLive[0].vPrograms.size(), 1u);
    EXPECT_EQ(idOf(page.vLive[0].vPrograms[0]), fn_sHashToHex(id(0x02).data()));
    EXPECT_EQ(page.vLive[0].vPrograms[0].cRecord.nKind, PROGRAM_KIND_LIVE);
    EXPECT_EQ(page.sYourIp, "203.0.113.7");
    EXPECT_EQ(page.sYourMask, "255.255.0.0");
}

// Even with no programs, the page still parses and still carries the client address.
TEST(ProgramListPage, AnEmptyCatalogueIsStillAPage) {
    const ProgramPage page =
        parse(fn_sProgramListBody({}, HOST) + fn_sProgramListTail("127.0.0.1", "255.255.255.0"));
    EXPECT_TRUE(page.vVod.empty());
    EXPECT_TRUE(page.vLive.empty());
    EXPECT_EQ(page.sYourIp, "127.0.0.1");
}

// Each name is listed once as VOD with id i+1 and once as live with id i+100, so ids 1..9 and
// 100..108 never collide. Counts and ids must stay aligned, which shows no name escaped its cell.
// Names are compared as fn_sPageName renders them, not raw.
TEST(ProgramListPage, HostileNamesNeitherBreakThePageNorTheirLinks) {
    const std::vector<std::string> names = {
        "a<b>c",       "quote\"d",         "AC/DC live", "</th><th>fake",      "href=\"lkvod://x\"",
        "back\\slash", "<td>YOUR_IP</td>", "?name=&x",   std::string(99, 'x'),
    };
    std::vector<CatalogEntry> catalog;
    for (size_t i = 0; i < names.size(); ++i) {
        catalog.push_back(entry(static_cast<uint8_t>(i + 1), PROGRAM_KIND_VOD, names[i], "c"));
        catalog.push_back(entry(static_cast<uint8_t>(i + 100), PROGRAM_KIND_LIVE, names[i], "c"));
    }
    const ProgramPage page = parse(fn_sProgramListBody(catalog, HOST) +
                                   fn_sProgramListTail("203.0.113.7", "255.255.0.0"));
    ASSERT_EQ(page.vVod.size(), 1u);
    ASSERT_EQ(page.vLive.size(), 1u);
    ASSERT_EQ(page.vVod[0].vPrograms.size(), names.size());
    ASSERT_EQ(page.vLive[0].vPrograms.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(fn_sProgramName(page.vVod[0].vPrograms[i].cRecord), fn_sPageName(names[i]));
        EXPECT_EQ(idOf(page.vVod[0].vPrograms[i]),
                  fn_sHashToHex(id(static_cast<uint8_t>(i + 1)).data()));
        EXPECT_EQ(idOf(page.vLive[0].vPrograms[i]),
                  fn_sHashToHex(id(static_cast<uint8_t>(i + 100)).data()));
    }
    EXPECT_EQ(page.sYourIp, "203.0.113.7");
}

// Byte 0 holds i's high byte and byte 1 its low byte, so all 500 ids differ; for example, i = 299
// gives 1 and 43 and "Category 5". i / 50 spreads them over 10 categories of 50 each.
TEST(ProgramListPage, FiveHundredProgramsAllArrive) {
    std::vector<CatalogEntry> catalog;
    for (int i = 0; i < 500; ++i) {
        CatalogEntry program = entry(0, PROGRAM_KIND_VOD, "Film " + std::to_string(i),
                                     "Category " + std::to_string(i / 50));
        program.aId[0] = static_cast<uint8_t>(i >> 8);
        program.aId[1] = static_cast<uint8_t>(i);
        catalog.push_back(program);
    }
    const ProgramPage page =
        parse(fn_sProgramListBody(catalog, HOST) + fn_sProgramListTail("1.2.3.4", "255.0.0.0"));
    size_t count = 0;
    for (const ProgramCategory& category : page.vVod)
        count += category.vPrograms.size();
    EXPECT_EQ(page.vVod.size(), 10u);
    EXPECT_EQ(count, 500u);
}

TEST(ProgramListPage, LinksCarryTheNameForAHandedOverLink) {
    const CatalogEntry film = entry(0xab, PROGRAM_KIND_VOD, "Film", "c");
    const std::string link = fn_sVodLink("h:1", film);
    EXPECT_EQ(link,
              "lkvod://h:1/torrents/" + fn_sHashToHex(film.aId.data()) + ".torrent?name=Film");
    // A handed-over link: the hash ends 8 characters before '?', the name begins 6
    // characters after it.
    const size_t query = link.find('?');
    EXPECT_EQ(link.substr(query - 48, 40), fn_sHashToHex(film.aId.data()));
    EXPECT_EQ(link.substr(query + 6), "Film");
    const std::string live = fn_sLiveLink(entry(0xcd, PROGRAM_KIND_LIVE, "News", "c"));
    EXPECT_EQ(live.substr(9, 40), fn_sHashToHex(id(0xcd).data()));
    EXPECT_EQ(live.substr(56), "News");
}

TEST(HomePage, ListsProgramsWithEscapedNamesAndLinks) {
    const std::string page = fn_sHomePage({entry(0x01, PROGRAM_KIND_VOD, "Tom & <Jerry>", "卡通"),
                                           entry(0x02, PROGRAM_KIND_LIVE, "TV", "c")},
                                          HOST);
    // &, < and > must appear escaped, and the raw "<Jerry>" must not appear at all.
    EXPECT_NE(page.find("Tom &amp; &lt;Jerry&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<Jerry>"), std::string::npos);
    EXPECT_NE(page.find("href=\"lkvod://" + HOST + "/torrents/" + fn_sHashToHex(id(1).data())),
              std::string::npos);
    EXPECT_NE(page.find("href=\"lklive://" + fn_sHashToHex(id(2).data()) + "/?name=TV\""),
              std::string::npos);
    EXPECT_NE(page.find("<h3>卡通</h3>"), std::string::npos);
}

TEST(PortalRoutes, OriginAndAbsoluteFormsNameTheSamePage) {
    const std::string hex = fn_sHashToHex(id(0x5a).data());
    const struct {
        std::string path;
        PortalRoute route;
    } cases[] = {
        {"/ad/text_ad.txt", PortalRoute::TEXT_AD},
        {"http://127.0.0.1:8080/ad/text_ad.txt", PortalRoute::TEXT_AD},
        {"/program_list_4_client.php", PortalRoute::PROGRAM_LIST},
        {"http://h/program_list_4_client.php", PortalRoute::PROGRAM_LIST},
        {"/torrents/" + hex + ".torrent", PortalRoute::TORRENT},
        {"http://h:1/torrents/" + hex + ".torrent", PortalRoute::TORRENT},
        {"/torrents/" + hex.substr(1) + ".torrent", PortalRoute::NONE},
        {"/torrents/" + hex.substr(1) + "g.torrent", PortalRoute::NONE},
        {"/torrents/../" + hex + ".torrent", PortalRoute::NONE},
        {"/report_speed.php", PortalRoute::SPEED_REPORT},
        {"/seeder_uploadspeed.php", PortalRoute::SEEDER_SPEED},
        {"/download/update_info.php", PortalRoute::UPDATE_INFO},
        {"/", PortalRoute::HOME},
        {"http://h:80", PortalRoute::HOME},
        {"http://h:80/", PortalRoute::HOME},
        {"/nothing", PortalRoute::NONE},
        {"", PortalRoute::NONE},
    };
    for (const auto& c : cases) {
        // The id is reset for each case and only checked where the route is TORRENT.
        ProgramId torrent{};
        EXPECT_EQ(fn_ePortalRoute(c.path, torrent), c.route) << c.path;
        if (c.route == PortalRoute::TORRENT) {
            EXPECT_EQ(torrent, id(0x5a)) << c.path;
        }
    }
    // The host and port are returned from the absolute form, and the origin form gives an empty
    // string.
    EXPECT_EQ(fn_sAbsoluteHost("http://h:8/x"), "h:8");
    EXPECT_EQ(fn_sAbsoluteHost("/x"), "");
}

TEST(ServerText, CleanTextIsValidUtf8WithinItsBound) {
    const struct {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"plain", 100, "plain"},
        {"cut here", 3, "cut"},
        {"\xe4\xbd\xa0\xe5\xa5\xbd", 4, "\xe4\xbd\xa0"}, // never half a character
        {std::string("nul\0x", 5), 100, "nul x"},
        {"tab\tnew\nline\x7f", 100, "tab new line "},
        {"\xff\xfe", 100, "??"},
        {"\xc0\xaf", 100, "??"},                       // overlong '/'
        {"\xed\xa0\x80", 100, "???"},                  // surrogate
        {"\xf4\x90\x80\x80", 100, "????"},             // beyond U+10FFFF
        {"\xe4\xbd", 100, "??"},                       // cut character
        {"\xf0\x9f\x98\x80", 100, "\xf0\x9f\x98\x80"}, // four bytes
        {"", 10, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fn_sCleanText(c.in, c.max), c.out) << c.in;
}

TEST(ServerText, CategoryNamesThatCannotStandInAHeaderAreRefused) {
    // 100 bytes passes and 101 fails. Empty names, <, >, ", &, tab and invalid UTF-8 are refused.
    EXPECT_TRUE(fn_bIsCategoryName("电影"));
    EXPECT_TRUE(fn_bIsCategoryName(std::string(100, 'c')));
    for (const std::string& bad :
         {std::string(), std::string(101, 'c'), std::string("a<b"), std::string("a>b"),
          std::string("a\"b"), std::string("a&b"), std::string("tab\t"), std::string("\xff")})
        EXPECT_FALSE(fn_bIsCategoryName(bad)) << bad;
}
