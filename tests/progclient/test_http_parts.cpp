// The pieces the program list page and the HTTP fetcher share: the URL rule and
// the reader of a response head that arrives in pieces.
#include "CHttpHeadReader.h"
#include "HttpUrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// One row of the URL table: the input, whether fn_bSplitHttpUrl must accept it, and the host and
// port it must give. The host and port are compared only when ok is true.
struct UrlCase {
    const char* url;
    bool ok;
    const char* host;
    uint16_t port;
};

// Feeds `pieces` to a reader; returns the body bytes (what the reader did not take).
std::string feed(CHttpHeadReader& reader, const std::vector<std::string>& pieces) {
    std::string body;
    for (const std::string& piece : pieces) {
        size_t taken =
            reader.fn_nTake(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        // fn_nTake returns how many leading bytes of the piece went into the head, and the
        // remainder is body. The split tests expect 0 once the head is complete, so each later
        // piece goes whole into the body.
        body += piece.substr(taken);
    }
    return body;
}

// BODY starts with a lone "\n" and holds its own "\r\n\r\n". So a reader that stopped at a bare
// LF, or at a later blank line, would split in the wrong place.
const std::string HEAD = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
const std::string BODY = "\nline one\r\n\r\nline two";
} // namespace

TEST(HttpUrl, HostAndPortFollowTheRule) {
    const std::vector<UrlCase> cases = {
        {"http://example.org/list.php", true, "example.org", 80},
        {"http://10.0.0.5:8080/t/a.torrent", true, "10.0.0.5", 8080},
        {"url=http://h:1/p", true, "h", 1},
        {"see http://h:1/p", false, "", 0},
        {"http://h/a:b/c.torrent", true, "h", 80},
        {"http://h:65535/", true, "h", 65535},
        {"http://host", false, "", 0},
        {"http://host:80", false, "", 0},
        {"http:///x", false, "", 0},
        {"http://:80/x", false, "", 0},
        {"http://h:/x", false, "", 0},
        {"http://h:0/x", false, "", 0},
        {"http://h:65536/x", false, "", 0},
        {"http://h:8o/x", false, "", 0},
        {"http://h:123456/x", false, "", 0},
        {"ftp://h/x", false, "", 0},
        {"lkvod://h/x", false, "", 0},
        {"http://h/a b", false, "", 0},
        {"http://h/a\r\nHost: other", false, "", 0},
        {"", false, "", 0},
    };
    for (const UrlCase& c : cases) {
        // Sentinels: a rejected URL must leave both outputs exactly as they were, which the else
        // branch checks.
        std::string host = "unchanged";
        uint16_t port = 7;
        ASSERT_EQ(fn_bSplitHttpUrl(c.url, host, port), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.url;
            EXPECT_EQ(port, c.port) << c.url;
        } else {
            EXPECT_EQ(host, "unchanged") << c.url;
            EXPECT_EQ(port, 7) << c.url;
        }
    }
}

TEST(HttpUrl, QueryValuesArePercentEncodedPerRfc3986) {
    struct Case {
        std::string text, want;
    };
    const Case cases[] = {
        {"", ""},
        {"Movie-1.rm_x~", "Movie-1.rm_x~"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"100%/?#+", "100%25%2F%3F%23%2B"},
        {"\xe7\x94\xb5\xe5\xbd\xb1", "%E7%94%B5%E5%BD%B1"}, // UTF-8 bytes
        {std::string("\0\x7f", 2), "%00%7F"},
    };
    // Each pair is checked both ways, so encode and decode round-trip. For example, "100%/?#+"
    // becomes "100%25%2F%3F%23%2B" with uppercase hex, while "-._~" and alphanumerics pass
    // through.
    for (const Case& c : cases) {
        EXPECT_EQ(fn_sPercentEncode(c.text), c.want) << c.text;
        EXPECT_EQ(fn_sPercentDecode(c.want), c.text) << c.want;
    }
}

