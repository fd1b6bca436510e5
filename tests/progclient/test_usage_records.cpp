/*
 * Checks, byte for byte, the text records the usage code writes. Each fn_s…Record function takes a
 * UsageTime and returns one record: an opening tag line, a time line, optional field lines and a
 * closing tag line. The periodic fn_b…Record functions write into an output string and return a
 * success flag. When a record would outgrow its buffer they are expected to return false and leave
 * the string empty. The shared constants give one fixed time, one 20-byte hash and its expected
 * hex text, so every expected string is built from the same parts.
 */
#include "UsageRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// One fixed moment for every record, so its time line can be written once as TIME below.
const UsageTime T{2024, 3, 7, 9, 5, 1};
// 00 01 02 ... 13, and its digits.
struct Hash {
    // Filled in the constructor so the same 20 bytes go to every function that takes a hash.
    uint8_t bytes[20];
    Hash() {
        for (int i = 0; i < 20; ++i)
            bytes[i] = static_cast<uint8_t>(i * 0x11 + 0x0a);
    }
};
const Hash H;
// The text the records are expected to write for H; the hash line and the periodic prog lines
// below are built from it.
const char* const HEX = "0a1b2c3d4e5f708192a3b4c5d6e7f8091a2b3c4d";
const std::string TIME = "<time>2024.03.07.09.05.01</time>\n";

// The name is streamed into a failed EXPECT_EQ, so the report says which record kind differs.
struct Case {
    const char* name;
    std::string produced;
    std::string expected;
};
} // namespace

