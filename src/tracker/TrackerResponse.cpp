/*
 * Turns a tracker's raw HTTP reply into a kind plus either a body or a redirect URL, then decodes
 * a bencoded body into peers. fn_nReadTrackerHttp takes the whole reply. The body it returns for
 * status 200 is what fn_vReadTrackerBody decodes, appending peers from either a list of
 * dictionaries or a compact byte string.
 */
#include "TrackerResponse.h"

#include "BencodeDecoder.h"
#include "ByteOrder.h"
#include "Diagnostics.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
using Node = CBencodeNode;

// Entries that are not dictionaries, or that lack a string "ip" or an integer "port", are skipped;
// only the low 16 bits of the port are kept, e.g. 72417 becomes 6881.
void readPeerDictionaries(const Node* list, std::vector<PeerAddress>& peers) {
    for (int64_t i = 0; i < list->fn_nGetCount(); ++i) {
        const Node* peer = list->fn_pGetChild(i);
        const Node* ip = Node::fn_bIsType(peer, Node::DICTIONARY) ? peer->fn_pFind("ip") : nullptr;
        const Node* port = ip ? peer->fn_pFind("port") : nullptr;
        if (!Node::fn_bIsType(ip, Node::STRING) || !Node::fn_bIsType(port, Node::INTEGER))
            continue;
        std::string address = ip->fn_sGetString();
        // Address texts live in fields of 64 characters: longer ones cannot be kept.
        if (address.size() > PeerAddress::TEXT_MAX)
            continue;
        peers.push_back({address, static_cast<uint16_t>(port->fn_nGetInteger() & 0xFFFF)});
    }
}

void readCompactPeers(const std::string& bytes, std::vector<PeerAddress>& peers) {
    // A length that is not a multiple of 6 drops the whole string; 12 bytes give two peers, each a
    // 4-byte IPv4 address and a big-endian port.
    if (bytes.size() % 6 != 0)
        return;
    for (size_t at = 0; at < bytes.size(); at += 6) {
        const auto* peer = reinterpret_cast<const uint8_t*>(bytes.data() + at);
        char text[16];
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", peer[0], peer[1], peer[2], peer[3]);
        const uint16_t port = fn_nReadU16BE(peer + 4);
        fn_vPrintDiag(DIAG_ENGINE, "CTrackerConnection : receive a host : %s:%d\n", text, port);
        peers.push_back({text, port});
    }
}
} // namespace

TrackerResponseKind fn_nReadTrackerHttp(const uint8_t* data, size_t n, std::string& content) {
    content.clear();
    if (!data || n == 0)
        return TRACKER_RESPONSE_INVALID;
    std::string_view text(reinterpret_cast<const char*>(data), n);
    // The head ends at the first "\r\n\r\n", or failing that "\n\n"; body becomes the offset just
    // past it.
    size_t body = text.find("\r\n\r\n");
    if (body != std::string_view::npos) {
        body += 4;
    } else if ((body = text.find("\n\n")) != std::string_view::npos) {
        body += 2;
    } else {
        return TRACKER_RESPONSE_INVALID;
    }
    if (text.substr(0, 4) != "HTTP")
        return TRACKER_RESPONSE_INVALID;
    size_t first = text.find(' ');
    size_t second = first == std::string_view::npos ? first : text.find(' ', first + 1);
    if (second == std::string_view::npos)
        return TRACKER_RESPONSE_INVALID;
    // The status code is the text between the first two spaces; at most 15 characters of it go
    // into a zeroed buffer for strtol, so "HTTP/1.1 200 OK" gives 200.
    char number[16] = {};
    std::string_view statusText = text.substr(first + 1, second - first - 1);
    statusText.copy(number, std::min(statusText.size(), sizeof(number) - 1));
    long status = std::strtol(number, nullptr, 10);
    if (status == 200) {
        // A body over 1 MiB fails the reply; nothing here compares it with a Content-Length.
        if (n - body > TRACKER_MAX_BODY)
            return TRACKER_RESPONSE_INVALID;
        content.assign(text.substr(body));
        return TRACKER_RESPONSE_BODY;
    }
    if (status == 302) {
        size_t location = text.find("Location: http://", second);
        if (location == std::string_view::npos)
            return TRACKER_RESPONSE_OTHER;
        size_t url = location + std::strlen("Location: ");
        size_t end = text.find("\r\n", url);
        if (end == std::string_view::npos)
            return TRACKER_RESPONSE_OTHER;
        content.assign(text.substr(url, end - url));
        return TRACKER_RESPONSE_REDIRECT;
    }
    return TRACKER_RESPONSE_OTHER;
}

void fn_vReadTrackerBody(const std::string& body, std::vector<PeerAddress>& peers) {
    std::unique_ptr<Node> root =
        fn_pDecodeBencode(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    if (!root)
        return;
    if (Node::fn_bIsType(root.get(), Node::STRING)) {
        fn_vPrintDiag(DIAG_ENGINE, "TRACKER EVENT : %s\n", root->fn_sGetString().c_str());
        return;
    }
    if (!Node::fn_bIsType(root.get(), Node::DICTIONARY))
        return;
    if (const Node* failure = root->fn_pFind("failure reason")) {
        fn_vPrintDiag(DIAG_ENGINE, "TRACKER ERROR EVENT : %s\n", failure->fn_sGetString().c_str());
        return;
    }
    // A dictionary without an integer interval counts as an error and yields no peers, even if it
    // lists some.
    if (!Node::fn_bIsType(root->fn_pFind("interval"), Node::INTEGER)) {
        fn_vPrintDiag(DIAG_ENGINE, "TRACKER ERROR EVENT : %s\n", "");
        return;
    }
    const Node* list = root->fn_pFind("peers");
    if (Node::fn_bIsType(list, Node::LIST))
        readPeerDictionaries(list, peers);
    else if (Node::fn_bIsType(list, Node::STRING))
        readCompactPeers(list->fn_rGetBytes(), peers);
}
