#include "NetTestSupport.h"

#include "CByteBuffer.h"
#include "CPlatformFactory.h"
#include "NetBuffers.h"

#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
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

bool CFrameConnection::fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) {
    CByteBuffer* content = static_cast<FramePacket*>(packet)->fn_pContent();
    return sendBuffer->fn_bAppendU32BE(static_cast<uint32_t>(content->fn_nLength())) &&
           sendBuffer->fn_bAppendBuffer(content);
}

CIntfPacket* CFrameConnection::fn_pDecodePacket(CByteBuffer* recvBuffer) {
    recvBuffer->fn_bSetCursor(0);
    uint32_t length = 0;
    if (!recvBuffer->fn_bPeekU32BE(length) || recvBuffer->fn_nLength() < 4 + size_t{length})
        return nullptr;
    FramePacket* packet = FramePacket::fn_pCreate();
    if (!packet)
        return nullptr;
    recvBuffer->fn_bSetCursor(4);
    recvBuffer->fn_bReadInto(packet->fn_pContent(), length);
    recvBuffer->fn_bDiscard(4 + size_t{length});
    return packet;
}

bool CFrameConnection::fn_bOnPacket(CIntfPacket* packet) {
    CByteBuffer* content = static_cast<FramePacket*>(packet)->fn_pContent();
    std::string payload(reinterpret_cast<const char*>(content->fn_pData()), content->fn_nLength());
    {
        std::lock_guard<std::mutex> guard(m_pSink->mx);
        m_pSink->vFrames.push_back(payload);
    }
    // A handler may use its own connection's buffers: the receive mutex is free here.
    fn_pLockRecvBuffer();
    fn_vUnlockRecvBuffer();
    ++m_pSink->nRecvLockFreeInHandler;
    if (m_pSink->bEcho)
        fn_bSendPacket(packet);
    return true;
}

bool CFrameConnection::fn_bOnConnected() {
    ++m_pSink->nConnected;
    return true;
}

void CFrameConnection::fn_vOnClose() {
    ++m_pSink->nClosed;
}

FramePacket* fn_pMakeFrame(const std::string& payload) {
    FramePacket* packet = FramePacket::fn_pCreate();
    packet->fn_pContent()->fn_bAppendBytes(payload.data(), payload.size());
    return packet;
}

std::string fn_sFrameBytes(const std::string& payload) {
    std::string bytes(4, '\0');
    uint32_t length = htonl(static_cast<uint32_t>(payload.size()));
    std::memcpy(bytes.data(), &length, 4);
    return bytes + payload;
}

int fn_nListenLoopback(uint16_t& port, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(fd, backlog) != 0) {
        close(fd);
        return -1;
    }
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int fn_nConnectLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int fn_nAccept(int listenFd) {
    return accept(listenFd, nullptr, nullptr);
}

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
    if (fd >= 0)
        close(fd);
}

bool fn_bWaitFor(const std::function<bool()>& condition, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
