/*
 * Resolves a host name to its first IPv4 address in dotted form and falls back to ANY_ADDRESS
 * whenever the name, the lookup or the printing fails. fn_bPrintsBackUnchanged uses the same
 * dotted printer to check whether a stored address text survives a round trip.
 */
#include "LocalAddress.h"

#include <arpa/inet.h>
#include <climits>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

std::string dotted(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, text, sizeof(text)))
        return ANY_ADDRESS;
    return text;
}
} // namespace

std::string fn_sFirstIPv4Address(const std::string& hostName) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (hostName.empty() || getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0)
        return ANY_ADDRESS;
    // The list is owned from here on, so it is freed on every return, including the early return
    // from inside the loop.
    std::unique_ptr<addrinfo, AddrInfoFree> list(found);
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr)
            return dotted(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    }
    return ANY_ADDRESS;
}

std::string fn_sHostDefaultAddress() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the buffer keeps a final zero, because a truncated name need not
    // be terminated.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return ANY_ADDRESS;
    return fn_sFirstIPv4Address(name);
}

bool fn_bPrintsBackUnchanged(const std::string& text) {
    in_addr address{};
    // inet_aton reads every classic form (octal and hexadecimal parts, fewer than
    // four parts); only the plain dotted form prints back the same.
    if (inet_aton(text.c_str(), &address) == 0)
        address.s_addr = INADDR_NONE;
    return dotted(address) == text;
}
