// One program client contact without sockets: the bytes the program client sends
// (built with its own writers) go in; the frames the server sends back are read
// with the client's own readers.
#include "CByteBuffer.h"
#include "CProgContact.h"
#include "ClientFrames.h"
#include "ProgClientLimits.h"
#include "ProgTestSupport.h"
#include "ServerLimits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Builds a program record of the VOD kind through the shared test helper, so each test only picks
// a name and the byte that fills its id.
ProgramRecord vod(const std::string& name, uint8_t idByte) {
    return st::programRecord(name, idByte, PROGRAM_KIND_VOD);
}

// Fills every byte of a ProgramId with one value, so id(1) equals the twenty '\1' bytes that open
// the torrent reply built further down.
ProgramId id(uint8_t byte) {
    ProgramId value;
    value.fill(byte);
    return value;
}

// Hands the whole string to the contact in one call and returns its step, so a test can feed the
// stream split any way it likes.
ContactStep feed(CProgContact& contact, const std::string& bytes) {
    return contact.fn_eReceive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// The frames waiting in the outbox, taken out of it.
std::vector<pt::ProgFrame> sent(CProgContact& contact) {
    // The frames are read straight from the contact's own outbox and discarded there, so a later
    // call sees only frames queued after this one.
    CByteBuffer& outbox = contact.fn_rOutbox();
    std::vector<pt::ProgFrame> frames;
    for (;;) {
        uint8_t type = 0;
        uint32_t size = 0;
        // Stops at the first head that is not complete; a head takes 5 bytes and size is the
        // payload length after it, so each frame spans 5 + size bytes.
        if (fn_eReadProgFrameHead(outbox.fn_pData(), outbox.fn_nLength(), PROG_FRAME_MAX, type,
                                  size) != PROG_FRAME_COMPLETE)
            break;
        frames.push_back(
            {type, std::string(reinterpret_cast<const char*>(outbox.fn_pData() + 5), size)});
        // Discarding the whole frame brings the next one to the front; size_t{size} makes the sum
        // be computed in size_t rather than in 32 bits.
        EXPECT_TRUE(outbox.fn_bDiscard(5 + size_t{size}));
    }
    // A leftover byte here would be part of a frame, and the contact must never queue a partial
    // one.
    EXPECT_EQ(outbox.fn_nLength(), 0u);
    return frames;
}
} // namespace

TEST(ProgContact, AContactWithoutMissingTorrentsEndsWithTheCloseRequest) {
    // The constructor gets only the peer address, so the port 7001 and the reported address
    // checked below have to come from the local address frame inside the opening bytes.
    CProgContact contact("198.51.100.4");
    const std::vector<ProgramChange> list = {{CHANGE_RESTART, {}}, {CHANGE_ADDED, vod("A", 1)}};
    ASSERT_EQ(feed(contact, st::openingFrames(list, "<vod_play>\n</vod_play>\n")), STEP_CONTINUE);
    // Jobs come out in the order their frames were read: the changes first, then the usage report.
    std::vector<ContactJob> jobs = contact.fn_vTakeJobs();
    ASSERT_EQ(jobs.size(), 2u);
    const auto* applied = std::get_if<ChangesJob>(&jobs[0]);
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->cClient.sAddress, "198.51.100.4");
    EXPECT_EQ(applied->cClient.usPort, 7001);
    EXPECT_EQ(applied->sReportedAddress, "192.0.2.10");
    ASSERT_EQ(applied->vChanges.size(), 2u);
    const auto* usage = std::get_if<ReportJob>(&jobs[1]);
    ASSERT_NE(usage, nullptr);
    EXPECT_EQ(usage->sText, "<vod_play>\n</vod_play>\n");
    EXPECT_TRUE(sent(contact).empty()); // nothing before the changes are stored

    // An empty list of missing ids leaves nothing to request, so the contact finishes at once and
    // queues a close frame with an empty payload.
    ASSERT_EQ(contact.fn_eOnChangesApplied({}), STEP_FINISHED);
    const std::vector<pt::ProgFrame> frames = sent(contact);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, PROG_MSG_CLOSE);
    EXPECT_EQ(frames[0].payload, "");
}

