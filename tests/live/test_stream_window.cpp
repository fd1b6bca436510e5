// The channel window, its packets, the source view and the memory stream.
#include "FramedMediaPacket.h"
#include "LiveTestSupport.h"
#include "MemoryStream.h"
#include "StreamPacketBufferWrapper.h"
#include "StreamPacketRing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lt::packet;
using lt::payloadOf;

namespace {
// Builds a byte vector from each char of the text; zero bytes survive only if the std::string
// already holds them.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}
} // namespace

// Assigning a shorter packet keeps the same data array ("abcdef", then "xy"), while a ten-byte
// payload must still come through whole; kind and sequence are copied along with the bytes.
TEST(StreamPacket, CopiesRegrowOnlyForLongerPayloads) {
    StreamPacket target = packet(STREAM_PACKET_DATA, 1, "abcdef");
    const uint8_t* array = target.GetData();
    target = packet(STREAM_PACKET_HEADER, 7, "xy");
    EXPECT_EQ(target.GetData(), array) << "a shorter payload reuses the array";
    EXPECT_EQ(payloadOf(target), "xy");
    EXPECT_EQ(target.GetKind(), STREAM_PACKET_HEADER);
    EXPECT_EQ(target.GetSeq(), 7u);
    target = packet(STREAM_PACKET_DATA, 8, "0123456789");
    EXPECT_EQ(payloadOf(target), "0123456789");
    // Self-assignment through a const reference must leave the ten-byte payload intact.
    const StreamPacket& same = target;
    target = same;
    EXPECT_EQ(payloadOf(target), "0123456789");
}

// SetLength clamps to the array behind the packet: a default packet has no array, so 100 becomes
// 0, and a three-byte packet asked for 4096 stays at 3.
TEST(StreamPacket, LengthNeverReachesPastTheArray) {
    StreamPacket fresh;
    EXPECT_EQ(fresh.GetKind(), STREAM_PACKET_FILLER);
    EXPECT_EQ(fresh.GetData(), nullptr);
    fresh.SetLength(100);
    EXPECT_EQ(fresh.GetLength(), 0u);
    StreamPacket small = packet(STREAM_PACKET_DATA, 0, "abc");
    small.SetLength(4096);
    EXPECT_EQ(small.GetLength(), 3u);
}

// The first accepted packet, even at a high number such as 1000, becomes both first and last of
// the window.
TEST(StreamPacketRing, FirstInsertionSetsFirstAndHead) {
    StreamPacketRing window;
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 1000, "p"), true));
    EXPECT_EQ(window.GetFirst(), 1000u);
    EXPECT_EQ(window.GetLast(), 1000u);
}

// The window holds 512 slots, so after numbers 0 to 599 only 599 - 511 = 88 through 599 remain; 87
// has been overwritten and ReadExact refuses it.
TEST(StreamPacketRing, SixHundredInsertionsKeepTheLast512) {
    StreamPacketRing window;
    for (uint32_t seq = 0; seq < 600; ++seq)
        ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, seq, std::to_string(seq)), true));
    EXPECT_EQ(window.GetFirst(), 88u);
    EXPECT_EQ(window.GetLast(), 599u);
    StreamPacket out;
    EXPECT_FALSE(window.ReadExact(87, out));
    ASSERT_TRUE(window.ReadExact(88, out));
    EXPECT_EQ(payloadOf(out), "88");
    EXPECT_EQ(window.GetFillPercent(), 99u);
}

// A default packet is a filler with no data and Insert refuses it; on an empty window neither read
// finds anything and every bitmap character is '0'.
TEST(StreamPacketRing, EmptyPacketsAndReadsOutsideAreRefused) {
    StreamPacketRing window;
    StreamPacket empty;
    EXPECT_FALSE(window.Insert(empty, true));
    StreamPacket out;
    uint32_t position = 0;
    EXPECT_FALSE(window.ReadFrom(position, out));
    EXPECT_FALSE(window.ReadExact(0, out));
    EXPECT_EQ(window.GetBitmapText(), std::string(512, '0'));
}

// Insert with false as its second argument is bounded: 512 more packets after seq 0 fit, the next
// is refused, and last stays at 512.
TEST(StreamPacketRing, InsertionsBeyondTheAnchorAreRefusedAfter512) {
    StreamPacketRing window;
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 0, "a"), true));
    // The anchor is 1: inserting goes on until head reaches 1 + 512.
    for (uint32_t seq = 1; seq <= 512; ++seq)
        ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, seq, "a"), false)) << seq;
    EXPECT_FALSE(window.Insert(packet(STREAM_PACKET_DATA, 513, "a"), false));
    EXPECT_EQ(window.GetLast(), 512u);
}

