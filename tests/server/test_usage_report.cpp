// Reports as the program client builds them (the usage record formatters) and as a
// hostile client might send them, read into records with every part bounded.
#include "ServerLimits.h"
#include "UsageRecords.h"
#include "UsageReportParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// TIME_TEXT is TIME written as year.month.day.hour.minute.second with two-digit fields.
const UsageTime TIME{2024, 3, 9, 21, 5, 7};
const char* const TIME_TEXT = "2024.03.09.21.05.07";

// Keeps only the kinds, to check which records survived parsing.
std::vector<std::string> kinds(const std::vector<UsageRecord>& records) {
    std::vector<std::string> out;
    for (const UsageRecord& record : records)
        out.push_back(record.sKind);
    return out;
}
} // namespace

TEST(UsageReport, ReadsEveryRecordKindTheClientWrites) {
    uint8_t hash[20];
    std::memset(hash, 0xab, sizeof(hash));
    std::string periodic;
    // This formatter reports success; each entry's id, with its first byte set and the rest zero,
    // comes out as 40 hex digits followed by its two counts.
    ASSERT_TRUE(fn_bVodUpdownCountRecord(TIME, {{{0x01}, 10, 20}, {{0x02}, 30, 40}}, periodic));
    // Each case pairs a formatter's text with the record the parser must read from it; for example
    // the pause record's 65900 and 600000 come out as position=65/600.
    const struct {
        std::string text;
        UsageRecord record;
    } cases[] = {
        {fn_sClientStartRecord(TIME), {"client_start", TIME_TEXT, "version=1.33.17.211\n"}},
        {fn_sVodWantToPlayRecord(TIME, hash, 2, 65),
         {"vod_want_to_play", TIME_TEXT,
          "hash=abababababababababababababababababababab\nid=2\nposition=65\n"}},
        {fn_sVodBufferRecord(TIME), {"vod_buffer", TIME_TEXT, ""}},
        {fn_sVodPlayRecord(TIME), {"vod_play", TIME_TEXT, ""}},
        {fn_sVodPauseRecord(TIME, 65900, 600000), {"vod_pause", TIME_TEXT, "position=65/600\n"}},
        {fn_sVodStopRecord(TIME), {"vod_stop", TIME_TEXT, ""}},
        {fn_sLiveStopRecord(TIME), {"live_stop", TIME_TEXT, ""}},
        {periodic,
         {"vod_updown_count", TIME_TEXT,
          "prog=0100000000000000000000000000000000000000:10:20\n"
          "prog=0200000000000000000000000000000000000000:30:40\n"}},
    };
    std::string report;
    for (const auto& c : cases) {
        // Each text alone must give exactly one record, equal to the expected one.
        const std::vector<UsageRecord> one = fn_vParseUsageReport(c.text);
        ASSERT_EQ(one.size(), 1u) << c.text;
        EXPECT_EQ(one[0], c.record) << c.text;
        report += c.text;
    }
    // A whole report keeps the records in their order.
    const std::vector<UsageRecord> all = fn_vParseUsageReport(report);
    // The joined report must give every case in order.
    ASSERT_EQ(all.size(), std::size(cases));
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], cases[i].record) << i;
}

// Only records with both an opening and a matching closing line are kept; stray lines and cut-off
// records are skipped.
TEST(UsageReport, DamagedReportsKeepTheirWholeRecordsOnly) {
    const std::string play = fn_sVodPlayRecord(TIME);
    const std::string stop = fn_sVodStopRecord(TIME);
    const struct {
        const char* what;
        std::string text;
        std::vector<std::string> kinds;
    } cases[] = {
        {"empty", "", {}},
        {"text ends inside a record", play + "<vod_stop>\n<time>x</time>\n", {"vod_play"}},
        {"a record without its end is dropped at the next opening",
         "<vod_seek>\n<time>1</time>\n" + stop,
         {"vod_stop"}},
        {"garbage between records",
         play + "junk\n<<>>\n</nothing>\n" + stop,
         {"vod_play", "vod_stop"}},
        {"closing line of another kind ignored", "<a>\n</b>\n</a>\n", {"a"}},
        {"carriage returns", "<vod_play>\r\n<time>t</time>\r\n</vod_play>\r\n", {"vod_play"}},
        {"tags with other characters are no tags",
         "<vod play>\n</vod play>\n" + stop,
         {"vod_stop"}},
        {"no final line feed", "<a>\n</a>", {"a"}},
    };
    // The case name is printed when its kinds differ.
    for (const auto& c : cases)
        EXPECT_EQ(kinds(fn_vParseUsageReport(c.text)), c.kinds) << c.what;
}

// Each oversized part is cut to its own limit, and the record is still kept.
TEST(UsageReport, OverlongPartsAreCutToTheirBounds) {
    const std::string longKind(200, 'k');
    const std::string longName(100, 'n');
    const std::string longValue(5000, 'v');
    const std::string text = "<" + longKind + ">\n<time>" + std::string(100, '9') + "</time>\n<" +
                             longName + ">" + longValue + "</" + longName + ">\n</" + longKind +
                             ">\n";
    const std::vector<UsageRecord> records = fn_vParseUsageReport(text);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].sKind, std::string(USAGE_KIND_MAX, 'k'));
    EXPECT_EQ(records[0].sTime, std::string(USAGE_TIME_MAX, '9'));
    EXPECT_EQ(records[0].sFields, std::string(USAGE_FIELD_NAME_MAX, 'n') + "=" +
                                      std::string(USAGE_FIELD_VALUE_MAX, 'v') + "\n");
}

TEST(UsageReport, FieldLinesStopAtTheRecordBound) {
    std::string text = "<vod_neighbour_count>\n<time>t</time>\n";
    const std::string line = "<prog>" + std::string(200, 'p') + "</prog>\n";
    // Each stored field line takes 206 bytes.
    const size_t stored = 5 + 200 + 1; // "prog=" + value + "\n"
    // Fifty more lines than the record bound holds, so the bound has to cut.
    const size_t lines = USAGE_FIELDS_MAX / stored + 50;
    for (size_t i = 0; i < lines; ++i)
        text += line;
    text += "</vod_neighbour_count>\n";
    const std::vector<UsageRecord> records = fn_vParseUsageReport(text);
    ASSERT_EQ(records.size(), 1u);
    // Only whole field lines are kept: as many 206-byte lines as fit in USAGE_FIELDS_MAX, with no
    // partial line.
    EXPECT_EQ(records[0].sFields.size(), (USAGE_FIELDS_MAX / stored) * stored);
}

TEST(UsageReport, ValuesComeOutAsCleanText) {
    // The value holds an invalid byte 0xff, a control byte 0x01 and a valid three-byte UTF-8
    // character.
    const std::string text = std::string("<a>\n<v>x\xff\x01y\xe4\xbd\xa0</v>\n</a>\n");
    const std::vector<UsageRecord> records = fn_vParseUsageReport(text);
    ASSERT_EQ(records.size(), 1u);
    // The invalid byte becomes '?', the control byte a space, and the valid UTF-8 character is
    // kept.
    EXPECT_EQ(records[0].sFields, "v=x? y\xe4\xbd\xa0\n");
}
