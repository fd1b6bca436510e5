// Reads arbitrary bytes as a tracker's HTTP response and, when it carries a body,
// reads the body's peer list. Peers must have short address texts; a redirect URL
// must come from the response.
#include "CTrackerConnection.h"
#include "FuzzCheck.h"
#include "TrackerResponse.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string content;
    TrackerResponseKind kind = fn_nReadTrackerHttp(data, size, content);
    check(content.size() <= size);
    // The body alone, as a tracker might send it after any header.
    std::string body = kind == TRACKER_RESPONSE_BODY
                           ? content
                           : std::string(reinterpret_cast<const char*>(data), size);
    std::vector<PeerAddress> peers;
    fn_vReadTrackerBody(body, peers);
    for (const PeerAddress& peer : peers)
        check(peer.sAddress.size() <= PeerAddress::TEXT_MAX);
    if (kind == TRACKER_RESPONSE_REDIRECT) {
        check(content.rfind("http://", 0) == 0);
        PeerAddress target;
        CTrackerConnection::fn_bParseTrackerUrl(content, target.sAddress, target.usPort);
        check(target.sAddress.size() <= PeerAddress::TEXT_MAX);
    }
    return 0;
}
