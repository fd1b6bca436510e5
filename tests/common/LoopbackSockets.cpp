#include "LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}
} // namespace

int fn_nListenLoopback(uint16_t& port, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // The kernel picked the port at bind, so it is only known after getsockname.
    port = ntohs(address.sin_port);
    return fd;
}

int fn_nConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t fn_nFreeLoopbackPort() {
    // Each of up to 50 tries takes a kernel-chosen TCP port and keeps it only if a UDP bind to the
    // same number succeeds. Both sockets are closed first, so the port is free only at that
    // moment. 0 means every try failed.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int tcp = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof(address);
        bind(tcp, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        getsockname(tcp, reinterpret_cast<sockaddr*>(&address), &length);
        const uint16_t port = ntohs(address.sin_port);
        const int udp = socket(AF_INET, SOCK_DGRAM, 0);
        const bool udpFree = bind(udp, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(udp);
        close(tcp);
        if (udpFree)
            return port;
    }
    return 0;
}
