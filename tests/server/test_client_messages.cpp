// The server's reading of the program client's messages. Payloads are built with
// the program client's own writers, so these tests pin both sides of the wire.
#include "CByteBuffer.h"
#include "ClientMessageReader.h"
#include "ProgTestSupport.h"
#include "ServerLimits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// Copies the buffer's bytes into a string so they can be compared and cut.
std::string bytesOf(const CByteBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.fn_pData()), buffer.fn_nLength());
}

// Views the string's bytes as uint8_t for the reader functions; valid only while the string lives.
const uint8_t* raw(const std::string& bytes) {
    return reinterpret_cast<const uint8_t*>(bytes.data());
}

ProgramRecord record(const std::string& name, uint8_t idByte, int32_t kind) {
    ProgramRecord r;
    fn_vSetProgramName(r, name);
    std::memset(r.aId, idByte, sizeof(r.aId));
    r.nKind = kind;
    return r;
}

// One change as the client writes it, with any code and kind.
std::string rawChange(uint8_t code, const std::string& name, uint8_t idByte, uint32_t kind) {
    return std::string(1, static_cast<char>(code)) + pt::u32be(static_cast<uint32_t>(name.size())) +
           name + std::string(20, static_cast<char>(idByte)) + pt::u32be(kind);
}
} // namespace

TEST(ClientMessages, ReadsTheLocalAddressTheClientWrites) {
    CByteBuffer payload;
    ASSERT_TRUE(fn_bAppendLocalAddress(payload, "192.0.2.10", 7001));
    ClientLocalAddress address;
    const std::string bytes = bytesOf(payload);
    // A round trip: the client's writer and the server's reader must agree on the layout.
    ASSERT_EQ(fn_eReadLocalAddress(raw(bytes), bytes.size(), address), MESSAGE_OK);
    EXPECT_EQ(address.sAddress, "192.0.2.10");
    EXPECT_EQ(address.usPort, 7001);
}

TEST(ClientMessages, RefusesLocalAddressesThatDoNotFit) {
    // The cases give: no bytes at all; a length with no text; a length of 9 over 7 text bytes;
    // exact text with no 2-byte port; and a length near 2^32 that must not wrap when added.
    const struct {
        const char* what;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"length only", pt::u32be(4)},
        {"text beyond the payload", pt::u32be(9) + "1.2.3.4" + pt::u16be(1)},
        {"no port", pt::u32be(7) + "1.2.3.4"},
        {"huge length", pt::u32be(0xFFFFFFFF) + "1.2.3.4" + pt::u16be(1)},
    };
    for (const auto& c : cases) {
        ClientLocalAddress address;
        EXPECT_EQ(fn_eReadLocalAddress(raw(c.payload), c.payload.size(), address), MESSAGE_BAD)
            << c.what;
    }
}

TEST(ClientMessages, ReadsEveryChangeCodeTheClientWrites) {
    // Each change code appears once; CHANGE_RESTART carries an empty record, so its record is not
    // compared below.
    const std::vector<ProgramChange> written = {
        {CHANGE_RESTART, {}},
        {CHANGE_ADDED, record("天下无贼", 0x11, PROGRAM_KIND_VOD)},
        {CHANGE_MARKED, record("天下无贼", 0x11, PROGRAM_KIND_VOD)},
        {CHANGE_LIVE_MARKED, record("News", 0x22, PROGRAM_KIND_LIVE)},
        {CHANGE_REMOVED, record("Old", 0x33, PROGRAM_KIND_VOD)},
    };
    CByteBuffer payload;
    ASSERT_TRUE(fn_bAppendChanges(payload, written));
    const std::string bytes = bytesOf(payload);
    std::vector<ProgramChange> read;
    ASSERT_EQ(fn_eReadChanges(raw(bytes), bytes.size(), read), MESSAGE_OK);
    ASSERT_EQ(read.size(), written.size());
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].nCode, written[i].nCode) << i;
        if (read[i].nCode == CHANGE_RESTART)
            continue;
        // A name in UTF-8 with Chinese characters must come back unchanged.
        EXPECT_EQ(fn_sProgramName(read[i].cRecord), fn_sProgramName(written[i].cRecord)) << i;
        EXPECT_EQ(0, std::memcmp(read[i].cRecord.aId, written[i].cRecord.aId, 20)) << i;
        EXPECT_EQ(read[i].cRecord.nKind, written[i].cRecord.nKind) << i;
    }
}

