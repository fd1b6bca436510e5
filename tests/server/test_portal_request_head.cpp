// The portal front end's request head parser and its hot routes: tables of good,
// incomplete, malformed and oversized heads, and which requests are answered from
// memory with which answer.
#include "HttpRequestHead.h"
#include "PortalHotRoutes.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// WHOLE marks a case whose head length is the whole input.
constexpr size_t WHOLE = static_cast<size_t>(-1);

// The defaults let non-complete cases give just a name, input and expected result.
struct HeadCase {
    const char* name;
    std::string input;
    HeadParse result;
    const char* method = "";
    const char* target = "";
    HttpVersion version = HttpVersion::HTTP_1_1;
    bool keepAlive = false;
    bool hasBody = false;
    size_t length = WHOLE; // bytes of the head; WHOLE: the whole input
};

// Host plus count-1 X-F fields makes count fields in all. 64 parses, 65 is TOO_LARGE.
std::string manyFields(size_t count) {
    std::string head = "GET / HTTP/1.1\r\nHost: h\r\n";
    for (size_t i = 1; i < count; ++i)
        head += "X-F" + std::to_string(i) + ": v\r\n";
    return head + "\r\n";
}
} // namespace

TEST(HttpRequestHead, ParsesGoodHeadsAndRefusesBadOnes) {
    const std::string ad = "GET /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\n\r\n";
    // In "body by length" the head is 18 + 9 + 19 + 2 = 48 bytes, and "hello" is not counted.
    // Content-Length 0 means no body, repeated equal lengths are accepted, and differing lengths
    // are malformed.
    const HeadCase cases[] = {
        {"keep-alive by default in 1.1", ad, HeadParse::COMPLETE, "GET", "/ad/text_ad.txt",
         HttpVersion::HTTP_1_1, true},
        {"1.0 closes by default", "GET /a HTTP/1.0\r\n\r\n", HeadParse::COMPLETE, "GET", "/a",
         HttpVersion::HTTP_1_0, false},
        {"1.0 asking to stay open", "GET /a HTTP/1.0\r\nconnection: Keep-Alive\r\n\r\n",
         HeadParse::COMPLETE, "GET", "/a", HttpVersion::HTTP_1_0, true},
        {"1.1 asking to close among options",
         "HEAD /a?x=1 HTTP/1.1\r\nHost: h\r\nConnection: upgrade ,close\r\n\r\n",
         HeadParse::COMPLETE, "HEAD", "/a?x=1", HttpVersion::HTTP_1_1, false},
        {"absolute form", "GET http://127.0.0.1:80/ad/text_ad.txt HTTP/1.0\r\n\r\n",
         HeadParse::COMPLETE, "GET", "http://127.0.0.1:80/ad/text_ad.txt", HttpVersion::HTTP_1_0},
        {"body by length", "POST /r HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello",
         HeadParse::COMPLETE, "POST", "/r", HttpVersion::HTTP_1_1, true, true, 48},
        {"empty body", "POST /r HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n",
         HeadParse::COMPLETE, "POST", "/r", HttpVersion::HTTP_1_1, true, false},
        {"chunked body", "POST /r HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n",
         HeadParse::COMPLETE, "POST", "/r", HttpVersion::HTTP_1_1, true, true},
        {"same length twice",
         "POST /r HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n"
         "Content-Length: 2\r\n\r\n",
         HeadParse::COMPLETE, "POST", "/r", HttpVersion::HTTP_1_1, true, true},
        {"pipelined request after it", ad + ad, HeadParse::COMPLETE, "GET", "/ad/text_ad.txt",
         HttpVersion::HTTP_1_1, true, false, ad.size()},
        {"UTF-8 and tabs in a value",
         "GET / HTTP/1.1\r\nHost: h\r\nX-Name:\t\xe8\x8a\x82 x\r\n\r\n", HeadParse::COMPLETE, "GET",
         "/", HttpVersion::HTTP_1_1, true},
        {"64 fields", manyFields(64), HeadParse::COMPLETE, "GET", "/", HttpVersion::HTTP_1_1, true},

        {"nothing yet", "", HeadParse::INCOMPLETE},
        {"head not ended", "GET / HTTP/1.1\r\nHost: h\r\n", HeadParse::INCOMPLETE},
        {"request line not ended", "GET /ad/te", HeadParse::INCOMPLETE},

        {"line ends without CR", "GET / HTTP/1.1\nHost: h\n\n", HeadParse::MALFORMED},
        {"bare LF in a partial head", "GET / HTTP/1.1\r\nHost: h\n", HeadParse::MALFORMED},
        {"bad request line before the head ends", "GET /a HTTP/9.9\r\nHost:", HeadParse::MALFORMED},
        {"bare CR in a field", "GET / HTTP/1.1\r\nHost: h\rX: y\r\n\r\n", HeadParse::MALFORMED},
        {"lower-case version", "GET / http/1.1\r\nHost: h\r\n\r\n", HeadParse::MALFORMED},
        {"unknown version", "GET / HTTP/2.0\r\nHost: h\r\n\r\n", HeadParse::MALFORMED},
        {"two spaces", "GET  / HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::MALFORMED},
        {"space in the target", "GET /a b HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::MALFORMED},
        {"relative target", "GET ad HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::MALFORMED},
        {"control byte in the target", "GET /a\x7f HTTP/1.1\r\nHost: h\r\n\r\n",
         HeadParse::MALFORMED},
        {"method not a token", "GE(T / HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::MALFORMED},
        {"no request line", "\r\n\r\n", HeadParse::MALFORMED},
        {"1.1 without Host", "GET / HTTP/1.1\r\n\r\n", HeadParse::MALFORMED},
        {"two Host fields", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", HeadParse::MALFORMED},
        {"folded field", "GET / HTTP/1.1\r\nHost: h\r\n more\r\n\r\n", HeadParse::MALFORMED},
        {"field without colon", "GET / HTTP/1.1\r\nHost: h\r\nNoColon\r\n\r\n",
         HeadParse::MALFORMED},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", HeadParse::MALFORMED},
        {"control byte in a value", "GET / HTTP/1.1\r\nHost: h\x01\r\n\r\n", HeadParse::MALFORMED},
        {"length not a number", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 5x\r\n\r\n",
         HeadParse::MALFORMED},
        {"negative length", "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: -1\r\n\r\n",
         HeadParse::MALFORMED},
        {"length that overflows",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 99999999999999999999\r\n\r\n",
         HeadParse::MALFORMED},
        {"two different lengths",
         "POST / HTTP/1.1\r\nHost: h\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         HeadParse::MALFORMED},

        {"65 fields", manyFields(65), HeadParse::TOO_LARGE},
        {"head without end at the bound", "GET /" + std::string(8200, 'a'), HeadParse::TOO_LARGE},
        {"whole head beyond the bound",
         "GET /" + std::string(8200, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n", HeadParse::TOO_LARGE},
    };
    // Non-complete cases only check the result. nLength defaults to the input size unless the case
    // gives a length.
    for (const HeadCase& c : cases) {
        HttpRequestHead head;
        ASSERT_EQ(fn_eParseRequestHead(c.input, head), c.result) << c.name;
        if (c.result != HeadParse::COMPLETE)
            continue;
        EXPECT_EQ(head.sMethod, c.method) << c.name;
        EXPECT_EQ(head.sTarget, c.target) << c.name;
        EXPECT_EQ(head.eVersion, c.version) << c.name;
        EXPECT_EQ(head.bKeepAlive, c.keepAlive) << c.name;
        EXPECT_EQ(head.bHasBody, c.hasBody) << c.name;
        EXPECT_EQ(head.nLength, c.length == WHOLE ? c.input.size() : c.length) << c.name;
    }
}

TEST(HttpRequestHead, TheHeadBoundCountsTheWholeHead) {
    // " HTTP/1.0\r\n\r\n" is 13 bytes and "GET /" is 5, so 46 'a's bring the head to exactly 64.
    // One more 'a' makes 65, which is TOO_LARGE.
    const HttpHeadLimits limits{64, 8};
    const std::string start = "GET /";
    const std::string end = " HTTP/1.0\r\n\r\n";
    const std::string atBound = start + std::string(64 - start.size() - end.size(), 'a') + end;
    ASSERT_EQ(atBound.size(), 64u);
    const std::string overBound = start + "a" + atBound.substr(start.size());
    HttpRequestHead head;
    EXPECT_EQ(fn_eParseRequestHead(atBound, head, limits), HeadParse::COMPLETE);
    EXPECT_EQ(head.nLength, 64u);
    EXPECT_EQ(fn_eParseRequestHead(overBound, head, limits), HeadParse::TOO_LARGE);
    // The first 63 bytes of the 65-byte head lack the ending and sit under the bound, so they are
    // still INCOMPLETE.
    EXPECT_EQ(fn_eParseRequestHead(overBound.substr(0, 63), head, limits), HeadParse::INCOMPLETE);
}

TEST(PortalHotRoutes, OnlyBodilessReadsOfTheAdAreAnsweredFromMemory) {
    const HotAnswers answers = fn_cBuildHotAnswers("Watch 节目 now");
    // Content-Length 16 is 6 bytes of "Watch ", 6 bytes for the two Chinese characters, and 4 for
    // " now". HEAD answers carry the head only.
    const std::string headKeep = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                 "Content-Length: 16\r\nConnection: keep-alive\r\n\r\n";
    const std::string headClose = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                  "Content-Length: 16\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(answers.sGetKeepAlive, headKeep + "Watch 节目 now");
    EXPECT_EQ(answers.sGetClose, headClose + "Watch 节目 now");
    struct Case {
        std::string request;
        FrontRoute route;
        std::string answer;
    };
    // A query string on the advertisement is still answered, and HTTP/1.0 without keep-alive gets
    // the closing answer. POST, a body, another path, the list and the home page are handed over.
    const Case cases[] = {
        {"GET /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\n\r\n", FrontRoute::ANSWERED,
         answers.sGetKeepAlive},
        {"GET /ad/text_ad.txt?t=1 HTTP/1.1\r\nHost: h\r\n\r\n", FrontRoute::ANSWERED,
         answers.sGetKeepAlive},
        {"GET http://h:80/ad/text_ad.txt HTTP/1.0\r\n\r\n", FrontRoute::ANSWERED,
         answers.sGetClose},
        {"HEAD /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\n\r\n", FrontRoute::ANSWERED, headKeep},
        {"HEAD /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n",
         FrontRoute::ANSWERED, headClose},
        {"POST /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\n\r\n", FrontRoute::HAND_OVER, ""},
        {"GET /ad/text_ad.txt HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nab",
         FrontRoute::HAND_OVER, ""},
        {"GET /ad/text_ad.txtx HTTP/1.1\r\nHost: h\r\n\r\n", FrontRoute::HAND_OVER, ""},
        {"GET /program_list_4_client.php HTTP/1.1\r\nHost: h\r\n\r\n", FrontRoute::HAND_OVER, ""},
        {"GET / HTTP/1.1\r\nHost: h\r\n\r\n", FrontRoute::HAND_OVER, ""},
    };
    for (const Case& c : cases) {
        HttpRequestHead head;
        ASSERT_EQ(fn_eParseRequestHead(c.request, head), HeadParse::COMPLETE) << c.request;
        // The "before|" prefix shows that routing appends its answer and leaves output untouched
        // on HAND_OVER.
        std::string output = "before|";
        EXPECT_EQ(fn_eRouteHotRequest(answers, head, output), c.route) << c.request;
        EXPECT_EQ(output, "before|" + c.answer) << c.request;
    }
}