// One window mode and what the window must look like after packets 10 and 14 are inserted: the
// head, the positions found and the positions ReadFrom must miss.
struct ModeCase {
    RingMode eMode;
    uint32_t nHeadAfter;
    // Positions ReadFrom finds, and the payload found there.
    std::vector<std::pair<uint32_t, std::string>> vFound;
    std::vector<uint32_t> vMissing;
};

class RingModes : public ::testing::TestWithParam<ModeCase> {};

// Inserts 10, then 14 after a gap of three numbers; each found position must come back unchanged,
// so ReadFrom did not move it to reach the packet.
TEST_P(RingModes, SecondPacketAfterAJump) {
    const ModeCase& c = GetParam();
    StreamPacketRing window;
    window.SetMode(c.eMode);
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 10, "ten"), true));
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 14, "fourteen"), true));
    EXPECT_EQ(window.GetHead(), c.nHeadAfter);
    for (const auto& [seq, payload] : c.vFound) {
        uint32_t position = seq;
        StreamPacket out;
        ASSERT_TRUE(window.ReadFrom(position, out)) << seq;
        EXPECT_EQ(payloadOf(out), payload) << seq;
        EXPECT_EQ(position, seq);
    }
    for (uint32_t seq : c.vMissing) {
        uint32_t position = seq;
        StreamPacket out;
        EXPECT_FALSE(window.ReadFrom(position, out)) << seq;
    }
}

// Gap filling copies packet 14 into the empty slots 11 to 13 and puts the head at 15, where
// nothing is readable yet; append leaves 11 to 13 empty and expects the head at 12.
INSTANTIATE_TEST_SUITE_P(
    Window, RingModes,
    ::testing::Values(
        ModeCase{
            RING_GAP_FILLING,
            15,
            {{10, "ten"}, {11, "fourteen"}, {12, "fourteen"}, {13, "fourteen"}, {14, "fourteen"}},
            {15}},
        ModeCase{RING_APPEND, 12, {{10, "ten"}, {14, "fourteen"}}, {11, 12, 13}}));

// In gap-filling mode a number below the head (5 after 20) still returns true, but the head stays
// at 21 and slot 20 still reads "new".
TEST(StreamPacketRing, GapFillingDropsOlderNumbersButAccepts) {
    StreamPacketRing window;
    window.SetMode(RING_GAP_FILLING);
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 20, "new"), true));
    EXPECT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 5, "old"), true));
    EXPECT_EQ(window.GetHead(), 21u);
    StreamPacket out;
    ASSERT_TRUE(window.ReadExact(20, out));
    EXPECT_EQ(payloadOf(out), "new");
}

// A jump from 3 to 4000000000 is larger than the window, so only the last 512 numbers are kept:
// first becomes 4000000000 - 511 = 3999999489, every slot holds a copy of "b", and the bitmap is
// 512 '1's.
TEST(StreamPacketRing, GapFillingAcrossAHugeJumpKeepsTheLastWindow) {
    StreamPacketRing window;
    window.SetMode(RING_GAP_FILLING);
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 3, "a"), true));
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 4000000000u, "b"), true));
    EXPECT_EQ(window.GetLast(), 4000000000u);
    EXPECT_EQ(window.GetFirst(), 4000000000u - 511);
    StreamPacket out;
    ASSERT_TRUE(window.ReadExact(4000000000u - 511, out));
    EXPECT_EQ(payloadOf(out), "b");
    EXPECT_EQ(window.GetBitmapText(), std::string(512, '1'));
}

// After 520 packets the window starts at 519 - 511 = 8; ReadFrom given position 2 raises it to 8
// and returns that packet.
TEST(StreamPacketRing, ReadFromRaisesAPositionBelowFirst) {
    StreamPacketRing window;
    for (uint32_t seq = 0; seq < 520; ++seq)
        ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, seq, std::to_string(seq)), true));
    uint32_t position = 2;
    StreamPacket out;
    ASSERT_TRUE(window.ReadFrom(position, out));
    EXPECT_EQ(position, 8u);
    EXPECT_EQ(payloadOf(out), "8");
}

