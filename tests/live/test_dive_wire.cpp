// The distribution connections' framing, message payloads and buffer maps.
#include "BufferMap.h"
#include "CByteBuffer.h"
#include "DiveWire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> bytesOf(const CByteBuffer& buffer) {
    return std::vector<uint8_t>(buffer.fn_pData(), buffer.fn_pData() + buffer.fn_nLength());
}

// Most significant byte first, the order the frame lengths and numbers use.
std::vector<uint8_t> u32be(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<uint8_t> textBytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Scans all BITS positions from nFirst and returns the held numbers in ascending order, so results
// compare directly with expected lists.
std::vector<uint32_t> heldNumbers(const BufferMap& map) {
    std::vector<uint32_t> held;
    for (uint32_t i = 0; i < BufferMap::BITS; ++i) {
        if (map.fn_bHas(map.nFirst + i))
            held.push_back(map.nFirst + i);
    }
    return held;
}
} // namespace

// A frame head is a 4-byte big-endian length that counts the type byte plus the payload, then the
// type byte, so nTotal is the payload length plus 5. The handshake's length 5 covers type 8 and
// "DIVE", 9 bytes in all.
TEST(DiveFrame, CutsFramesByTheirLengthField) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        DiveFrameStatus status;
        uint8_t type;
        size_t payload;
    };
    // Lengths above 1 MiB are refused from the length field alone, while exactly 1 MiB waits for
    // its bytes. Zero is refused because it leaves no room for the type byte.
    const std::vector<Case> cases = {
        {"three bytes", {0, 0, 0}, DIVE_FRAME_INCOMPLETE, 0, 0},
        {"length only", u32be(5), DIVE_FRAME_INCOMPLETE, 0, 0},
        {"handshake", concat({u32be(5), {8}, textBytes("DIVE")}), DIVE_FRAME_COMPLETE, 8, 4},
        {"handshake one short", concat({u32be(5), {8}, textBytes("DIV")}), DIVE_FRAME_INCOMPLETE, 0,
         0},
        {"empty payload", concat({u32be(1), {10}}), DIVE_FRAME_COMPLETE, 10, 0},
        {"length zero", concat({u32be(0), {10}}), DIVE_FRAME_INVALID, 0, 0},
        {"just over 1 MiB", u32be(1024 * 1024 + 1), DIVE_FRAME_INVALID, 0, 0},
        {"largest length", u32be(0xFFFFFFFFu), DIVE_FRAME_INVALID, 0, 0},
        {"1 MiB waits for its bytes", u32be(1024 * 1024), DIVE_FRAME_INCOMPLETE, 0, 0},
    };
    for (const Case& c : cases) {
        const DiveFrame frame = fn_cReadDiveFrame(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(frame.eStatus, c.status) << c.name;
        if (c.status == DIVE_FRAME_COMPLETE) {
            EXPECT_EQ(frame.nType, c.type) << c.name;
            EXPECT_EQ(frame.nPayloadLength, c.payload) << c.name;
            EXPECT_EQ(frame.nTotal, c.payload + 5) << c.name;
        }
    }
}

TEST(DiveFrame, WritesLengthTypeAndPayload) {
    CByteBuffer out;
    ASSERT_TRUE(
        fn_bAppendDiveFrame(out, DIVE_HANDSHAKE, reinterpret_cast<const uint8_t*>("DIVE"), 4));
    // The written handshake is the same 9 bytes the reader accepts.
    EXPECT_EQ(bytesOf(out), concat({u32be(5), {8}, textBytes("DIVE")}));
    EXPECT_EQ(out.fn_nLength(), DIVE_HANDSHAKE_SIZE);
}

