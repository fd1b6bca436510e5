// The program list page parser against a page fixture with both sections, and
// the breaking cases of a page; the response reader of the page and its torrents.
#include "HttpResponse.h"
#include "InfoHash.h"
#include "ProgTestSupport.h"
#include "ProgramPage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {
// Tests the program page parser, the hex hash conversion and the HTTP response reader. A fixture
// page is read from test data, and every {HOST} placeholder in it is filled in. The edited helper
// makes a copy with one text replaced, so each case changes a single thing. The cases cover a page
// read in full, pages that must fail and leave the result untouched, missing address rows, broken
// links that end only their own category, the cutting of long names, and whole HTTP responses read
// with a head size of 64.
const std::string HOST = "files.example.org:8080";

std::string fixture() {
    std::string page = fn_sReadFile(PROGCLIENT_TEST_DATA "/program_list.html");
    // The loop replaces every occurrence of the placeholder; 6 is the length of "{HOST}".
    for (size_t at; (at = page.find("{HOST}")) != std::string::npos;)
        page.replace(at, 6, HOST);
    return page;
}

// The page with `from` replaced by `to` (which must occur).
std::string edited(const std::string& from, const std::string& to) {
    std::string page = fixture();
    size_t at = page.find(from);
    // EXPECT rather than ASSERT: a missing `from` is reported, and the unedited page is returned.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        page.replace(at, from.size(), to);
    return page;
}

std::vector<std::string> categoryNames(const std::vector<ProgramCategory>& list) {
    std::vector<std::string> names;
    for (const ProgramCategory& category : list)
        names.push_back(category.sName);
    return names;
}

std::vector<std::string> programNames(const ProgramCategory& category) {
    std::vector<std::string> names;
    for (const ListedProgram& program : category.vPrograms)
        names.emplace_back(fn_sProgramName(program.cRecord));
    return names;
}

ProgramPage parsed(const std::string& page) {
    ProgramPage result;
    // EXPECT, so the caller still gets the result to inspect when the parse fails.
    EXPECT_TRUE(fn_bParseProgramPage(page, result));
    return result;
}
} // namespace

TEST(ProgramPage, BothSectionsOfThePageAreRead) {
    ProgramPage page = parsed(fixture());
    ASSERT_EQ(categoryNames(page.vVod),
              (std::vector<std::string>{"电影", "Series", "Empty category"}));
    ASSERT_EQ(categoryNames(page.vLive), (std::vector<std::string>{"新闻", "Sports"}));
    EXPECT_EQ(programNames(page.vVod[0]), (std::vector<std::string>{"天下无贼", "Second Film"}));
    EXPECT_EQ(programNames(page.vVod[1]), (std::vector<std::string>{"Episode 1"}));
    EXPECT_TRUE(page.vVod[2].vPrograms.empty());
    EXPECT_EQ(programNames(page.vLive[1]), (std::vector<std::string>{"Sports One", "Sports Two"}));

    const ListedProgram& film = page.vVod[0].vPrograms[1];
    EXPECT_EQ(film.cRecord.nKind, PROGRAM_KIND_VOD);
    // The link on the page holds this id in upper case; the hex text from fn_sHashToHex is lower
    // case.
    EXPECT_EQ(fn_sHashToHex(film.cRecord.aId), "a0b1c2d3e4f5061728394a5b6c7d8e9f00010203");
    EXPECT_EQ(film.sLink,
              "http://" + HOST + "/torrents/A0B1C2D3E4F5061728394A5B6C7D8E9F00010203.torrent");

    const ListedProgram& news = page.vLive[0].vPrograms[0];
    EXPECT_EQ(news.cRecord.nKind, PROGRAM_KIND_LIVE);
    EXPECT_EQ(fn_sHashToHex(news.cRecord.aId), "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(news.sLink, "lklive://0123456789abcdef0123456789abcdef01234567/news.asf");

    EXPECT_EQ(page.sYourIp, "203.0.113.7");
    EXPECT_EQ(page.sYourMask, "255.255.0.0");
}

TEST(ProgramPage, PagesThatChangeNothing) {
    // Every case must make the parse fail and leave the result untouched. The LIVE case puts a
    // heading in front of the page and renames the real one, so LIVE appears only before VOD. The
    // zero-byte case ends the page before its live section.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no VOD heading", edited("<th>VOD</th>", "<th>Films</th>")},
        {"no LIVE heading", edited("<tr><th>LIVE</th></tr>", "")},
        {"LIVE only before VOD",
         "<th>LIVE</th>" + edited("<tr><th>LIVE</th></tr>", "<tr><th>LIVE ended</th></tr>")},
        {"no YOUR_MASK value cell",
         edited("<td>YOUR_MASK</td><td>255.255.0.0</td>", "<td>YOUR_MASK</td>")},
        {"YOUR_IP value cell unterminated",
         edited("<td>YOUR_IP</td><td>203.0.113.7</td></tr>\n<tr><td>YOUR_MASK</td><td>255.255.0.0"
                "</td>",
                "<td>YOUR_IP</td><td>203.0.113.7")},
        {"the page ends at a zero byte before LIVE",
         edited("<tr><th>LIVE</th>", std::string("\0", 1) + "<tr><th>LIVE</th>")},
        {"empty", ""},
    };
    for (const auto& [name, page] : cases) {
        ProgramPage result;
        // Set before the parse, so that any write made by a failing parse would show.
        result.sYourIp = "before";
        EXPECT_FALSE(fn_bParseProgramPage(page, result)) << name;
        EXPECT_EQ(result.sYourIp, "before") << name;
        EXPECT_TRUE(result.vVod.empty()) << name;
    }
}

