// The program server client's pool against a scripted program server on loopback.
// The engine's threads do not run: the test ticks the pool and runs its read and
// write passes itself, so every contact and every reply happens in a known order.
#include "CBufferGuard.h"
#include "CByteBuffer.h"
#include "CNetEngine.h"
#include "CProgClientConnPool.h"
#include "CProgClientModuleVar.h"
#include "CProtocol.h"
#include "NetTestSupport.h"
#include "ProgClientLimits.h"
#include "ProgTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
const std::string HANDSHAKE = "TARN_PROG_HANDSHAKE";

ProgramRecord record(const char* name, uint8_t idByte, int32_t kind) {
    ProgramRecord r;
    fn_vSetProgramName(r, name);
    std::memset(r.aId, idByte, sizeof(r.aId));
    r.nKind = kind;
    return r;
}

std::string idBytes(const ProgramRecord& r) {
    return std::string(reinterpret_cast<const char*>(r.aId), sizeof(r.aId));
}

// One change as the server receives it.
std::string change(uint8_t code, const ProgramRecord& r) {
    const std::string name(fn_sProgramName(r));
    return std::string(1, static_cast<char>(code)) + pt::u32be(static_cast<uint32_t>(name.size())) +
           name + idBytes(r) + pt::u32be(static_cast<uint32_t>(r.nKind));
}

std::string changes(const std::vector<std::string>& list) {
    std::string payload = pt::u32be(static_cast<uint32_t>(list.size()));
    for (const std::string& one : list)
        payload += one;
    return payload;
}

const std::string RESTART(1, '\0');

std::string torrentRequest(uint32_t count, const std::vector<ProgramRecord>& ids) {
    std::string payload = pt::u32be(count);
    for (const ProgramRecord& r : ids)
        payload += idBytes(r);
    return pt::progFrameBytes(202, payload);
}

class ProgServerContact : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_dir.fn_sPath().empty());
        ASSERT_TRUE(m_server.listen());
        g_sPROGSERVER_ADDR.fn_vSet("127.0.0.1");
        g_usPROGSERVER_PORT = m_server.port();
        m_protocol.fn_vSetLocalAddress("192.0.2.10", 7001);
        m_pool = std::make_unique<CProgClientConnPool>(&m_engine, &m_protocol);
    }
    void TearDown() override {
        m_pool.reset();
        g_sPROGSERVER_ADDR.fn_vSet(m_sDefaultAddress);
        g_usPROGSERVER_PORT = m_nDefaultPort;
    }

    // Runs the client's passes and reads what reached the server until `until`.
    void drive(const std::function<bool()>& until) {
        ASSERT_TRUE(fn_bWaitFor([&] {
            m_pool->fn_eOnWritePass();
            m_pool->fn_bOnReadPass();
            m_server.tryAccept();
            m_server.pump();
            return until();
        }));
    }
    // Runs the client's passes, the server reading nothing, until `until`.
    void driveClient(const std::function<bool()>& until) {
        ASSERT_TRUE(fn_bWaitFor([&] {
            m_pool->fn_eOnWritePass();
            m_pool->fn_bOnReadPass();
            m_server.tryAccept();
            return until();
        }));
    }
    // The next frame the server receives.
    pt::ProgFrame frame() {
        pt::ProgFrame next;
        drive([&] { return m_server.takeFrame(next); });
        return next;
    }
    // A contact that must connect: its four opening messages, in order.
    std::vector<pt::ProgFrame> contact() {
        m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
        m_pool->fn_bOnTimer();
        std::vector<pt::ProgFrame> frames;
        for (int i = 0; i < 4; ++i)
            frames.push_back(frame());
        return frames;
    }
    // The changes payload of a contact, after checking the other three messages.
    std::string contactChanges(const std::string& report = "") {
        std::vector<pt::ProgFrame> frames = contact();
        EXPECT_EQ(frames[0].type, 1);
        EXPECT_EQ(frames[0].payload, HANDSHAKE);
        EXPECT_EQ(frames[1].type, 100);
        EXPECT_EQ(frames[1].payload, pt::u32be(10) + "192.0.2.10" + pt::u16be(7001));
        EXPECT_EQ(frames[2].type, 105);
        EXPECT_EQ(frames[3].type, 104);
        EXPECT_EQ(frames[3].payload, pt::u32be(static_cast<uint32_t>(report.size())) + report);
        return frames[2].payload;
    }
    // The server ends the connection; the client drops it.
    void hangUp() {
        m_server.closeClient();
        drive([&] { return m_pool->fn_nGetConnectionCount() == 0; });
    }
    int connections() { return m_pool->fn_nGetConnectionCount() + m_pool->fn_nGetPendingCount(); }

    const std::string m_sDefaultAddress = g_sPROGSERVER_ADDR.fn_sGet();
    const uint16_t m_nDefaultPort = g_usPROGSERVER_PORT.load();
    CTestTempDir m_dir;
    pt::ScopedClock m_clock;
    pt::ScriptedProgServer m_server;
    CProtocol m_protocol;
    CNetEngine m_engine;
    std::unique_ptr<CProgClientConnPool> m_pool;

    const ProgramRecord m_cFilm = record("Film", 0x11, PROGRAM_KIND_VOD);
    const ProgramRecord m_cSeries = record("连续剧", 0x22, PROGRAM_KIND_VOD);
    const ProgramRecord m_cChannel = record("Channel", 0x11, PROGRAM_KIND_LIVE);
};
} // namespace

