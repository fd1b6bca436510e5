/*
 * Builds the text of each usage record kind as tagged lines: an opening tag, a time element, the
 * kind's own elements, then the closing tag, each ending in a newline. Single-event records go
 * through record(), which puts the body between the time and the closing tag. The two periodic
 * records go through periodicRecord(), which adds one line per task and gives up once the text
 * grows past USAGE_PERIODIC_ABANDON. fn_tLocalUsageTime supplies the moment from the local clock.
 */
#include "UsageRecords.h"

#include "InfoHash.h"
#include "TextFormat.h"

#include <ctime>

namespace {
// Pads the year to four digits and the other fields to two, joined by dots; a value wider than its
// padding is printed in full.
std::string timeElement(const UsageTime& t) {
    return fn_sFormat("<time>%04u.%02u.%02u.%02u.%02u.%02u</time>\n", t.nYear, t.nMonth, t.nDay,
                      t.nHour, t.nMinute, t.nSecond);
}

std::string hashElement(const uint8_t hash[20]) {
    return "<hash>" + fn_sHashToHex(hash) + "</hash>\n";
}

// A record holding the time element and then `body`.
std::string record(const char* name, const UsageTime& time, const std::string& body = {}) {
    return fn_sFormat("<%s>\n", name) + timeElement(time) + body + fn_sFormat("</%s>\n", name);
}

// Truncates rather than rounds: 90500 ms and 3600999 ms become 90 and 3600, so a seek record reads
// <position>90/3600</position>.
unsigned wholeSeconds(uint64_t ms) {
    return static_cast<unsigned>(ms / 1000);
}

// Head, one line per task, tail; abandoned once the lines outgrow the buffer.
template <class Task, class Line>
bool periodicRecord(const char* name, const UsageTime& time, const std::vector<Task>& tasks,
                    Line line, std::string& out) {
    // Cleared first, so an abandoned record leaves `out` empty.
    out.clear();
    std::string text = fn_sFormat("<%s>\n", name) + timeElement(time);
    for (const Task& task : tasks) {
        // The size is checked before each line is added, so a finished text can pass
        // USAGE_PERIODIC_ABANDON (1048576 - 100 = 1048476 bytes) by its last line and the closing
        // tag; an empty task list yields just the head and the tail.
        if (text.size() > USAGE_PERIODIC_ABANDON)
            return false;
        text += line(task);
    }
    text += fn_sFormat("</%s>\n", name);
    out = std::move(text);
    return true;
}
} // namespace

UsageTime fn_tLocalUsageTime() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills a tm owned by this call, so concurrent callers do not share the static
    // result buffer of localtime.
    localtime_r(&now, &local);
    UsageTime time;
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets; tm_mon 0 becomes month 1.
    time.nYear = static_cast<unsigned>(local.tm_year + 1900);
    time.nMonth = static_cast<unsigned>(local.tm_mon + 1);
    time.nDay = static_cast<unsigned>(local.tm_mday);
    time.nHour = static_cast<unsigned>(local.tm_hour);
    time.nMinute = static_cast<unsigned>(local.tm_min);
    time.nSecond = static_cast<unsigned>(local.tm_sec);
    return time;
}

std::string fn_sClientStartRecord(const UsageTime& time) {
    return record("client_start", time,
                  fn_sFormat("<version>%s</version>\n", USAGE_CLIENT_VERSION));
}

std::string fn_sVodWantToPlayRecord(const UsageTime& time, const uint8_t hash[20],
                                    unsigned fileIndex, unsigned positionSeconds) {
    // The element order is fixed: hash, then id, then position, each on its own line.
    return record("vod_want_to_play", time,
                  hashElement(hash) + fn_sFormat("<id>%u</id>\n<position>%u</position>\n",
                                                 fileIndex, positionSeconds));
}

std::string fn_sVodPlayRecord(const UsageTime& time) {
    return record("vod_play", time);
}

std::string fn_sVodBufferRecord(const UsageTime& time) {
    return record("vod_buffer", time);
}

std::string fn_sVodSeekRecord(const UsageTime& time, uint64_t targetMs, uint64_t durationMs) {
    return record("vod_seek", time,
                  fn_sFormat("<position>%u/%u</position>\n", wholeSeconds(targetMs),
                             wholeSeconds(durationMs)));
}

// Same position/duration form as the seek record, with the pause position in place of the target.
std::string fn_sVodPauseRecord(const UsageTime& time, uint64_t positionMs, uint64_t durationMs) {
    return record("vod_pause", time,
                  fn_sFormat("<position>%u/%u</position>\n", wholeSeconds(positionMs),
                             wholeSeconds(durationMs)));
}

std::string fn_sVodStopRecord(const UsageTime& time) {
    return record("vod_stop", time);
}

std::string fn_sLiveWantToPlayRecord(const UsageTime& time, const uint8_t channelHash[20]) {
    return record("live_want_to_play", time, hashElement(channelHash));
}

std::string fn_sLivePlayRecord(const UsageTime& time) {
    return record("live_play", time);
}

std::string fn_sLiveStopRecord(const UsageTime& time) {
    return record("live_stop", time);
}

std::string fn_sVodStartDownloadRecord(const UsageTime& time, const uint8_t hash[20],
                                       unsigned progressPercent) {
    // Start and stop download records differ only in their tag name; both carry the hash and then
    // the progress percentage.
    return record("vod_start_download", time,
                  hashElement(hash) + fn_sFormat("<progress>%u</progress>\n", progressPercent));
}

std::string fn_sVodStopDownloadRecord(const UsageTime& time, const uint8_t hash[20],
                                      unsigned progressPercent) {
    return record("vod_stop_download", time,
                  hashElement(hash) + fn_sFormat("<progress>%u</progress>\n", progressPercent));
}

std::string fn_sVodFinishDownloadRecord(const UsageTime& time, const uint8_t hash[20]) {
    return record("vod_finish_download", time, hashElement(hash));
}

bool fn_bVodNeighbourCountRecord(const UsageTime& time,
                                 const std::vector<UsageNeighbourCount>& tasks, std::string& out) {
    return periodicRecord(
        "vod_neighbour_count", time, tasks,
        [](const UsageNeighbourCount& task) {
            // One line per task: the hash text, a colon and the peer count.
            return fn_sFormat("<prog>%s:%u</prog>\n", fn_sHashToHex(task.aHash).c_str(),
                              task.nPeers);
        },
        out);
}

bool fn_bVodUpdownCountRecord(const UsageTime& time, const std::vector<UsageTraffic>& tasks,
                              std::string& out) {
    return periodicRecord(
        "vod_updown_count", time, tasks,
        [](const UsageTraffic& task) {
            // The 64-bit byte counts are cast to unsigned long long so that they match %llu on
            // every platform.
            return fn_sFormat("<prog>%s:%llu:%llu</prog>\n", fn_sHashToHex(task.aHash).c_str(),
                              static_cast<unsigned long long>(task.nUploaded),
                              static_cast<unsigned long long>(task.nDownloaded));
        },
        out);
}
