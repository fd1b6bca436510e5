/*
 * Creates, binds, starts listening on and reads back an IPv4 TCP socket in one pass. `socket` and
 * `bound` are written only after every step has succeeded.
 */
#include "TcpListenSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

bool fn_bOpenTcpListener(const std::string& address, uint16_t port, CFdHolder& socket,
                         uint16_t& bound, std::string& error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "no IPv4 address";
        return false;
    }
    CFdHolder fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int on = 1;
    // The result is not checked, so a failed option does not stop the bind.
    setsockopt(fd.fn_nGet(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    socklen_t length = sizeof(local);
    if (!fd.fn_bIsOpen() || bind(fd.fn_nGet(), reinterpret_cast<sockaddr*>(&local), length) != 0 ||
        listen(fd.fn_nGet(), SOMAXCONN) != 0 ||
        getsockname(fd.fn_nGet(), reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // getsockname gave the real port, which differs from the request when port 0 let the system
    // pick one.
    bound = ntohs(local.sin_port);
    socket = std::move(fd);
    return true;
}
