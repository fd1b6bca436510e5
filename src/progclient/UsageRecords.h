// Usage event records: the one-line-per-element texts that report what the user
// does with media. Each function formats one record kind exactly; the callers hand
// the text to the program client (WriteUsageRecord), which delivers it at its next
// contact with the program server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The moment of a record, in local time.
struct UsageTime {
    unsigned nYear = 0;
    unsigned nMonth = 0;
    unsigned nDay = 0;
    unsigned nHour = 0;
    unsigned nMinute = 0;
    unsigned nSecond = 0;
};

UsageTime fn_tLocalUsageTime();

// The client version every client_start record carries.
inline constexpr const char* USAGE_CLIENT_VERSION = "1.33.17.211";

std::string fn_sClientStartRecord(const UsageTime& time);
// `fileIndex`: the file's index in the task's playable-file list; `positionSeconds`:
// the resume position.
std::string fn_sVodWantToPlayRecord(const UsageTime& time, const uint8_t hash[20],
                                    unsigned fileIndex, unsigned positionSeconds);
std::string fn_sVodPlayRecord(const UsageTime& time);
std::string fn_sVodBufferRecord(const UsageTime& time);
// Positions and durations are the player's milliseconds; the record holds whole seconds.
std::string fn_sVodSeekRecord(const UsageTime& time, uint64_t targetMs, uint64_t durationMs);
std::string fn_sVodPauseRecord(const UsageTime& time, uint64_t positionMs, uint64_t durationMs);
std::string fn_sVodStopRecord(const UsageTime& time);
std::string fn_sLiveWantToPlayRecord(const UsageTime& time, const uint8_t channelHash[20]);
std::string fn_sLivePlayRecord(const UsageTime& time);
std::string fn_sLiveStopRecord(const UsageTime& time);
std::string fn_sVodStartDownloadRecord(const UsageTime& time, const uint8_t hash[20],
                                       unsigned progressPercent);
std::string fn_sVodStopDownloadRecord(const UsageTime& time, const uint8_t hash[20],
                                      unsigned progressPercent);
std::string fn_sVodFinishDownloadRecord(const UsageTime& time, const uint8_t hash[20]);

// The periodic records list every running task. They are built in a buffer of
// USAGE_PERIODIC_BUFFER bytes; once more than USAGE_PERIODIC_ABANDON bytes are used
// before the next task line, the record is abandoned: false, and `record` is empty.
inline constexpr size_t USAGE_PERIODIC_BUFFER = 1048576;
inline constexpr size_t USAGE_PERIODIC_ABANDON = USAGE_PERIODIC_BUFFER - 100;

struct UsageNeighbourCount {
    uint8_t aHash[20] = {};
    unsigned nPeers = 0;
};

struct UsageTraffic {
    uint8_t aHash[20] = {};
    uint64_t nUploaded = 0;
    uint64_t nDownloaded = 0;
};

bool fn_bVodNeighbourCountRecord(const UsageTime& time,
                                 const std::vector<UsageNeighbourCount>& tasks,
                                 std::string& record);
bool fn_bVodUpdownCountRecord(const UsageTime& time, const std::vector<UsageTraffic>& tasks,
                              std::string& record);