TEST(DiveMessages, HelloRoundTripsAndShortOnesAreRefused) {
    DiveHello hello;
    // Distinct values in each field, so a field read from the wrong place shows up.
    hello.aChannelId.fill(0xAB);
    hello.aThirdId[0] = 7;
    hello.nBytesReceived = 1;
    hello.nBytesSent = 2;
    hello.nMillisSinceStart = 0x01020304;
    CByteBuffer out;
    ASSERT_TRUE(fn_bWriteHello(out, hello));
    ASSERT_EQ(out.fn_nLength(), DIVE_HELLO_SIZE);
    DiveHello read;
    ASSERT_TRUE(fn_bReadHello(out.fn_pData(), out.fn_nLength(), read));
    EXPECT_EQ(read.aChannelId, hello.aChannelId);
    EXPECT_EQ(read.aThirdId, hello.aThirdId);
    EXPECT_EQ(read.nMillisSinceStart, hello.nMillisSinceStart);
    // One byte short of DIVE_HELLO_SIZE is refused outright rather than read in part.
    EXPECT_FALSE(fn_bReadHello(out.fn_pData(), out.fn_nLength() - 1, read));
}

TEST(DiveMessages, DataKeepsAtMostTheLengthFieldAndTheBytesPresent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        bool read;
        uint32_t bytes;
    };
    // A data payload is a 4-byte number, a 4-byte length, then bytes. Fewer than 8 bytes is
    // refused. Otherwise nBytes is the smaller of the length field and the bytes present: 2 of 3
    // when the field says 2, and 3 when it says 1000.
    const std::vector<Case> cases = {
        {"three bytes are ignored", {1, 2, 3}, false, 0},
        {"no length field", {0, 0, 0, 9, 0, 0}, false, 0},
        {"exact", concat({u32be(9), u32be(3), textBytes("abc")}), true, 3},
        {"length field short of the bytes", concat({u32be(9), u32be(2), textBytes("abc")}), true,
         2},
        {"length field beyond the bytes", concat({u32be(9), u32be(1000), textBytes("abc")}), true,
         3},
        {"empty packet", concat({u32be(9), u32be(0)}), true, 0},
    };
    for (const Case& c : cases) {
        DiveData data;
        EXPECT_EQ(fn_bReadData(c.payload.data(), c.payload.size(), data), c.read) << c.name;
        if (!c.read)
            continue;
        EXPECT_EQ(data.nSeq, 9u) << c.name;
        EXPECT_EQ(data.nBytes, c.bytes) << c.name;
        // Whatever the length field says, the packet bytes never reach past the payload.
        EXPECT_LE(data.pBytes + data.nBytes, c.payload.data() + c.payload.size()) << c.name;
    }
}

TEST(DiveMessages, RequestListsAreWholeNumbersAndBounded) {
    std::vector<uint32_t> seqs;
    const std::vector<uint8_t> two = concat({u32be(640), u32be(642)});
    ASSERT_TRUE(fn_bReadRequest(two.data(), two.size(), seqs));
    EXPECT_EQ(seqs, (std::vector<uint32_t>{640, 642}));
    // At least one whole number is needed, and a length that is not a multiple of 4 is refused.
    EXPECT_FALSE(fn_bReadRequest(two.data(), 3, seqs)) << "shorter than one number";
    EXPECT_FALSE(fn_bReadRequest(two.data(), 6, seqs)) << "not a multiple of 4";
    // A request for more than DIVE_REQUEST_SERVED_MAX numbers is not refused but cut to that many.
    std::vector<uint8_t> flood(4 * (DIVE_REQUEST_SERVED_MAX + 100), 0);
    ASSERT_TRUE(fn_bReadRequest(flood.data(), flood.size(), seqs));
    EXPECT_EQ(seqs.size(), DIVE_REQUEST_SERVED_MAX);
    CByteBuffer out;
    ASSERT_TRUE(fn_bWriteRequest(out, {640, 642}));
    EXPECT_EQ(bytesOf(out), two);
}