TEST_F(ProgServerContact, TheFirstContactSendsARestartAndAnEmptyReport) {
    EXPECT_EQ(contactChanges(), changes({RESTART}));
    EXPECT_EQ(connections(), 1);
}

TEST_F(ProgServerContact, EachChangeIsQueuedOnceAndRecordsAreDeliveredWhole) {
    contactChanges();
    hangUp();
    m_pool->AddProgram(m_cFilm, "/film.torrent");
    m_pool->AddProgram(m_cFilm, "/other.torrent");
    EXPECT_TRUE(m_pool->MarkProgram(m_cFilm));
    EXPECT_TRUE(m_pool->MarkProgram(m_cFilm));
    EXPECT_FALSE(m_pool->MarkProgram(m_cSeries));
    EXPECT_FALSE(m_pool->MarkProgram(m_cChannel));
    EXPECT_EQ(m_pool->AddLiveProgram(m_cFilm), 1);
    EXPECT_EQ(m_pool->AddLiveProgram(m_cChannel), 0);
    EXPECT_EQ(m_pool->AddLiveProgram(m_cChannel), 2);
    m_pool->AddProgram(m_cSeries, "/series.torrent");
    m_pool->RemoveProgram(m_cSeries);
    m_pool->RemoveProgram(m_cSeries);
    m_pool->WriteUsageRecord("<vod_play>\n</vod_play>\n");
    m_pool->WriteUsageRecord("<vod_stop>\n</vod_stop>\n");

    EXPECT_EQ(contactChanges("<vod_play>\n</vod_play>\n<vod_stop>\n</vod_stop>\n"),
              changes({change(1, m_cFilm), change(2, m_cFilm), change(3, m_cChannel),
                       change(1, m_cSeries), change(4, m_cSeries)}));
    hangUp();
    // Delivered changes and records are not sent again.
    EXPECT_EQ(contactChanges(), changes({}));
}

TEST_F(ProgServerContact, ContactsComeOnePeriodApartAndOnlyWithoutAnOpenConnection) {
    contactChanges();
    // The period passes while the connection is open: no second connection.
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
    m_pool->fn_bOnTimer();
    EXPECT_EQ(connections(), 1);
    hangUp();
    // Just under a period after that attempt: nothing; past it: a contact.
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD - 1000);
    m_pool->fn_bOnTimer();
    EXPECT_EQ(connections(), 0);
    m_clock.advanceMillis(2000);
    m_pool->fn_bOnTimer();
    EXPECT_EQ(connections(), 1);
    EXPECT_EQ(frame().payload, HANDSHAKE);
}

TEST_F(ProgServerContact, AContactOpenForOverAMinuteIsClosedAndTheNextPeriodTriesAgain) {
    contactChanges();
    // Within the limit the contact stays, however quiet the server is.
    m_clock.advanceMillis(PROGSERVER_CONTACT_LIMIT_MS - 1000);
    m_pool->fn_bOnTimer();
    for (int pass = 0; pass < 20; ++pass) {
        m_pool->fn_eOnWritePass();
        m_pool->fn_bOnReadPass();
        m_server.pump();
    }
    EXPECT_FALSE(m_server.clientClosed());
    EXPECT_EQ(connections(), 1);
    // Past it the client closes the contact itself.
    m_clock.advanceMillis(2000);
    m_pool->fn_bOnTimer();
    ASSERT_TRUE(fn_bWaitFor([&] {
        m_pool->fn_bOnTimer();
        m_pool->fn_eOnWritePass();
        m_pool->fn_bOnReadPass();
        m_server.pump();
        return m_server.clientClosed() && connections() == 0;
    })) << "closed "
        << m_server.clientClosed() << " connections " << connections();
    m_server.closeClient();
    // The next contact period connects again.
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
    m_pool->fn_bOnTimer();
    EXPECT_EQ(connections(), 1);
    EXPECT_EQ(frame().payload, HANDSHAKE);
}

