/*
 * Registers a global test environment that sets up the platform runtime and net buffers before any
 * test, and supplies blocking socket helpers for a test's far end.
 */
#include "NetTestSupport.h"

#include "CByteBuffer.h"
#include "CPlatformFactory.h"
#include "NetBuffers.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
class NetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(CPlatformFactory::fn_rGet().fn_bInitRuntime());
        fn_vCreateNetBuffers();
    }
};
const auto* g_pEnvironment = ::testing::AddGlobalTestEnvironment(new NetEnvironment);
} // namespace

int fn_nAccept(int listenFd) {
    return accept(listenFd, nullptr, nullptr);
}

// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; on error the loop stops after a partial
// send.
void fn_vSendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

std::string fn_sRecvExact(int fd, size_t n, int timeoutMs) {
    std::string out;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char chunk[65536];
    while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
        // Polls in 50 ms steps so the deadline is checked, and asks recv for no more than the
        // missing bytes.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        ssize_t got = recv(fd, chunk, std::min(sizeof(chunk), n - out.size()), 0);
        if (got <= 0)
            break;
        out.append(chunk, static_cast<size_t>(got));
    }
    return out;
}

void fn_vClose(int fd) {
    // Negative descriptors, such as -1 from a failed helper, are skipped.
    if (fd >= 0)
        close(fd);
}