TEST(DiveMessages, RedirectAndHeaderStayWithinThePayload) {
    CByteBuffer out;
    ASSERT_TRUE(fn_bWriteRedirect(out, "127.0.0.1", 6881));
    // A redirect is 66 bytes; 65 is refused, and an address with no terminator is cut at 64
    // characters.
    ASSERT_EQ(out.fn_nLength(), 66u);
    DiveRedirect redirect;
    ASSERT_TRUE(fn_bReadRedirect(out.fn_pData(), out.fn_nLength(), redirect));
    EXPECT_EQ(redirect.sAddress, "127.0.0.1");
    EXPECT_EQ(redirect.usPort, 6881);
    EXPECT_FALSE(fn_bReadRedirect(out.fn_pData(), 65, redirect));
    std::vector<uint8_t> unterminated(66, 'x');
    ASSERT_TRUE(fn_bReadRedirect(unterminated.data(), unterminated.size(), redirect));
    EXPECT_EQ(redirect.sAddress.size(), 64u);

    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    const std::vector<uint8_t> header = concat({u32be(3), textBytes("hdr")});
    ASSERT_TRUE(fn_bReadHeader(header.data(), header.size(), bytes, length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), "hdr");
    // A header whose length field claims 4 bytes when only 3 follow is refused.
    const std::vector<uint8_t> lying = concat({u32be(4), textBytes("hdr")});
    EXPECT_FALSE(fn_bReadHeader(lying.data(), lying.size(), bytes, length));
}

TEST(DiveMessages, PeerListsReadOnlyTheEntriesPresent) {
    std::vector<PeerRecord> peers(3);
    for (size_t i = 0; i < peers.size(); ++i) {
        std::snprintf(peers[i].szAddress, sizeof(peers[i].szAddress), "10.0.0.%zu", i + 1);
        peers[i].usPort = static_cast<uint16_t>(7000 + i);
        peers[i].aValues[1] = static_cast<uint32_t>(i);
        // 2^40 does not fit in 32 bits, so reading it back checks that all 64 bits are carried.
        peers[i].nValue64 = 1ull << 40;
    }
    // Only the middle record is flagged, so the flag is checked per entry.
    peers[1].bOpenedHere = 1;
    CByteBuffer out;
    ASSERT_TRUE(fn_bWritePeerList(out, peers));
    std::vector<PeerRecord> read;
    ASSERT_TRUE(fn_bReadPeerList(out.fn_pData(), out.fn_nLength(), read));
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_TRUE(read[i].fn_bSameAddress(peers[i])) << i;
        EXPECT_EQ(read[i].bOpenedHere, peers[i].bOpenedHere) << i;
        EXPECT_EQ(read[i].aValues[1], peers[i].aValues[1]) << i;
        EXPECT_EQ(read[i].nValue64, peers[i].nValue64) << i;
    }
    // A count larger than the entries that follow reads the whole entries only.
    ASSERT_TRUE(fn_bReadPeerList(out.fn_pData(), out.fn_nLength() - 1, read));
    EXPECT_EQ(read.size(), 2u);
    // Two 0xFF bytes as the count with no entries after them are accepted and read as an empty
    // list.
    const std::vector<uint8_t> boast = {0xFF, 0xFF};
    ASSERT_TRUE(fn_bReadPeerList(boast.data(), boast.size(), read));
    EXPECT_TRUE(read.empty());
}

TEST(DiveBufferMap, ReceivedTextsMapToTheirNumbers) {
    struct Case {
        const char* name;
        uint32_t first;
        std::string text;
        std::vector<uint32_t> held;
    };
    // The last character of a text stands for nFirst, and each step towards the front adds one.
    std::string lastOnly(512, '0');
    lastOnly.back() = '1';
    std::string topOnly(512, '0');
    topOnly.front() = '1';
    // Longer than 512: the 512 characters from position length - 513 are read.
    std::string longer(600, '0');
    // Characters 87 … 598 are read, so 87 maps to 640 + 511 and 598 maps to 640. The '1' at 599
    // falls outside and is ignored, giving {640, 1151}.
    longer[600 - 513] = '1';
    longer[600 - 2] = '1';
    longer[600 - 1] = '1';
    const std::vector<Case> cases = {
        {"last character only", 640, lastOnly, {640}},
        {"three characters", 640, "101", {640, 642}},
        {"first character of 512", 640, topOnly, {640 + 511}},
        {"longer text", 640, longer, {640, 640 + 511}},
        {"not a digit counts as 0", 640, "x1y", {641}},
        {"empty text", 640, "", {}},
    };
    for (const Case& c : cases) {
        const BufferMap map = fn_cBufferMapFromText(c.first, c.text);
        EXPECT_EQ(map.nFirst, c.first) << c.name;
        EXPECT_EQ(heldNumbers(map), c.held) << c.name;
    }
}

