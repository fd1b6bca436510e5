/*
 * Checks the tracker HTTP reply reader and the tracker body reader. The reply reader, called
 * through read, sorts a raw reply into a body, a redirect, another status or an invalid reply, and
 * hands back the body or the redirect location. The body reader, called through peersOf, decodes a
 * bencoded body into peer addresses while its printed lines are captured. Tests build bodies with
 * the dict, num, str and list helpers, then compare both the peers and the exact printed text.
 */
#include "TrackerResponse.h"

#include "TorrentTestSupport.h"

#include <array>
#include <gtest/gtest.h>

using namespace tt;

namespace {
// Passes the string's bytes and length, so text and binary replies go through the same call.
TrackerResponseKind read(const std::string& response, std::string& content) {
    return fn_nReadTrackerHttp(reinterpret_cast<const uint8_t*>(response.data()), response.size(),
                               content);
}

// Returns the parsed peers and, when a pointer is given, everything the reader printed to stdout
// during the call.
std::vector<PeerAddress> peersOf(const std::string& body, std::string* printed = nullptr) {
    std::vector<PeerAddress> peers;
    // Capture must start before the call and end after it, or printed lines are missed or leak
    // into the test log.
    testing::internal::CaptureStdout();
    fn_vReadTrackerBody(body, peers);
    std::string out = testing::internal::GetCapturedStdout();
    if (printed)
        *printed = out;
    return peers;
}

// Builds a compact peer list of six bytes per peer: four address bytes, then the port with its
// high byte first. Port 6881 (0x1AE1) appends 0x1A, then 0xE1.
std::string compact(std::initializer_list<std::pair<std::array<uint8_t, 4>, uint16_t>> peers) {
    std::string bytes;
    for (const auto& [ip, port] : peers) {
        bytes.append(ip.begin(), ip.end());
        bytes += static_cast<char>(port >> 8);
        bytes += static_cast<char>(port & 0xFF);
    }
    return bytes;
}
} // namespace

TEST(TrackerHttp, ResponseKindsAndContent) {
    // The explicit length 18 keeps the embedded NUL bytes, which would otherwise end the literal,
    // so the case checks that content is copied by length, not up to the first zero.
    const std::string binaryBody("d5:peers6:\x7f\0\0\x01\x1a\xe1"
                                 "e",
                                 18);
    const struct {
        const char* what;
        std::string response;
        TrackerResponseKind kind;
        std::string content;
    } cases[] = {
        {"200", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nd1:ai1ee",
         TRACKER_RESPONSE_BODY, "d1:ai1ee"},
        {"200 with bare line feeds", "HTTP/1.1 200 OK\nServer: x\n\nbody", TRACKER_RESPONSE_BODY,
         "body"},
        {"binary body", "HTTP/1.0 200 OK\r\n\r\n" + binaryBody, TRACKER_RESPONSE_BODY, binaryBody},
        {"empty body", "HTTP/1.0 200 OK\r\n\r\n", TRACKER_RESPONSE_BODY, ""},
        {"302", "HTTP/1.0 302 Found\r\nLocation: http://host2:8080/any/path\r\n\r\n",
         TRACKER_RESPONSE_REDIRECT, "http://host2:8080/any/path"},
        {"302 without a usable location", "HTTP/1.0 302 Found\r\nLocation: ftp://h/\r\n\r\n",
         TRACKER_RESPONSE_OTHER, ""},
        {"302 with the location unterminated", "HTTP/1.0 302 Found\n\nLocation: http://h/",
         TRACKER_RESPONSE_OTHER, ""},
        {"404", "HTTP/1.0 404 Not Found\r\n\r\nnope", TRACKER_RESPONSE_OTHER, ""},
        {"no header end", "HTTP/1.0 200 OK\r\nX: y\r\n", TRACKER_RESPONSE_INVALID, ""},
        {"not HTTP", "ICY 200 OK\r\n\r\nbody", TRACKER_RESPONSE_INVALID, ""},
        {"one space only", "HTTP/1.0\r\n\r\nbody", TRACKER_RESPONSE_INVALID, ""},
        {"nothing", "", TRACKER_RESPONSE_INVALID, ""},
        {"200 with its declared length", "HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nd1:ai1ee",
         TRACKER_RESPONSE_BODY, "d1:ai1ee"},
        {"declared length in any case", "HTTP/1.1 200 OK\ncontent-LENGTH:  4 \n\nbody",
         TRACKER_RESPONSE_BODY, "body"},
        {"200 cut short of its declared length",
         "HTTP/1.0 200 OK\r\nContent-Length: 20\r\n\r\nd1:ai1ee", TRACKER_RESPONSE_INVALID, ""},
        {"200 beyond its declared length", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nd1:ai1ee",
         TRACKER_RESPONSE_INVALID, ""},
        {"declared length that is no number", "HTTP/1.0 200 OK\r\nContent-Length: 4x\r\n\r\nbody",
         TRACKER_RESPONSE_INVALID, ""},
        {"two declared lengths that disagree",
         "HTTP/1.0 200 OK\r\nContent-Length: 4\r\nContent-Length: 5\r\n\r\nbody",
         TRACKER_RESPONSE_INVALID, ""},
        {"302 cut short of its declared length",
         "HTTP/1.0 302 Found\r\nLocation: http://h2:80/\r\nContent-Length: 10\r\n\r\nabc",
         TRACKER_RESPONSE_INVALID, ""},
    };
    for (const auto& c : cases) {
        // Seeded with "stale" so a body or redirect that fails to overwrite content is caught;
        // content is not compared for the other kinds.
        std::string content = "stale";
        EXPECT_EQ(read(c.response, content), c.kind) << c.what;
        if (c.kind == TRACKER_RESPONSE_BODY || c.kind == TRACKER_RESPONSE_REDIRECT) {
            EXPECT_EQ(content, c.content) << c.what;
        }
    }
}

