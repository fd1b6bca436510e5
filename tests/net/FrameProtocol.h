// A length-prefixed frame protocol on top of CConnection, used by the network
// tests and benchmarks: 4-byte big-endian length, then that many bytes.
#pragma once

#include "CConnection.h"
#include "CConnectionsPool.h"
#include "CNetEngine.h"
#include "CPacket.h"
#include "CProtocol.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

using FramePacket = CPacket<CPacketCont>;

// What the frame connections of one pool saw.
struct FrameSink {
    std::mutex mx;
    std::vector<std::string> vFrames;
    std::atomic<int> nConnected{0};
    std::atomic<int> nClosed{0};
    std::atomic<bool> bEcho{false};
    // On: every handler refuses its packet, which ends the connection.
    std::atomic<bool> bRefuse{false};
    // Connections closed while their pool was itself being destroyed.
    std::atomic<int> nClosedWithPool{0};
    // Off: frames are only counted (bulk transfers).
    std::atomic<bool> bKeepFrames{true};
    std::atomic<uint64_t> nFrameBytes{0};
    // Why each closed connection ended, as its close handler saw it.
    std::vector<ConnectionEnd> vEnds;
    // Set by a handler that found the receive mutex free while handling a packet.
    std::atomic<int> nRecvLockFreeInHandler{0};

    std::vector<std::string> frames() {
        std::lock_guard<std::mutex> guard(mx);
        return vFrames;
    }
    std::vector<ConnectionEnd> ends() {
        std::lock_guard<std::mutex> guard(mx);
        return vEnds;
    }
};

class CFrameConnection : public CConnection {
public:
    CFrameConnection(CConnectionsPool* pool, FrameSink* sink) : CConnection(pool), m_pSink(sink) {}
    bool fn_bEncodePacket(CByteBuffer* sendBuffer, CIntfPacket* packet) override;
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    bool fn_bOnPacket(CIntfPacket* packet) override;
    bool fn_bOnConnected() override;
    void fn_vOnClose() override;

private:
    FrameSink* m_pSink;
};

class CFramePool : public CConnectionsPool {
public:
    CFramePool(CNetEngine* engine, FrameSink* sink) : CConnectionsPool(engine), m_pSink(sink) {}
    // The engine must not tick a pool whose subclass part is already gone.
    ~CFramePool() override { fn_vLeaveEngine(); }
    CConnection* fn_pCreateConnection() override { return new CFrameConnection(this, m_pSink); }

private:
    FrameSink* m_pSink;
};

// A protocol engine that takes connections opening with a fixed text.
class CFrameProtocol : public CProtocol {
public:
    explicit CFrameProtocol(std::string opening)
        : m_sOpening(std::move(opening)), m_cPool(&m_cEngine, &m_cSink) {
        m_cEngine.fn_vStartEngine();
        m_cEngine.fn_vStartMonitor();
    }
    ~CFrameProtocol() override {
        m_cEngine.fn_vStopMonitor();
        m_cEngine.fn_vStopEngine();
    }
    CConnection* fn_bOfferConnection(CConnection* pending) override {
        return fn_pTakeOverIfOpening(pending, m_sOpening.data(), m_sOpening.size(), true, &m_cPool);
    }
    FrameSink& sink() { return m_cSink; }
    CFramePool& pool() { return m_cPool; }

private:
    std::string m_sOpening;
    FrameSink m_cSink;
    CNetEngine m_cEngine;
    CFramePool m_cPool;
};

FramePacket* fn_pMakeFrame(const std::string& payload);
std::string fn_sFrameBytes(const std::string& payload);