TEST(DiveBufferMap, WireTextRoundTripsThroughTheMessage) {
    BufferMap map;
    map.nFirst = 640;
    map.bBuilt = true;
    // Block 0 covers 640 … 703, so 640 is its bit 0 and 703 its bit 63. 704 is bit 0 of block 1,
    // and 1151 = 640 + 7 * 64 + 63 is bit 63 of block 7.
    for (uint32_t seq : {640u, 703u, 704u, 1151u})
        map.fn_vSet(seq);
    const std::string text = fn_sBufferMapText(map);
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.back(), '1');
    EXPECT_EQ(text.front(), '1');
    EXPECT_EQ(map.aBlocks[0], 1ull | 1ull << 63);
    EXPECT_EQ(map.aBlocks[1], 1ull);
    EXPECT_EQ(map.aBlocks[7], 1ull << 63);
    CByteBuffer out;
    ASSERT_TRUE(fn_bWriteBufferMap(out, map));
    BufferMap read;
    ASSERT_TRUE(fn_bReadBufferMap(out.fn_pData(), out.fn_nLength(), read));
    EXPECT_EQ(read, map);
    // Dropping one byte leaves the text length pointing past the payload, which is refused.
    EXPECT_FALSE(fn_bReadBufferMap(out.fn_pData(), out.fn_nLength() - 1, read))
        << "a text length beyond the payload";

    CByteBuffer unbuilt;
    // A map never built writes first number 0 and text length 0, 8 bytes with no text.
    ASSERT_TRUE(fn_bWriteBufferMap(unbuilt, BufferMap()));
    EXPECT_EQ(bytesOf(unbuilt), concat({u32be(0), u32be(0)}));
}

TEST(DiveBufferMap, SourceMapsStartOnABlock) {
    struct Case {
        const char* name;
        uint32_t windowFirst;
        uint32_t mapFirst;
    };
    // The map starts at the first multiple of 64 at or after the window's first number: 641 and
    // 703 both give 704, and 640 stays 640.
    const std::vector<Case> cases = {
        {"aligned", 640, 640},
        {"one past a block", 641, 704},
        {"just below a block", 703, 704},
    };
    for (const Case& c : cases) {
        // A full window: every packet first ... first + 511 present.
        const BufferMap map = fn_cSourceBufferMap(c.windowFirst, std::string(512, '1'));
        EXPECT_EQ(map.nFirst, c.mapFirst) << c.name;
        const std::vector<uint32_t> held = heldNumbers(map);
        ASSERT_FALSE(held.empty()) << c.name;
        EXPECT_EQ(held.front(), c.mapFirst) << c.name;
        EXPECT_EQ(held.back(), c.windowFirst + 511) << c.name;
        // 641 gives 1152 - 704 = 449 held numbers, from 704 up to 1152.
        EXPECT_EQ(held.size(), c.windowFirst + 512 - c.mapFirst) << c.name;
    }
}

TEST(DiveBufferMap, ViewerMapsJoinBothWindowsPacketForPacket) {
    // Packet window 640 ... 1023 held (384 packets), request window at 1024 holding
    // 1024 and 1090.
    std::string window(512, '0');
    // Index 511 - (seq - 640) puts 640 at the last character and 1023 at position 128.
    for (uint32_t seq = 640; seq < 1024; ++seq)
        window[511 - (seq - 640)] = '1';
    std::string request(128, '0');
    // The request text counts from 1024 at its last character, so index 127 is 1024 and index 61
    // is 1090.
    request[127 - 0] = '1';
    request[127 - 66] = '1';
    const BufferMap map = fn_cViewerBufferMap(640, window, 1024, request);
    EXPECT_EQ(map.nFirst, 640u);
    const std::vector<uint32_t> held = heldNumbers(map);
    // The 384 window packets and the 2 request packets all appear in one map starting at 640, and
    // 1025, absent from both texts, is not held.
    ASSERT_EQ(held.size(), 384u + 2u);
    EXPECT_EQ(held[383], 1023u);
    EXPECT_EQ(held[384], 1024u);
    EXPECT_EQ(held[385], 1090u);
    EXPECT_FALSE(map.fn_bHas(1025));
}