// The bitmap puts first at its last character and counts backwards: 100 is at index 511, the stub
// 101 at 510 stays '0', and the header 102 at 509 counts as present.
TEST(StreamPacketRing, BitmapTextReadsFromFirstAtTheEnd) {
    StreamPacketRing window;
    window.SetMode(RING_APPEND);
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 100, "d"), true));
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_STUB, 101, "s"), true));
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_HEADER, 102, "h"), true));
    std::string expected(512, '0');
    expected[511] = '1';
    expected[509] = '1';
    EXPECT_EQ(window.GetBitmapText(), expected);
    StreamPacket out;
    EXPECT_FALSE(window.ReadExact(101, out)) << "a stub is not present";
}

// Reset clears first, last and head to zero and returns to append mode even after gap filling; the
// next insertion starts the window afresh at 7.
TEST(StreamPacketRing, ResetEmptiesAndReturnsToAppend) {
    StreamPacketRing window;
    window.SetMode(RING_GAP_FILLING);
    for (uint32_t seq = 50; seq < 60; ++seq)
        ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, seq, "x"), true));
    window.Reset();
    EXPECT_EQ(window.GetMode(), RING_APPEND);
    EXPECT_EQ(window.GetFirst(), 0u);
    EXPECT_EQ(window.GetLast(), 0u);
    EXPECT_EQ(window.GetHead(), 0u);
    uint32_t position = 0;
    StreamPacket out;
    EXPECT_FALSE(window.ReadFrom(position, out));
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 7, "y"), true));
    EXPECT_EQ(window.GetFirst(), 7u);
}

// With numbers 0 to 599 inserted, StepBack moves the head back one to 599 and first back from 88
// to 87, while last stays 599.
TEST(StreamPacketRing, StepBackMovesHeadAndFirst) {
    StreamPacketRing window;
    for (uint32_t seq = 0; seq < 600; ++seq)
        ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, seq, "x"), true));
    ASSERT_TRUE(window.StepBack(packet(STREAM_PACKET_FILLER, 0, "z"), true));
    EXPECT_EQ(window.GetHead(), 599u);
    EXPECT_EQ(window.GetLast(), 599u);
    EXPECT_EQ(window.GetFirst(), 87u);
}

// Multi-byte reads are little-endian: bytes 01 02 give 0x0201 and 03 to 06 give 0x06050403,
// leaving position 6. A four-byte Read with one byte left returns 0, zeroes the output and does
// not move the position.
TEST(MemoryStream, ReadsLittleEndianAndZeroPastTheEnd) {
    std::vector<uint8_t> block = bytesOf("\x01\x02\x03\x04\x05\x06\x07");
    MemoryStream stream(block.data(), block.size(), true);
    EXPECT_EQ(stream.ReadU16(), 0x0201);
    EXPECT_EQ(stream.ReadU32(), 0x06050403u);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(stream.Read(out, 4), 0u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(stream.GetPosition(), 6u);
    EXPECT_EQ(stream.ReadU8(), 7);
    EXPECT_TRUE(stream.AtEnd());
    // Rewind returns to position 0, so skipping 3 lands on the fourth byte, value 4.
    stream.Rewind();
    EXPECT_EQ(stream.Skip(3), 3u);
    EXPECT_EQ(stream.ReadU8(), 4);
}

// ReadLine stops at the line end, drops the carriage return and consumes the newline: "ab" comes
// back with length 2 and the next byte read is 'c'.
TEST(MemoryStream, ReadLineDropsCarriageReturns) {
    std::vector<uint8_t> block = bytesOf("ab\r\ncd");
    MemoryStream stream(block.data(), block.size(), true);
    char line[16];
    EXPECT_EQ(stream.ReadLine(line, sizeof(line)), 2u);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(stream.ReadU8(), 'c');
    // Only "d" remains, with no line end, and the buffer holds two chars; ReadLine returns 0,
    // writes a terminator at tiny[0] and leaves the position at 5.
    char tiny[2] = {'x', 'x'};
    EXPECT_EQ(stream.ReadLine(tiny, sizeof(tiny)), 0u);
    EXPECT_EQ(tiny[0], '\0');
    EXPECT_EQ(stream.GetPosition(), 5u);
}

// The third constructor argument picks the line end: true writes "\r\n", false writes "\n". In the
// 12-byte block the two lines and the 16-bit value take 4 + 4 + 2 = 10 bytes, so a 3-byte Write
// fails and the position stays at 10.
TEST(MemoryStream, WritesLinesAndRefusesWhatDoesNotFit) {
    std::vector<uint8_t> block(12, 0);
    MemoryStream crlf(block.data(), block.size(), true);
    crlf.WriteLine("ab");
    crlf.WriteLineFormat("%d", 42);
    crlf.WriteU16(0x0102);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 10), std::string("ab\r\n42\r\n\x02\x01"));
    EXPECT_FALSE(crlf.Write("abc", 3));
    EXPECT_EQ(crlf.GetPosition(), 10u);
    // A second stream over the same block starts at position 0 and overwrites its first two bytes.
    MemoryStream lf(block.data(), block.size(), false);
    lf.WriteLine("z");
    EXPECT_EQ(std::string(block.begin(), block.begin() + 2), "z\n");
}