TEST(ProgramPage, AMissingAddressRowKeepsTheListsAndLeavesThatAddressUnset) {
    ProgramPage noIp = parsed(edited("<tr><td>YOUR_IP</td><td>203.0.113.7</td></tr>", ""));
    EXPECT_EQ(noIp.vVod.size(), 3u);
    // Without the YOUR_IP cell the live section runs to the end of the page.
    ASSERT_EQ(noIp.vLive.size(), 2u);
    EXPECT_EQ(noIp.vLive[1].vPrograms.size(), 2u);
    EXPECT_FALSE(noIp.sYourIp.has_value());
    EXPECT_EQ(noIp.sYourMask, "255.255.0.0");

    ProgramPage noMask = parsed(edited("<tr><td>YOUR_MASK</td><td>255.255.0.0</td></tr>", ""));
    EXPECT_EQ(noMask.vLive.size(), 2u);
    EXPECT_EQ(noMask.sYourIp, "203.0.113.7");
    EXPECT_FALSE(noMask.sYourMask.has_value());
}

TEST(ProgramPage, ABrokenLinkEndsItsCategoryOnly) {
    struct Case {
        const char* name;
        std::string page;
        std::function<void(const ProgramPage&)> check;
    };
    // In every case the page still parses and keeps its three VOD categories; only the category
    // that holds the broken link loses programs from that link on.
    const std::vector<Case> cases = {
        {"video-on-demand link without '?'", edited(".torrent?x=1&y=2", ".torrent"),
         [](const ProgramPage& p) {
             EXPECT_EQ(programNames(p.vVod[0]), (std::vector<std::string>{"天下无贼"}));
             EXPECT_EQ(programNames(p.vVod[1]), (std::vector<std::string>{"Episode 1"}));
         }},
        {"id that is not 40 hexadecimal digits",
         edited("00112233445566778899aabbccddeeff00112233",
                "00112233445566778899aabbccddeeff0011223g"),
         [](const ProgramPage& p) {
             EXPECT_TRUE(p.vVod[0].vPrograms.empty());
             EXPECT_EQ(p.vVod[1].vPrograms.size(), 1u);
         }},
        {"torrent name without extension",
         edited("/t/ffeeddccbbaa99887766554433221100ffeeddcc.torrent?e=1",
                "/t.d/ffeeddccbbaa99887766554433221100ffeeddcc?e=1"),
         [](const ProgramPage& p) {
             EXPECT_TRUE(p.vVod[1].vPrograms.empty());
             EXPECT_EQ(p.vVod[0].vPrograms.size(), 2u);
         }},
        {"live link with another '/' in its tail", edited("/news.asf", "/news/extra.asf"),
         [](const ProgramPage& p) {
             ASSERT_EQ(categoryNames(p.vLive), (std::vector<std::string>{"新闻", "Sports"}));
             EXPECT_TRUE(p.vLive[0].vPrograms.empty());
             EXPECT_EQ(p.vLive[1].vPrograms.size(), 2u);
         }},
        {"live link without a tail",
         edited("89abcdef0123456789abcdef0123456789abcdef/sport\"",
                "89abcdef0123456789abcdef0123456789abcdef\""),
         [](const ProgramPage& p) { EXPECT_TRUE(p.vLive[1].vPrograms.empty()); }},
        {"video-on-demand link in the live section",
         edited("lklive://fedcba9876543210fedcba9876543210fedcba98/sport2",
                "lkvod://h/fedcba9876543210fedcba9876543210fedcba98.torrent?a"),
         [](const ProgramPage& p) {
             EXPECT_EQ(programNames(p.vLive[1]), (std::vector<std::string>{"Sports One"}));
         }},
        {"link without quotes",
         edited("href=\"lkvod://" + HOST + "/t/", "href=lkvod://" + HOST + "/t/"),
         [](const ProgramPage& p) {
             EXPECT_TRUE(p.vVod[1].vPrograms.empty());
             EXPECT_EQ(p.vLive.size(), 2u);
             EXPECT_EQ(p.vLive[0].vPrograms.size(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramPage page;
        ASSERT_TRUE(fn_bParseProgramPage(c.page, page));
        ASSERT_EQ(page.vVod.size(), 3u);
        c.check(page);
    }
}

TEST(ProgramPage, LongNamesAreCutTo99BytesBetweenCharacters) {
    // 150 one-byte characters are cut to the first 99.
    ProgramPage ascii = parsed(edited(">Episode 1<", ">" + std::string(150, 'n') + "<"));
    EXPECT_EQ(fn_sProgramName(ascii.vVod[1].vPrograms[0].cRecord), std::string(99, 'n'));

    // 75 two-byte characters: byte 99 would split the 50th.
    std::string accents;
    for (int i = 0; i < 75; ++i)
        accents += "é";
    ProgramPage utf8 = parsed(edited(">Episode 1<", ">" + accents + "<"));
    // 49 whole two-byte characters take 98 bytes, so the cut falls at byte 98 rather than in the
    // middle of the 50th character.
    EXPECT_EQ(fn_sProgramName(utf8.vVod[1].vPrograms[0].cRecord), accents.substr(0, 98));
}

TEST(HashText, FortyDigitsOfEitherCaseOnly) {
    // The hash starts out zeroed, so the check after the first parse shows that the parse filled
    // every byte.
    uint8_t hash[20] = {};
    ASSERT_TRUE(fn_bHexToHash("00FFaa0102030405060708090a0b0c0d0e0f1011", hash));
    EXPECT_EQ(fn_sHashToHex(hash), "00ffaa0102030405060708090a0b0c0d0e0f1011");
    for (const char* bad :
         {"00ffaa0102030405060708090a0b0c0d0e0f101", // 39 digits
          "00ffaa0102030405060708090a0b0c0d0e0f10111", "00ffaa0102030405060708090a0b0c0d0e0f10 1",
          "g0ffaa0102030405060708090a0b0c0d0e0f1011"}) {
        // The cases are 39 digits, 41 digits, a space and a non-hex letter, and each must be
        // refused.
        EXPECT_FALSE(fn_bHexToHash(bad, hash)) << bad;
        // A refused string leaves the hash exactly as the previous successful parse wrote it.
        EXPECT_EQ(fn_sHashToHex(hash), "00ffaa0102030405060708090a0b0c0d0e0f1011");
    }
}

TEST(HttpResponse, StatusAndBodyOfAWholeResponse) {
    struct Case {
        std::string bytes;
        bool ok;
        int status;
        bool hasBody;
        std::string body;
    };
    // A response line with no reason phrase, or with the status in the wrong place, fails. Lines
    // ending in a bare LF are accepted. The first blank line alone ends the head, so later blank
    // lines belong to the body. A head with no blank line parses but has no body. The last case,
    // whose head runs past 64 bytes, is refused.
    const std::vector<Case> cases = {
        {"HTTP/1.0 200 OK\r\nServer: x\r\n\r\nbody\r\n\r\nmore", true, 200, true,
         "body\r\n\r\nmore"},
        {"HTTP/1.1 404 Not Found\r\n\r\nmissing", true, 404, true, "missing"},
        {"HTTP/1.0 200 OK\nServer: x\n\nplain", true, 200, true, "plain"},
        {"HTTP/1.0 200 OK\r\n\r\n", true, 200, true, ""},
        {"HTTP/1.0 200 OK\r\nServer: x", true, 200, false, ""},
        {std::string("HTTP/1.0 200 OK\r\n\r\n\0\x01\xff", 22), true, 200, true,
         std::string("\0\x01\xff", 3)},
        {"HTTP/1.0 200\r\n\r\nbody", false, 0, false, ""},
        {"HTTP/1.0 OK 200 \r\n\r\n", false, 0, false, ""},
        {"HTTP/1.0\r\n\r\n", false, 0, false, ""},
        {"GARBAGE 200 OK\r\n\r\n", false, 0, false, ""},
        {"", false, 0, false, ""},
        {"HTTP/1.0 200 OK\r\nX: " + std::string(100, 'x') + "\r\n\r\nbody", false, 0, false, ""},
    };
    for (const Case& c : cases) {
        HttpResponse response;
        // ASSERT, so a wrong ok flag stops the test before the fields of a failed parse are
        // compared.
        ASSERT_EQ(fn_bParseHttpResponse(c.bytes, 64, response), c.ok) << c.bytes;
        if (!c.ok)
            continue;
        EXPECT_EQ(response.nStatus, c.status) << c.bytes;
        EXPECT_EQ(response.bHasBody, c.hasBody) << c.bytes;
        EXPECT_EQ(response.body, c.body) << c.bytes;
    }
}
