// Tracker URLs and the text of an announce request.
#include "CTrackerConnection.h"

bool CTrackerConnection::fn_bParseTrackerUrl(const std::string& url, std::string& host,
                                             uint16_t& port) {
    const std::string head = url.substr(0, 100);
    size_t scheme = head.find("http://");
    if (scheme == std::string::npos)
        return false;
    size_t start = scheme + 7;
    size_t end = head.find_first_of(":/", start);
    // The host must be 1 to 63 characters and end at ':' or '/'.
    if (end == std::string::npos || end == start || end - start > PeerAddress::TEXT_MAX)
        return false;
    host = head.substr(start, end - start);
    if (head[end] == '/') {
        port = 80;
        return true;
    }
    size_t slash = head.find('/', end + 1);
    if (slash == std::string::npos || slash == end + 1 || slash - end - 1 > 5)
        return false;
    uint32_t value = 0;
    for (size_t i = end + 1; i < slash; ++i) {
        if (head[i] < '0' || head[i] > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(head[i] - '0');
    }
    // Five digits can reach 99999, so the range is checked here; port 0 is refused too.
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// Letters and digits pass as they are, and every other byte becomes %XX in upper-case hex; e.g.
// byte 0x2F becomes "%2F", so the output is 20 to 60 characters.
void CTrackerConnection::fn_vUrlEncode20(const uint8_t bytes[20], std::string& out) {
    static const char digits[] = "0123456789ABCDEF";
    out.clear();
    for (int i = 0; i < 20; ++i) {
        uint8_t b = bytes[i];
        bool plain = (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
        if (plain) {
            out += static_cast<char>(b);
        } else {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
}

std::string CTrackerConnection::fn_sFormatRequest(const PeerAddress& tracker,
                                                  const PeerAddress& local,
                                                  const uint8_t infoHash[20],
                                                  const uint8_t peerId[20], int32_t numWant) {
    std::string hash;
    std::string peer;
    fn_vUrlEncode20(infoHash, hash);
    fn_vUrlEncode20(peerId, peer);
    const std::string url = "http://" + tracker.sAddress + ":" + std::to_string(tracker.usPort) +
                            "/announce?info_hash=" + hash + "&peer_id=" + peer +
                            "&ip=" + local.sAddress + "&port=" + std::to_string(local.usPort) +
                            "&uploaded=0&downloaded=0&left=0&compact=1" +
                            "&numwant=" + std::to_string(numWant);
    size_t slash = url.find('/', 7);
    const std::string hostPart = url.substr(7, slash - 7);
    const std::string path = url.substr(slash + 1);
    const std::string header =
        std::string("User_Agent") + ": " + "TARN" + "\r\n" + "Host" + ": " + hostPart + "\r\n";
    return "GET /" + path + " HTTP/1.0\r\n" + header + "\r\n\r\n";
}