TEST_F(ProgServerContact, ATorrentRequestGetsARepliesForKnownIdsThenTheEnd) {
    std::string torrent;
    for (int i = 0; i < 70000; ++i)
        torrent += static_cast<char>(i % 251);
    fn_vWriteFile(m_dir.fn_sFile("film.torrent"), torrent);
    m_pool->AddProgram(m_cFilm, m_dir.fn_sFile("film.torrent"));
    m_pool->AddProgram(m_cSeries, m_dir.fn_sFile("missing.torrent"));
    m_pool->AddLiveProgram(record("Live", 0x33, PROGRAM_KIND_LIVE));
    contactChanges();

    const ProgramRecord unknown = record("", 0x44, PROGRAM_KIND_VOD);
    const ProgramRecord live = record("", 0x33, PROGRAM_KIND_VOD);
    m_server.send(torrentRequest(2, {m_cFilm, unknown}));
    pt::ProgFrame reply = frame();
    EXPECT_EQ(reply.type, 103);
    EXPECT_EQ(reply.payload, idBytes(m_cFilm) + torrent);
    pt::ProgFrame end = frame();
    EXPECT_EQ(end.type, 111);
    EXPECT_EQ(end.payload, "");

    // A missing file, a live id, an id asked twice, and a count beyond the ids given.
    m_server.send(torrentRequest(9, {m_cSeries, live, m_cFilm, m_cFilm}));
    reply = frame();
    EXPECT_EQ(reply.type, 103);
    EXPECT_EQ(reply.payload, idBytes(m_cFilm) + torrent);
    EXPECT_EQ(frame().type, 111);

    // Other types are ignored; the connection stays.
    m_server.send(pt::progFrameBytes(150, "whatever") + torrentRequest(0, {}));
    EXPECT_EQ(frame().type, 111);
    EXPECT_EQ(connections(), 1);
}

TEST_F(ProgServerContact, AFrameIsHandledOnlyOnceItHasArrivedWhole) {
    contactChanges();
    const std::string request = torrentRequest(1, {m_cFilm});
    // 8 of the frame's bytes: its length field says more.
    m_server.send(request.substr(0, 8));
    size_t buffered = 0;
    drive([&] {
        m_pool->fn_vForEachConnection([&](CConnection* connection) {
            CRecvBufferGuard guard(*connection);
            buffered = guard.fn_pBuffer() ? guard.fn_pBuffer()->fn_nLength() : 0;
        });
        return buffered == 8;
    });
    // Had the frame been handled, its answer would wait in the send buffer now.
    m_pool->fn_vForEachConnection([&](CConnection* connection) {
        EXPECT_EQ(CSendBufferGuard(*connection).fn_pBuffer()->fn_nLength(), 0u);
    });
    m_server.pump();
    pt::ProgFrame none;
    EXPECT_FALSE(m_server.takeFrame(none));
    m_server.send(request.substr(8));
    EXPECT_EQ(frame().type, 111);
}

TEST_F(ProgServerContact, ACloseRequestEndsTheConnection) {
    contactChanges();
    m_server.send(pt::progFrameBytes(204, ""));
    drive([&] { return m_server.clientClosed(); });
    EXPECT_EQ(connections(), 0);
}

TEST_F(ProgServerContact, FramesBeyondTheBoundsEndTheConnection) {
    for (uint32_t length : {uint32_t{0}, uint32_t{32 * 1024 * 1024 + 1}, uint32_t{0xFFFFFFFF}}) {
        contactChanges();
        m_server.send(pt::u32be(length) + "\xca" + "abc");
        drive([&] { return m_server.clientClosed(); });
        EXPECT_EQ(connections(), 0) << length;
        m_server.closeClient();
    }
}