namespace {
// An ASF data packet head: error-correction flags, two bytes, length-type flags,
// property flags, then `skip` bytes of the sized fields and the send time.
std::string asfPayload(uint8_t lengthTypes, size_t skip, uint32_t sendTime) {
    // The send time lands at offset 5 + skip of the payload, followed by four bytes of text, so a
    // parser that sizes the skipped fields wrongly reads a different value.
    return std::string{'\x82', '\0', '\0', static_cast<char>(lengthTypes), '\x5d'} +
           std::string(skip, '\0') + lt::u32le(sendTime) + "rest";
}
} // namespace

// One framed input, named for the test listing, with the kind, location and send time that
// fn_cParseFramedMediaPacket must report.
struct FrameCase {
    std::string sName;
    std::string sBytes;
    int32_t nKind;
    uint32_t nLocation;
    uint32_t nSendTime;
};

class FramedParse : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FramedParse, ReadsKindLocationAndSendTime) {
    const FrameCase& c = GetParam();
    FramedMediaPacket parsed = fn_cParseFramedMediaPacket(
        reinterpret_cast<const uint8_t*>(c.sBytes.data()), c.sBytes.size());
    EXPECT_EQ(parsed.nKind, c.nKind);
    EXPECT_EQ(parsed.nLocation, c.nLocation);
    EXPECT_EQ(parsed.nSendTime, c.nSendTime);
}

// The opaque payload lacks the head asfPayload builds and gives send time 0; 'H' and 'E' frames
// map to header and stub with the location from their first four payload bytes; cutting the data
// frame to 14 bytes keeps the location but loses the send time, and a bare "$D" gives zeros.
INSTANTIATE_TEST_SUITE_P(
    Frames, FramedParse,
    ::testing::Values(
        // Sequence type 0, padding type 2 (2 bytes), packet type 1 (1 byte): skip 3.
        FrameCase{"data", lt::dataFrame(77, asfPayload(0x12, 3, 123456)), STREAM_PACKET_DATA, 77,
                  123456},
        // All three types 3: 4 bytes each.
        FrameCase{"wide", lt::dataFrame(5, asfPayload(0x7E, 12, 999)), STREAM_PACKET_DATA, 5, 999},
        FrameCase{"opaque", lt::dataFrame(9, std::string("\x10rest", 5)), STREAM_PACKET_DATA, 9, 0},
        FrameCase{"header", lt::frame('H', lt::u32le(3) + std::string(20, 'h')),
                  STREAM_PACKET_HEADER, 3, 0},
        FrameCase{"end", lt::frame('E', lt::u32le(4) + "zzzz"), STREAM_PACKET_STUB, 4, 0},
        FrameCase{"cut short", lt::dataFrame(6, asfPayload(0x12, 3, 55)).substr(0, 14),
                  STREAM_PACKET_DATA, 6, 0},
        FrameCase{"tiny", std::string("$D", 2), STREAM_PACKET_DATA, 0, 0}),
    [](const auto& info) {
        // Test names may not contain spaces, so "cut short" is listed as cut_short.
        std::string name = info.param.sName;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The payload carries 9000 extra bytes after the head; the send time near its start must still be
// read.
TEST(FramedParse, APayloadBeyondTheParseBufferIsReadAsFarAsItGoes) {
    std::string big = lt::dataFrame(1, asfPayload(0x12, 3, 4242) + std::string(9000, 'p'));
    FramedMediaPacket parsed =
        fn_cParseFramedMediaPacket(reinterpret_cast<const uint8_t*>(big.data()), big.size());
    EXPECT_EQ(parsed.nSendTime, 4242u);
}

// A read-only view shows no effect of SetInfo and reports the window itself: start 100 is the
// first packet and count 60 is 160 - 100, so GetPacket serves 100 to 159 and refuses 160 and 99.
TEST(StreamPacketBufferWrapper, ReadOnlyViewReflectsTheWindowAndRefusesWrites) {
    StreamPacketRing window;
    StreamPacketBufferWrapper view(&window, true, nullptr);
    for (uint32_t seq = 100; seq <= 160; ++seq)
        ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, seq, lt::numbered("p", seq)), true));
    StreamInfo info{};
    view.SetInfo({1, 2, 3, 4, 5, 6});
    view.GetInfo(info);
    EXPECT_EQ(info, (StreamInfo{0, 0, 0, 0, 100, 60}));
    std::string raw = lt::dataFrame(161, "x");
    // PutRaw is refused because the second constructor argument made the view read-only.
    EXPECT_FALSE(view.PutRaw(161, reinterpret_cast<const uint8_t*>(raw.data()), raw.size()));
    std::vector<uint8_t> block(64, 0);
    MemoryStream sink(block.data(), block.size(), true);
    // GetPacket writes the stored payload into the sink at its position, here "p120" in the first
    // four bytes.
    ASSERT_TRUE(view.GetPacket(120, sink));
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "p120");
    EXPECT_FALSE(view.GetPacket(160, sink)) << "the view covers start .. start + count - 1";
    EXPECT_FALSE(view.GetPacket(99, sink));
}

