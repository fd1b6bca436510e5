/*
 * Checks three static helpers of CTrackerConnection against exact expected values: splitting an
 * http tracker URL into host and port, percent-encoding a 20-byte value, and writing the announce
 * request. A local encoder serves as the reference for the encoded parts, so the request test does
 * not spell out each escaped byte.
 */
#include "CTrackerConnection.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {
// Percent-encoding as a browser would write it for these bytes.
std::string percent(const uint8_t* bytes, size_t n) {
    // Letters and digits pass through, and any other byte becomes % and two capital hex digits, so
    // 0x0F gives %0F.
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (std::isalnum(bytes[i])) {
            out += static_cast<char>(bytes[i]);
        } else {
            char text[4];
            std::snprintf(text, sizeof(text), "%%%02X", bytes[i]);
            out += text;
        }
    }
    return out;
}
} // namespace

TEST(TrackerUrl, HostAndPortOfTrackerUrls) {
    const std::string longHost(64, 'h');
    const std::string farSlash =
        "http://" + std::string(50, 'a') + ":6969" + std::string(50, '9') + "/";
    const struct {
        std::string url;
        bool ok;
        std::string host;
        uint16_t port;
    } cases[] = {
        {"http://tracker.example:6969/announce", true, "tracker.example", 6969},
        {"http://tracker.example/announce", true, "tracker.example", 80},
        {"http://10.0.0.1:8080/a/b?c=d", true, "10.0.0.1", 8080},
        {"see http://h:1/", true, "h", 1},
        {"http://h:6969", false, "h", 0}, // a port but no path: port 0
        {"http://h", false, "0.0.0.0", 0},
        {"udp://h:6969/announce", false, "0.0.0.0", 0},
        {"https://h:443/announce", false, "0.0.0.0", 0},
        {"http://h:0/", false, "h", 0},
        {"http://h:65536/", false, "h", 0},
        {"http://h:12ab/", false, "h", 0},
        {"http:///announce", false, "0.0.0.0", 0},
        {"http://" + longHost + "/announce", false, "0.0.0.0", 0},
        {"http://" + longHost.substr(1) + "/announce", true, longHost.substr(1), 80},
        {farSlash, false, std::string(50, 'a'), 0}, // the '/' lies beyond 100 characters
    };
    for (const auto& c : cases) {
        std::string host = "0.0.0.0";
        uint16_t port = 0;
        EXPECT_EQ(CTrackerConnection::fn_bParseTrackerUrl(c.url, host, port), c.ok) << c.url;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

// The marks '-', '.', '_' and '~' are encoded too, so the '-' after Az09 gives %2D.
TEST(TrackerUrl, TwentyBytesArePercentEncodedExceptLettersAndDigits) {
    const uint8_t bytes[20] = {'A',  'z',  '0',  '9',  '-',  '.', '_', '~', 0x00, 0x0F,
                               0x10, 0x7F, 0x80, 0xAB, 0xFF, ' ', '%', '&', 'q',  'Q'};
    std::string encoded;
    CTrackerConnection::fn_vUrlEncode20(bytes, encoded);
    EXPECT_EQ(encoded, percent(bytes, 20));
    EXPECT_EQ(encoded.substr(0, 7), "Az09%2D");
}

// i*13+7 runs from 7 to 254 and 250-11i runs from 250 down to 41, so neither wraps and both mix
// letters, digits and bytes that must be escaped. The request always uses /announce, zero counters
// and compact=1, and numwant is the last argument.
TEST(TrackerRequest, TheAnnounceRequestText) {
    uint8_t hash[20];
    uint8_t peer[20];
    for (int i = 0; i < 20; ++i) {
        hash[i] = static_cast<uint8_t>(i * 13 + 7);
        peer[i] = static_cast<uint8_t>(250 - i * 11);
    }
    const std::string request = CTrackerConnection::fn_sFormatRequest(
        {"tracker.example", 6969}, {"192.168.1.20", 16881}, hash, peer, 300);
    const std::string expected = "GET /announce?info_hash=" + percent(hash, 20) +
                                 "&peer_id=" + percent(peer, 20) +
                                 "&ip=192.168.1.20&port=16881&uploaded=0&downloaded=0&left=0"
                                 "&compact=1&numwant=300 HTTP/1.0\r\n"
                                 "User_Agent: TARN\r\n"
                                 "Host: tracker.example:6969\r\n"
                                 "\r\n\r\n";
    EXPECT_EQ(request, expected);
}