TEST(ProgContact, AsksForMissingTorrentsAndTakesTheRequestedRepliesOnly) {
    CProgContact contact("198.51.100.4");
    ASSERT_EQ(feed(contact, st::openingFrames({{CHANGE_RESTART, {}}}, "")), STEP_CONTINUE);
    ASSERT_EQ(contact.fn_vTakeJobs().size(), 1u); // an empty report is no job
    // Two missing ids lead to one torrent request that lists them in the order given.
    ASSERT_EQ(contact.fn_eOnChangesApplied({id(1), id(2)}), STEP_CONTINUE);
    std::vector<pt::ProgFrame> frames = sent(contact);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, PROG_MSG_TORRENT_REQUEST);
    const std::vector<ProgramId> asked = fn_vReadTorrentRequest(
        reinterpret_cast<const uint8_t*>(frames[0].payload.data()), frames[0].payload.size());
    EXPECT_EQ(asked, (std::vector<ProgramId>{id(1), id(2)}));

    // A reply payload is the 20-byte id followed by the torrent bytes; this one answers id(1).
    const std::string one = std::string(20, '\1') + "torrent one";
    const std::string stranger = std::string(20, '\7') + "not asked";
    // Three replies in one feed: the one with the '\7' id was never asked for, and the third
    // repeats id(1), which the first already answered.
    ASSERT_EQ(feed(contact, pt::progFrameBytes(PROG_MSG_TORRENT_REPLY, one) +
                                pt::progFrameBytes(PROG_MSG_TORRENT_REPLY, stranger) +
                                pt::progFrameBytes(PROG_MSG_TORRENT_REPLY, one)),
              STEP_CONTINUE);
    std::vector<ContactJob> jobs = contact.fn_vTakeJobs();
    ASSERT_EQ(jobs.size(), 1u); // the stranger and the second copy are not taken
    const auto* torrent = std::get_if<TorrentJob>(&jobs[0]);
    ASSERT_NE(torrent, nullptr);
    EXPECT_EQ(torrent->aId, id(1));
    EXPECT_EQ(torrent->sTorrent, "torrent one");
    // Replies alone do not end the wait; only the torrent end frame does.
    EXPECT_EQ(contact.fn_eState(), CONTACT_AWAIT_TORRENTS);

    // The end frame finishes the contact and queues the close request.
    ASSERT_EQ(feed(contact, pt::progFrameBytes(PROG_MSG_TORRENT_END, "")), STEP_FINISHED);
    frames = sent(contact);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].type, PROG_MSG_CLOSE);
    // Whatever follows the close request is let go.
    EXPECT_EQ(feed(contact, st::reportFrame("late")), STEP_FINISHED);
    EXPECT_TRUE(contact.fn_vTakeJobs().empty());
}

TEST(ProgContact, OneRequestAsksForAtMostTheBoundOfTorrents) {
    CProgContact contact("198.51.100.4");
    ASSERT_EQ(feed(contact, st::openingFrames({{CHANGE_RESTART, {}}}, "")), STEP_CONTINUE);
    std::vector<ProgramId> missing;
    for (int i = 0; i < 100; ++i)
        missing.push_back(id(static_cast<uint8_t>(i)));
    ASSERT_EQ(contact.fn_eOnChangesApplied(missing), STEP_CONTINUE);
    const std::vector<pt::ProgFrame> frames = sent(contact);
    ASSERT_EQ(frames.size(), 1u);
    // The payload opens with the id count as a 4-byte big-endian number, capped at
    // PROG_REQUEST_IDS_MAX, then holds 20 bytes per id; a bound of 10, for example, gives 4 + 200
    // = 204 bytes.
    EXPECT_EQ(frames[0].payload.substr(0, 4), pt::u32be(PROG_REQUEST_IDS_MAX));
    EXPECT_EQ(frames[0].payload.size(), 4 + 20 * PROG_REQUEST_IDS_MAX);
}

TEST(ProgContact, FramesSplitAnywhereAreReadTheSame) {
    CProgContact contact("198.51.100.4");
    const std::string bytes = st::openingFrames({{CHANGE_ADDED, vod("Split", 9)}}, "<a>\n</a>\n");
    // One byte per call: every call must return STEP_CONTINUE while a head or payload is still
    // partial, and the jobs must come out as from a single feed.
    for (char c : bytes)
        ASSERT_EQ(feed(contact, std::string(1, c)), STEP_CONTINUE);
    const std::vector<ContactJob> jobs = contact.fn_vTakeJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(std::get<ChangesJob>(jobs[0]).vChanges.size(), 1u);
    EXPECT_EQ(std::get<ReportJob>(jobs[1]).sText, "<a>\n</a>\n");
}