// The writable view takes raw frames only from start + count = 210 to 210 + 127 = 337; 209 and 338
// are refused.
TEST(StreamPacketBufferWrapper, WritableViewTakesRawFramesWithinReach) {
    StreamPacketRing window;
    StreamPacketBufferWrapper view(&window, false, nullptr);
    view.SetInfo({0, 0, 0, 0, 200, 10});
    std::string raw = lt::dataFrame(4321, asfPayload(0x12, 3, 77));
    const auto* bytes = reinterpret_cast<const uint8_t*>(raw.data());
    EXPECT_FALSE(view.PutRaw(209, bytes, raw.size()));
    EXPECT_FALSE(view.PutRaw(338, bytes, raw.size()));
    ASSERT_TRUE(view.PutRaw(210, bytes, raw.size()));
    ASSERT_TRUE(view.PutRaw(337, bytes, raw.size()));
    // PeekSlot reads the slot whatever its kind: the raw frame is the payload, sequence 4321 and
    // send time 77 come from parsing it, and the kind is left as FILLER.
    StreamPacket slot;
    window.PeekSlot(210, slot);
    EXPECT_EQ(payloadOf(slot), raw);
    EXPECT_EQ(slot.GetSeq(), 4321u);
    EXPECT_EQ(slot.GetSendTime(), 77u);
    EXPECT_EQ(slot.GetKind(), STREAM_PACKET_FILLER) << "the kind stays as it was";
}

// A stub inside the covered range makes GetPacket fail, print the position with the window's start
// and end plus two bell characters, and write nothing to the sink.
TEST(StreamPacketBufferWrapper, StubsAreReportedAndNotWritten) {
    StreamPacketRing window;
    StreamPacketBufferWrapper view(&window, true, nullptr);
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 10, "a"), true));
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_STUB, 11, "s"), true));
    ASSERT_TRUE(window.Insert(packet(STREAM_PACKET_DATA, 12, "c"), true));
    std::vector<uint8_t> block(8, 0);
    MemoryStream sink(block.data(), block.size(), true);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(view.GetPacket(11, sink));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Get a STUB nPos: 11, start: 10, end: 12\a\a\n");
    EXPECT_EQ(sink.GetPosition(), 0u);
}

// PutPacket stores even a stub as DATA. After 300 to 399 the head is 400; StepBack64 moves it back
// 400 - 64 = 336, and last moves to the same number.
TEST(StreamPacketBufferWrapper, PutPacketInsertsAsDataAndStepBack64MovesHead) {
    StreamPacketRing window;
    StreamPacketBufferWrapper view(&window, false, nullptr);
    StreamPacket stub = packet(STREAM_PACKET_STUB, 300, "x");
    view.PutPacket(&stub);
    StreamPacket out;
    ASSERT_TRUE(window.ReadExact(300, out));
    EXPECT_EQ(out.GetKind(), STREAM_PACKET_DATA);
    for (uint32_t seq = 301; seq < 400; ++seq) {
        StreamPacket next = packet(STREAM_PACKET_DATA, seq, "y");
        view.PutPacket(&next);
    }
    view.StepBack64();
    EXPECT_EQ(window.GetHead(), 336u);
    EXPECT_EQ(window.GetLast(), 336u);
}