// TRACKER_MAX_BODY bytes of body pass and come back whole; one byte more makes the whole reply
// invalid rather than truncated.
TEST(TrackerHttp, BodiesAreBoundedAtOneMebibyte) {
    const std::string head = "HTTP/1.0 200 OK\r\n\r\n";
    std::string content;
    EXPECT_EQ(read(head + std::string(TRACKER_MAX_BODY, 'x'), content), TRACKER_RESPONSE_BODY);
    EXPECT_EQ(content.size(), TRACKER_MAX_BODY);
    EXPECT_EQ(read(head + std::string(TRACKER_MAX_BODY + 1, 'x'), content),
              TRACKER_RESPONSE_INVALID);
}

TEST(TrackerBody, CompactPeerLists) {
    std::string printed;
    // Two peers make twelve bytes. Below, one stray byte makes the length no multiple of six, and
    // the reader then yields no peers and prints nothing.
    const std::string twelve = compact({{{127, 0, 0, 1}, 6881}, {{10, 0, 0, 255}, 80}});
    std::vector<PeerAddress> peers =
        peersOf(dict({{"interval", num(1800)}, {"peers", str(twelve)}}), &printed);
    EXPECT_EQ(peers, (std::vector<PeerAddress>{{"127.0.0.1", 6881}, {"10.0.0.255", 80}}));
    EXPECT_EQ(printed, "CTrackerConnection : receive 2 hosts\n");
    EXPECT_TRUE(
        peersOf(dict({{"interval", num(1800)}, {"peers", str(twelve + "x")}}), &printed).empty());
    EXPECT_EQ(printed, "");
}

// The reader prints one count line however many peers arrive: 5000 compact peers give one line,
// and a list of dictionaries is counted the same way.
TEST(TrackerBody, ALongPeerListPrintsOneLine) {
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += compact({{{10, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i), 1}, 80}});
    std::string printed;
    EXPECT_EQ(peersOf(dict({{"interval", num(1800)}, {"peers", str(many)}}), &printed).size(),
              5000u);
    EXPECT_EQ(printed, "CTrackerConnection : receive 5000 hosts\n");
    const std::string body =
        dict({{"interval", num(60)},
              {"peers", list({dict({{"ip", str("192.0.2.7")}, {"port", num(1)}}),
                              dict({{"ip", str("192.0.2.8")}, {"port", num(2)}})})}});
    EXPECT_EQ(peersOf(body, &printed).size(), 2u);
    EXPECT_EQ(printed, "CTrackerConnection : receive 2 hosts\n");
}

TEST(TrackerBody, DictionaryPeerLists) {
    // A 63-character address is accepted; the 64-character one below is dropped.
    const std::string ip63(63, '1');
    const std::string body =
        dict({{"interval", num(60)},
              {"peers",
               list({dict({{"ip", str("192.0.2.7")}, {"peer id", str("x")}, {"port", num(51413)}}),
                     dict({{"ip", str(ip63)}, {"port", num(65536 + 80)}}),
                     dict({{"ip", str(ip63 + "1")}, {"port", num(1)}}),
                     dict({{"ip", num(5)}, {"port", num(1)}}),
                     dict({{"ip", str("192.0.2.8")}, {"port", str("1")}}), str("192.0.2.9:1")})}});
    // Only two entries survive. The extra "peer id" key is ignored, and port 65536 + 80 comes back
    // as 80.
    EXPECT_EQ(peersOf(body), (std::vector<PeerAddress>{{"192.0.2.7", 51413}, {ip63, 80}}));
}

// A failure reason wins over any peers, and a missing or non-integer interval prints an error with
// empty text. A bare string prints as a tracker event, non-bencoded input reports a decode
// exception, and the other shapes print nothing.
TEST(TrackerBody, FailuresAndOtherAnswersGiveNoPeers) {
    const std::string six = compact({{{127, 0, 0, 1}, 1}});
    const struct {
        const char* what;
        std::string body;
        std::string printed;
    } cases[] = {
        {"failure reason with peers",
         dict({{"failure reason", str("not authorized")},
               {"interval", num(5)},
               {"peers", str(six)}}),
         "TRACKER ERROR EVENT : not authorized\n"},
        {"no interval", dict({{"peers", str(six)}}), "TRACKER ERROR EVENT : \n"},
        {"interval as text", dict({{"interval", str("5")}, {"peers", str(six)}}),
         "TRACKER ERROR EVENT : \n"},
        {"a text", str("tracker says hello"), "TRACKER EVENT : tracker says hello\n"},
        {"peers as integer", dict({{"interval", num(5)}, {"peers", num(3)}}), ""},
        {"no peers", dict({{"interval", num(5)}}), ""},
        {"a list", list({str(six)}), ""},
        {"not bencoded", "<html>", "Decode exception!\n"},
    };
    for (const auto& c : cases) {
        std::string printed;
        EXPECT_TRUE(peersOf(c.body, &printed).empty()) << c.what;
        EXPECT_EQ(printed, c.printed) << c.what;
    }
}