TEST(ProgContact, RefusesBrokenOrHostileStreams) {
    // A head declaring PROG_FRAME_MAX + 1 bytes plus one type byte; the length-only case shows the
    // 4 length bytes alone already lead to refusal.
    const std::string over = pt::u32be(static_cast<uint32_t>(PROG_FRAME_MAX) + 1) + "\x68";
    // The torrent reply case sends only a head whose length counts the type byte, the 20 id bytes
    // and PROGRAM_TORRENT_MAX + 1 torrent bytes, so the refusal rests on the declared length
    // alone.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no handshake", st::localAddressFrame("1.2.3.4", 1)},
        {"wrong handshake text", pt::progFrameBytes(PROG_MSG_HANDSHAKE, "TARN_PROG_HANDSHAKF")},
        {"frame of length 0", st::handshakeFrame() + pt::u32be(0)},
        {"frame of length 0 first", pt::u32be(0)},
        {"frame beyond 32 MiB", st::handshakeFrame() + over},
        {"frame beyond 32 MiB, length only", st::handshakeFrame() + over.substr(0, 4)},
        {"local address frame beyond its bound",
         st::handshakeFrame() + pt::progFrameBytes(PROG_MSG_LOCAL_ADDRESS, std::string(200, 'a'))},
        {"torrent reply beyond the torrent bound",
         st::handshakeFrame() + pt::u32be(static_cast<uint32_t>(1 + 20 + PROGRAM_TORRENT_MAX + 1)) +
             "\x67"},
        {"changes before the local address",
         st::handshakeFrame() + st::changesFrame({{CHANGE_RESTART, {}}})},
        {"report before the local address", st::handshakeFrame() + st::reportFrame("x")},
        {"malformed local address",
         st::handshakeFrame() + pt::progFrameBytes(PROG_MSG_LOCAL_ADDRESS, pt::u32be(50) + "x")},
        {"changes without a count", st::handshakeFrame() + st::localAddressFrame("1.2.3.4", 1) +
                                        pt::progFrameBytes(PROG_MSG_CHANGES, "ab")},
    };
    // Each case gets a fresh contact, because a refused contact stays refused.
    for (const auto& c : cases) {
        CProgContact contact("198.51.100.4");
        EXPECT_EQ(feed(contact, c.bytes), STEP_REFUSED) << c.what;
        // Every refusal carries a reason text.
        EXPECT_FALSE(contact.fn_sRefusal().empty()) << c.what;
        // Refusal drops whatever was buffered, so a refused stream keeps no bytes in memory.
        EXPECT_EQ(contact.fn_nBuffered(), 0u) << c.what;
        // Even a valid handshake afterwards gets STEP_REFUSED: refusal is final.
        EXPECT_EQ(feed(contact, st::handshakeFrame()), STEP_REFUSED) << c.what;
    }
}

TEST(ProgContact, UnknownTypesAreSkippedAndUnaskedEndsIgnored) {
    CProgContact contact("198.51.100.4");
    // Type 77 is no known frame and is skipped, and the torrent end comes before any request and
    // is ignored, so the contact still reads the local address, changes and report that follow.
    const std::string bytes = st::handshakeFrame() + pt::progFrameBytes(77, "whatever") +
                              pt::progFrameBytes(PROG_MSG_TORRENT_END, "") +
                              st::localAddressFrame("1.2.3.4", 5) + st::changesFrame({}) +
                              st::reportFrame("");
    ASSERT_EQ(feed(contact, bytes), STEP_CONTINUE);
    // With all opening frames read, the contact waits for the caller to report the stored changes.
    EXPECT_EQ(contact.fn_eState(), CONTACT_AWAIT_STATE);
    EXPECT_EQ(contact.fn_eOnChangesApplied({}), STEP_FINISHED);
}

TEST(ProgContact, TheCloseWaitsForTheReport) {
    CProgContact contact("198.51.100.4");
    ASSERT_EQ(feed(contact, st::handshakeFrame() + st::localAddressFrame("1.2.3.4", 5) +
                                st::changesFrame({})),
              STEP_CONTINUE);
    // No report frame has arrived yet, so applying the changes neither finishes the contact nor
    // queues anything.
    EXPECT_EQ(contact.fn_eOnChangesApplied({}), STEP_CONTINUE);
    EXPECT_TRUE(sent(contact).empty());
    // The report, even an empty one that yields no job, releases the close request.
    EXPECT_EQ(feed(contact, st::reportFrame("")), STEP_FINISHED);
    EXPECT_EQ(sent(contact).size(), 1u);
}