// These payloads still read as MESSAGE_OK: bad or cut changes are dropped, and the ones before
// them are kept.
TEST(ClientMessages, ChangesFromHostileClientsAreBoundedAndSkipped) {
    const std::string longName(5000, 'n');
    const struct {
        const char* what;
        std::string payload;
        std::vector<uint8_t> codes; // of the changes kept
        size_t nameLength = 0;      // of the last change kept
    } cases[] = {
        {"count larger than the changes present",
         pt::u32be(1000) + rawChange(1, "A", 1, 1),
         {CHANGE_ADDED},
         1},
        {"a change cut off in its id",
         pt::u32be(2) + rawChange(1, "A", 1, 1) + rawChange(1, "B", 2, 1).substr(0, 10),
         {CHANGE_ADDED},
         1},
        {"unknown code skipped",
         pt::u32be(2) + rawChange(9, "X", 1, 1) + rawChange(4, "B", 2, 1),
         {CHANGE_REMOVED},
         1},
        {"unknown kind skipped",
         pt::u32be(2) + rawChange(1, "X", 1, 7) + rawChange(3, "L", 2, 0),
         {CHANGE_LIVE_MARKED},
         1},
        {"name beyond the record cut",
         pt::u32be(1) + rawChange(1, longName, 1, 1),
         {CHANGE_ADDED},
         PROGRAM_NAME_MAX},
        {"name length beyond the payload",
         pt::u32be(1) + std::string(1, '\1') + pt::u32be(0x7FFFFFFF) + "short",
         {},
         0},
        {"count zero", pt::u32be(0) + rawChange(1, "A", 1, 1), {}, 0},
    };
    for (const auto& c : cases) {
        std::vector<ProgramChange> read;
        ASSERT_EQ(fn_eReadChanges(raw(c.payload), c.payload.size(), read), MESSAGE_OK) << c.what;
        std::vector<uint8_t> codes;
        for (const ProgramChange& change : read)
            codes.push_back(change.nCode);
        EXPECT_EQ(codes, c.codes) << c.what;
        if (!read.empty()) {
            EXPECT_EQ(fn_sProgramName(read.back().cRecord).size(), c.nameLength) << c.what;
        }
    }
    std::vector<ProgramChange> read;
    // Three bytes can't hold the 4-byte count, so the whole message is refused.
    EXPECT_EQ(fn_eReadChanges(raw("abc"), 3, read), MESSAGE_BAD);

    // A flood of changes is taken up to the bound only.
    std::string flood = pt::u32be(PROG_CHANGES_MAX + 5);
    for (size_t i = 0; i < PROG_CHANGES_MAX + 5; ++i)
        flood += rawChange(CHANGE_ADDED, "p", static_cast<uint8_t>(i), PROGRAM_KIND_VOD);
    ASSERT_EQ(fn_eReadChanges(raw(flood), flood.size(), read), MESSAGE_OK);
    EXPECT_EQ(read.size(), PROG_CHANGES_MAX);
}

TEST(ClientMessages, NamesComeOutAsCleanText) {
    const std::string payload = pt::u32be(1) + rawChange(1, std::string("a\0b\xff\x01", 5), 1, 1);
    std::vector<ProgramChange> read;
    ASSERT_EQ(fn_eReadChanges(raw(payload), payload.size(), read), MESSAGE_OK);
    ASSERT_EQ(read.size(), 1u);
    // Traced: NUL and 0x01 become spaces and 0xff becomes a question mark, so "a\0b\xff\x01" reads
    // as "a b? ".
    EXPECT_EQ(fn_sProgramName(read[0].cRecord), "a b? ");
}

TEST(ClientMessages, ReadsReportsAsFarAsTheyArrived) {
    CByteBuffer payload;
    ASSERT_TRUE(fn_bAppendReport(payload, "<vod_play>\n</vod_play>\n"));
    const std::string whole = bytesOf(payload);
    // A report is a 4-byte length and then text; a length beyond the payload gives the text that
    // arrived, and fewer than 4 bytes is refused.
    const struct {
        const char* what;
        std::string payload;
        MessageRead result;
        std::string text;
    } cases[] = {
        {"as the client writes it", whole, MESSAGE_OK, "<vod_play>\n</vod_play>\n"},
        {"empty report", pt::u32be(0), MESSAGE_OK, ""},
        {"length beyond the payload", pt::u32be(100) + "abc", MESSAGE_OK, "abc"},
        {"no length", "ab", MESSAGE_BAD, ""},
    };
    for (const auto& c : cases) {
        std::string_view text;
        EXPECT_EQ(fn_eReadReport(raw(c.payload), c.payload.size(), text), c.result) << c.what;
        if (c.result == MESSAGE_OK) {
            EXPECT_EQ(text, c.text) << c.what;
        }
    }
}

TEST(ClientMessages, SplitsTorrentRepliesIntoIdAndFile) {
    // The first 20 bytes are the id, and all the rest is the torrent file.
    const std::string payload = std::string(20, '\x5a') + "d8:announce0:e";
    ProgramId id{};
    std::string_view torrent;
    ASSERT_EQ(fn_eReadTorrentReply(raw(payload), payload.size(), id, torrent), MESSAGE_OK);
    ProgramId expected;
    expected.fill(0x5a);
    EXPECT_EQ(id, expected);
    EXPECT_EQ(torrent, "d8:announce0:e");
    // 19 bytes can't hold the 20-byte id.
    EXPECT_EQ(fn_eReadTorrentReply(raw(payload), 19, id, torrent), MESSAGE_BAD);
}