TEST_F(ProgServerContact, AFailedConnectQueuesTheWholeTableForTheNextContact) {
    m_pool->AddProgram(m_cFilm, "/film.torrent");
    m_pool->MarkProgram(m_cFilm);
    m_pool->AddProgram(m_cSeries, "/series.torrent");
    contactChanges();
    hangUp();
    m_pool->AddLiveProgram(m_cChannel);
    const std::string table = changes({RESTART, change(3, m_cChannel), change(1, m_cFilm),
                                       change(2, m_cFilm), change(1, m_cSeries)});

    // A connect that fails at once (port 0 cannot be connected to).
    g_usPROGSERVER_PORT = 0;
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
    m_pool->fn_bOnTimer();
    EXPECT_EQ(connections(), 0);
    g_usPROGSERVER_PORT = m_server.port();
    EXPECT_EQ(contactChanges(), table);
    hangUp();

    // A connect refused after it started: the dropped connection rebuilds the queue.
    uint16_t closedPort = 0;
    fn_vClose(fn_nListenLoopback(closedPort));
    g_usPROGSERVER_PORT = closedPort;
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
    m_pool->fn_bOnTimer();
    drive([&] { return connections() == 0; });
    g_usPROGSERVER_PORT = m_server.port();
    EXPECT_EQ(contactChanges(), table);
}

TEST_F(ProgServerContact, ChangesSentBeforeTheConnectionDroppedAreNotQueuedAgain) {
    m_pool->AddProgram(m_cFilm, "/film.torrent");
    EXPECT_EQ(contactChanges(), changes({RESTART, change(1, m_cFilm)}));
    hangUp();
    EXPECT_EQ(contactChanges(), changes({}));
}

TEST_F(ProgServerContact, WhatAContactDidNotSendWholeGoesToTheNextContact) {
    contactChanges();
    hangUp();
    m_pool->AddProgram(m_cFilm, "/film.torrent");
    // More than the sockets' buffers hold: the records cannot all leave before the
    // server drops the connection without reading.
    std::string records;
    while (records.size() < 16 * 1024 * 1024)
        records += "<vod_play>\n</vod_play>\n";
    m_pool->WriteUsageRecord(records);
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
    m_pool->fn_bOnTimer();
    driveClient([&] { return m_server.waitReadable(0); });
    m_server.resetClient();
    drive([&] { return connections() == 0; });
    m_pool->WriteUsageRecord("<vod_stop>\n</vod_stop>\n");
    EXPECT_EQ(contactChanges(records + "<vod_stop>\n</vod_stop>\n"), changes({change(1, m_cFilm)}));
}

TEST_F(ProgServerContact, AServerThatResetsUnreadGetsTheStateAgain) {
    contactChanges();
    hangUp();
    m_pool->AddProgram(m_cFilm, "/film.torrent");
    m_pool->WriteUsageRecord("<vod_play>\n</vod_play>\n");
    m_clock.advanceMillis(g_nDEF_PEER_CONTACT_PERIOD + 1000);
    m_pool->fn_bOnTimer();
    // Everything left the client, but the server drops it unread with a reset.
    driveClient([&] {
        size_t waiting = 1;
        m_pool->fn_vForEachConnection([&](CConnection* connection) {
            CSendBufferGuard guard(*connection);
            waiting = guard.fn_pBuffer() ? guard.fn_pBuffer()->fn_nLength() : 1;
        });
        return waiting == 0 && m_server.waitReadable(0);
    });
    m_server.resetClient();
    drive([&] { return connections() == 0; });
    EXPECT_EQ(contactChanges("<vod_play>\n</vod_play>\n"), changes({change(1, m_cFilm)}));
}

TEST_F(ProgServerContact, AServerThatLeavesWhileARepliesIsSentEndsOnlyTheConnection) {
    fn_vWriteFile(m_dir.fn_sFile("big.torrent"), std::string(PROGRAM_TORRENT_MAX, 'b'));
    m_pool->AddProgram(m_cFilm, m_dir.fn_sFile("big.torrent"));
    contactChanges();
    m_server.send(torrentRequest(1, {m_cFilm}));
    drive([&] {
        m_pool->fn_vForEachConnection([&](CConnection* connection) {
            CSendBufferGuard guard(*connection);
            if (guard.fn_pBuffer() && guard.fn_pBuffer()->fn_nLength() > 0)
                m_server.closeClient();
        });
        return connections() == 0;
    });
}