// Builds every single-shot record kind from the same time and hash, and compares whole strings so
// a stray space or newline fails.
TEST(UsageRecords, EachRecordKindIsWrittenByteForByte) {
    const std::string hash = std::string("<hash>") + HEX + "</hash>\n";
    const std::vector<Case> cases = {
        {"client_start", fn_sClientStartRecord(T),
         "<client_start>\n" + TIME + "<version>1.33.17.211</version>\n</client_start>\n"},
        {"vod_want_to_play", fn_sVodWantToPlayRecord(T, H.bytes, 2, 75),
         "<vod_want_to_play>\n" + TIME + hash +
             "<id>2</id>\n<position>75</position>\n</vod_want_to_play>\n"},
        {"vod_play", fn_sVodPlayRecord(T), "<vod_play>\n" + TIME + "</vod_play>\n"},
        {"vod_buffer", fn_sVodBufferRecord(T), "<vod_buffer>\n" + TIME + "</vod_buffer>\n"},
        {"vod_seek", fn_sVodSeekRecord(T, 1234567, 5400000),
         "<vod_seek>\n" + TIME + "<position>1234/5400</position>\n</vod_seek>\n"},
        {"vod_pause", fn_sVodPauseRecord(T, 65900, 600000),
         "<vod_pause>\n" + TIME + "<position>65/600</position>\n</vod_pause>\n"},
        {"vod_stop", fn_sVodStopRecord(T), "<vod_stop>\n" + TIME + "</vod_stop>\n"},
        {"live_want_to_play", fn_sLiveWantToPlayRecord(T, H.bytes),
         "<live_want_to_play>\n" + TIME + hash + "</live_want_to_play>\n"},
        {"live_play", fn_sLivePlayRecord(T), "<live_play>\n" + TIME + "</live_play>\n"},
        {"live_stop", fn_sLiveStopRecord(T), "<live_stop>\n" + TIME + "</live_stop>\n"},
        {"vod_start_download", fn_sVodStartDownloadRecord(T, H.bytes, 37),
         "<vod_start_download>\n" + TIME + hash +
             "<progress>37</progress>\n</vod_start_download>\n"},
        {"vod_stop_download", fn_sVodStopDownloadRecord(T, H.bytes, 100),
         "<vod_stop_download>\n" + TIME + hash +
             "<progress>100</progress>\n</vod_stop_download>\n"},
        {"vod_finish_download", fn_sVodFinishDownloadRecord(T, H.bytes),
         "<vod_finish_download>\n" + TIME + hash + "</vod_finish_download>\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.produced, c.expected) << c.name;
}

// A year below 1000 and a one-digit second show the zero padding: 987 becomes 0987 and 9 becomes
// 09.
TEST(UsageRecords, TimeFieldsArePaddedToTheirWidths) {
    EXPECT_EQ(fn_sVodPlayRecord(UsageTime{987, 12, 31, 23, 59, 9}),
              "<vod_play>\n<time>0987.12.31.23.59.09</time>\n</vod_play>\n");
}

// Positions go in as milliseconds and come out as whole seconds over the total, so 65900/600000 is
// written as 65/600.
TEST(UsageRecords, PositionsAreWholeSecondsCutNotRounded) {
    // 1 minute 5.9 seconds of a 10-minute film.
    EXPECT_NE(fn_sVodPauseRecord(T, 65900, 600000).find("<position>65/600</position>\n"),
              std::string::npos);
    // 999/1999 ms gives 0/1; rounding would have given 1/2, so this pins truncation.
    EXPECT_NE(fn_sVodSeekRecord(T, 999, 1999).find("<position>0/1</position>\n"),
              std::string::npos);
}

// Each task becomes one prog line, in the order of the vector: neighbour lines hold hash:peers,
// traffic lines hold hash:uploaded:downloaded.
TEST(UsageRecords, PeriodicRecordsListEveryTaskInOrder) {
    UsageNeighbourCount first;
    first.nPeers = 7;
    UsageNeighbourCount second;
    std::copy(std::begin(H.bytes), std::end(H.bytes), second.aHash);
    second.nPeers = 12;
    std::string text;
    ASSERT_TRUE(fn_bVodNeighbourCountRecord(T, {first, second}, text));
    EXPECT_EQ(text, "<vod_neighbour_count>\n" + TIME + "<prog>" + std::string(40, '0') +
                        ":7</prog>\n<prog>" + HEX + ":12</prog>\n</vod_neighbour_count>\n");

    UsageTraffic traffic;
    std::copy(std::begin(H.bytes), std::end(H.bytes), traffic.aHash);
    // 5000000000 is above 2^32 (4294967296), so a 32-bit field would write a different number.
    traffic.nUploaded = 5000000000ULL; // beyond 32 bits: written whole
    traffic.nDownloaded = 0;
    ASSERT_TRUE(fn_bVodUpdownCountRecord(T, {traffic}, text));
    EXPECT_EQ(text, "<vod_updown_count>\n" + TIME + "<prog>" + HEX +
                        ":5000000000:0</prog>\n</vod_updown_count>\n");
}

// An empty task list is not a failure: the record still carries its head and tail.
TEST(UsageRecords, WithNoRunningTaskOnlyHeadAndTailAreWritten) {
    std::string text;
    ASSERT_TRUE(fn_bVodNeighbourCountRecord(T, {}, text));
    EXPECT_EQ(text, "<vod_neighbour_count>\n" + TIME + "</vod_neighbour_count>\n");
    ASSERT_TRUE(fn_bVodUpdownCountRecord(T, {}, text));
    EXPECT_EQ(text, "<vod_updown_count>\n" + TIME + "</vod_updown_count>\n");
}

// Run on a record that just fits and on one that is a single line too long, with sizes derived
// from real output rather than hard-coded.
TEST(UsageRecords, APeriodicRecordOutgrowingItsBufferIsAbandoned) {
    // Measure the head and one task line, then find how many lines still start
    // within the limit: that many tasks make a record, one more abandons it.
    std::string empty;
    std::string one;
    UsageNeighbourCount task;
    task.nPeers = 3;
    ASSERT_TRUE(fn_bVodNeighbourCountRecord(T, {}, empty));
    ASSERT_TRUE(fn_bVodNeighbourCountRecord(T, {task}, one));
    const size_t tail = std::string("</vod_neighbour_count>\n").size();
    // The head is the opening tag and time line, found by taking the tail's length off the empty
    // record.
    const size_t head = empty.size() - tail;
    // One task line's length, as the growth from zero tasks to one.
    const size_t line = one.size() - empty.size();
    size_t fitting = 0;
    // Counts the lines whose start offset head + k·line is still within USAGE_PERIODIC_ABANDON;
    // each of those is expected to be written in full.
    while (head + fitting * line <= USAGE_PERIODIC_ABANDON)
        ++fitting;

    // Seeded with text so the check after the failing call shows the output was cleared, not
    // merely left alone.
    std::string text = "untouched";
    std::vector<UsageNeighbourCount> tasks(fitting, task);
    ASSERT_TRUE(fn_bVodNeighbourCountRecord(T, tasks, text));
    EXPECT_EQ(text.size(), head + fitting * line + tail);
    // The longest accepted record must still fit USAGE_PERIODIC_BUFFER.
    EXPECT_LE(text.size(), USAGE_PERIODIC_BUFFER);

    tasks.push_back(task);
    EXPECT_FALSE(fn_bVodNeighbourCountRecord(T, tasks, text));
    // A refused record leaves the string empty, so a caller can't send a partial one.
    EXPECT_TRUE(text.empty());

    // Each traffic line holds 40 hex digits plus tags, so BUFFER/40 lines are sure to overflow the
    // buffer.
    std::vector<UsageTraffic> traffic(USAGE_PERIODIC_BUFFER / 40);
    EXPECT_FALSE(fn_bVodUpdownCountRecord(T, traffic, text));
    EXPECT_TRUE(text.empty());
}

// Only checks ranges against the real clock; a second of 60 is allowed for a leap second.
TEST(UsageRecords, LocalTimeIsAPlausibleCalendarMoment) {
    UsageTime now = fn_tLocalUsageTime();
    EXPECT_GE(now.nYear, 2024u);
    EXPECT_GE(now.nMonth, 1u);
    EXPECT_LE(now.nMonth, 12u);
    EXPECT_GE(now.nDay, 1u);
    EXPECT_LE(now.nDay, 31u);
    EXPECT_LE(now.nHour, 23u);
    EXPECT_LE(now.nMinute, 59u);
    EXPECT_LE(now.nSecond, 60u);
}