TEST(HttpUrl, DecodingLeavesAPercentWithoutTwoHexDigitsAsItIs) {
    struct Case {
        std::string text, want;
    };
    // In "%%41" the first '%' is not followed by two hex digits and is kept, then "%41" becomes
    // 'A'. '+' stays '+' rather than turning into a space.
    const Case cases[] = {
        {"%", "%"},     {"%4", "%4"},      {"a%4", "a%4"}, {"%4g", "%4g"},
        {"%%41", "%A"}, {"%e6x", "\xe6x"}, {"+", "+"},     {"a%20", "a "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fn_sPercentDecode(c.text), c.want) << c.text;
}

TEST(HttpHeadReader, TheBlankLineIsFoundWhereverTheResponseIsCut) {
    const std::string response = HEAD + BODY;
    // Every pair of cut points 0 <= first <= second <= size, with empty pieces allowed, so each of
    // the four blank-line bytes falls on some boundary. A fresh reader is used for every split.
    for (size_t first = 0; first <= response.size(); ++first) {
        for (size_t second = first; second <= response.size(); ++second) {
            CHttpHeadReader reader(16384);
            std::string body =
                feed(reader, {response.substr(0, first), response.substr(first, second - first),
                              response.substr(second)});
            ASSERT_TRUE(reader.fn_bComplete()) << first << "/" << second;
            ASSERT_EQ(reader.fn_sHead(), HEAD) << first << "/" << second;
            ASSERT_EQ(body, BODY) << first << "/" << second;
            ASSERT_TRUE(reader.fn_bIsOk());
        }
    }
}

TEST(HttpHeadReader, ABlankLineSplitAfterItsCarriageReturnLeavesNoLineFeedInTheBody) {
    CHttpHeadReader reader(16384);
    // The CR ends the first piece, so the reader must take just the single LF that starts the
    // second.
    std::string body = feed(reader, {"HTTP/1.1 200 OK\r\nA: b\r\n\r", "\nBODY"});
    EXPECT_EQ(reader.fn_sHead(), "HTTP/1.1 200 OK\r\nA: b\r\n\r\n");
    EXPECT_EQ(body, "BODY");
}

TEST(HttpHeadReader, OnlyA200StatusAfterHttpIsASuccess) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"HTTP/1.0 200 OK\r\n\r\n", true},
        {"HTTP/1.1 200\r\n\r\n", true},
        {"HTTP/1.0 404 Not Found\r\n\r\n", false},
        {"HTTP/1.0 20 Short\r\n\r\n", false},
        {"HTTX/1.0 200 OK\r\n\r\n", false},
        {"GARBAGE\r\n\r\n", false},
        {"HTTP/1.0 200 OK\n\n", false},
        {"HTTP/1.0 200 OK\r\nX: y", false},
    };
    for (const auto& [response, ok] : cases) {
        CHttpHeadReader reader(16384);
        feed(reader, {response});
        EXPECT_EQ(reader.fn_bIsOk(), ok) << response;
    }
}

TEST(HttpHeadReader, AHeadBeyondItsLimitOverflowsAndTakesNoMore) {
    const std::string line = "X-Filler: " + std::string(50, 'f') + "\r\n";
    const std::string head = "HTTP/1.0 200 OK\r\n" + line + line + line;
    // The limit is 203 + 62 = 265 bytes. The 203-byte head fits, and the next line brings it to
    // exactly 265. The following "\r\n" would reach 267, which overflows.
    CHttpHeadReader reader(head.size() + line.size());
    feed(reader, {head});
    EXPECT_FALSE(reader.fn_bOverflow());
    feed(reader, {line + "\r\n" + "body"});
    EXPECT_TRUE(reader.fn_bOverflow());
    EXPECT_FALSE(reader.fn_bComplete());
    EXPECT_FALSE(reader.fn_bIsOk());
    // After an overflow the reader refuses even a blank line and takes 0 bytes.
    EXPECT_EQ(reader.fn_nTake(reinterpret_cast<const uint8_t*>("\r\n\r\n"), 4), 0u);

    // A head that fits exactly, its blank line included, is complete.
    CHttpHeadReader exact(head.size() + 2);
    feed(exact, {head + "\r\nbody"});
    EXPECT_TRUE(exact.fn_bComplete());
    EXPECT_TRUE(exact.fn_bIsOk());
}
