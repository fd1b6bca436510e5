/*
 * Table-driven checks of pure player helpers: the engine and source kind chosen for a path, the
 * address actually opened for the loopback live server, the error text for a library error code
 * and open target, and the time text built from positions. Each test walks its table row by row
 * and streams the row's input into the failure message, so one run reports every mismatching case
 * instead of stopping at the first.
 */
#include "PlayerEngineChoice.h"
#include "PlayerOpenErrors.h"
#include "PlayerTimeText.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// One expected outcome of fn_cChoosePlayerEngine for the path in sPath.
struct EngineCase {
    const char* sPath;
    EPlayerEngine eEngine;
    EMediaSource eSource;
};

// The rows show that the choice depends on both scheme and ending, in any letter case. Only http
// and mms count as network; https and mmsh fall to Graph as local. The ending mp3 selects
// StreamControl even without a dot ("/video/mp3") and under a non-ASCII path. "mp" and the empty
// path fall to Graph.
TEST(PlayerEngineChoice, ByOpeningAndEnding) {
    const EngineCase cases[] = {
        {"http://example.org/a.rm", EPlayerEngine::StreamControl, EMediaSource::Network},
        {"HTTP://127.0.0.1:5656", EPlayerEngine::StreamControl, EMediaSource::Network},
        {"Mms://host/stream", EPlayerEngine::StreamControl, EMediaSource::Network},
        {"https://host/a.rmvb", EPlayerEngine::Graph, EMediaSource::Local},
        {"mmsh://host/live", EPlayerEngine::Graph, EMediaSource::Local},
        {"/music/Song.MP3", EPlayerEngine::StreamControl, EMediaSource::Local},
        {"/music/a.wma", EPlayerEngine::StreamControl, EMediaSource::Local},
        {"/music/a.Wav", EPlayerEngine::StreamControl, EMediaSource::Local},
        {"http://host/a.mp3", EPlayerEngine::StreamControl, EMediaSource::Network},
        {"/video/movie.rmvb", EPlayerEngine::Graph, EMediaSource::Local},
        {"/video/mp3", EPlayerEngine::StreamControl, EMediaSource::Local},
        {"/video/a.mp4", EPlayerEngine::Graph, EMediaSource::Local},
        {"mp", EPlayerEngine::Graph, EMediaSource::Local},
        {"", EPlayerEngine::Graph, EMediaSource::Local},
        {"/电影/片.mp3", EPlayerEngine::StreamControl, EMediaSource::Local},
    };
    for (const EngineCase& c : cases) {
        PlayerEngineChoice choice = fn_cChoosePlayerEngine(c.sPath);
        // Streaming the path names the failing row in the report.
        EXPECT_EQ(choice.eEngine, c.eEngine) << c.sPath;
        EXPECT_EQ(choice.eSource, c.eSource) << c.sPath;
    }
}

TEST(PlayerEngineChoice, OwnLiveServerOpensAsMmsh) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:5656", "mmsh://127.0.0.1:5656"},
        {"http://127.0.0.1:5656/", "mmsh://127.0.0.1:5656/"},
        {"HTTP://127.0.0.1:80/live?x=1", "mmsh://127.0.0.1:80/live?x=1"},
        {"http://127.0.0.1:", "http://127.0.0.1:"},
        {"http://127.0.0.1:123456", "http://127.0.0.1:123456"},
        {"http://127.0.0.1:56x", "http://127.0.0.1:56x"},
        {"http://127.0.0.10:5656", "http://127.0.0.10:5656"},
        {"http://example.org:5656/a", "http://example.org:5656/a"},
        {"/local/file.rm", "/local/file.rm"},
    };
    for (const auto& [path, opened] : cases)
        EXPECT_EQ(fn_sMediaOpenAddress(path), opened) << path;
}

struct ErrorCase {
    int nError;
    EOpenTarget eTarget;
    const char* sText;
};

// The target changes the text only for -13, where a missing local file and a network address share
// one text and a present local file gets another. Codes outside the table, and 0, fall back to the
// text -13 gives for a present file. -14 and -15 share a text.
TEST(PlayerOpenErrors, TextsByLibraryError) {
    const ErrorCase cases[] = {
        {-13, EOpenTarget::MissingLocalFile, "找不到文件"},
        {-13, EOpenTarget::NetworkAddress, "找不到文件"},
        {-13, EOpenTarget::PresentLocalFile, "不能打开文件"},
        {-17, EOpenTarget::PresentLocalFile, "未知文件类型"},
        {-16, EOpenTarget::PresentLocalFile, "不能播放任何流"},
        {-18, EOpenTarget::NetworkAddress, "不支持的流类型"},
        {-15, EOpenTarget::PresentLocalFile, "不能播放文件"},
        {-14, EOpenTarget::PresentLocalFile, "不能播放文件"},
        {-2, EOpenTarget::PresentLocalFile, "内存不足"},
        {-4, EOpenTarget::PresentLocalFile, "非法参数"},
        {-20, EOpenTarget::PresentLocalFile, "不能打开文件"},
        {-999, EOpenTarget::NetworkAddress, "不能打开文件"},
        {0, EOpenTarget::PresentLocalFile, "不能打开文件"},
    };
    for (const ErrorCase& c : cases)
        EXPECT_EQ(fn_sOpenErrorText(c.nError, c.eTarget), c.sText) << c.nError;
}

// A scheme address counts as network; anything else is checked on the file system. So "/" is
// present, and the empty path is missing. A local path merely containing "://" is still treated as
// a missing file.
TEST(PlayerOpenErrors, TargetOfPath) {
    EXPECT_EQ(fn_eOpenTargetOf("http://127.0.0.1:1/x"), EOpenTarget::NetworkAddress);
    EXPECT_EQ(fn_eOpenTargetOf("mmsh://host/x"), EOpenTarget::NetworkAddress);
    EXPECT_EQ(fn_eOpenTargetOf("/"), EOpenTarget::PresentLocalFile);
    EXPECT_EQ(fn_eOpenTargetOf("/no/such/dir/file.rm"), EOpenTarget::MissingLocalFile);
    EXPECT_EQ(fn_eOpenTargetOf("/no/such/dir://x"), EOpenTarget::MissingLocalFile);
    EXPECT_EQ(fn_eOpenTargetOf(""), EOpenTarget::MissingLocalFile);
}

struct TimeCase {
    EMediaSource eSource;
    int64_t nPositionMs;
    int64_t nDurationMs;
    const char* sText;
};

// Network rows show the position only; local rows show position / duration. The text is empty when
// the shown value is under one second. Minutes:seconds is used below an hour, then
// hours:minutes:seconds with uncapped hours (150:00:05). A local duration of an hour or more
// switches both halves to the long form, so 59000 ms with 3600000 ms gives 00:00:59 / 01:00:00.
// Milliseconds are dropped (61500 gives 01:01), and a negative position shows as 00:00.
TEST(PlayerTimeText, Formats) {
    const TimeCase cases[] = {
        {EMediaSource::Network, 999, 0, ""},
        {EMediaSource::Network, 1000, 0, "00:01"},
        {EMediaSource::Network, 61500, 0, "01:01"},
        {EMediaSource::Network, 3599999, 0, "59:59"},
        {EMediaSource::Network, 3600000, 0, "01:00:00"},
        {EMediaSource::Network, 3600000LL * 150 + 5000, 0, "150:00:05"},
        {EMediaSource::Local, 0, 999, ""},
        {EMediaSource::Local, 0, 1000, "00:00 / 00:01"},
        {EMediaSource::Local, 65000, 125000, "01:05 / 02:05"},
        {EMediaSource::Local, 59000, 3599000, "00:59 / 59:59"},
        {EMediaSource::Local, 59000, 3600000, "00:00:59 / 01:00:00"},
        {EMediaSource::Local, 7384000, 7400000, "02:03:04 / 02:03:20"},
        {EMediaSource::Local, -5000, 2000, "00:00 / 00:02"},
    };
    for (const TimeCase& c : cases)
        EXPECT_EQ(fn_sPlayerTimeText(c.eSource, c.nPositionMs, c.nDurationMs), c.sText)
            << c.nPositionMs << " " << c.nDurationMs;
}

// Library seconds are clamped: negative values and NaN give 0. Infinity and 1e300 give the same
// result as a hundred years of seconds, and that largest value still formats to non-empty text.
TEST(PlayerTimeText, LibrarySecondsBounded) {
    EXPECT_EQ(fn_nMediaSecondsToMs(1.5), 1500);
    EXPECT_EQ(fn_nMediaSecondsToMs(-3), 0);
    EXPECT_EQ(fn_nMediaSecondsToMs(std::nan("")), 0);
    int64_t longest = fn_nMediaSecondsToMs(100.0 * 365 * 24 * 3600);
    EXPECT_EQ(fn_nMediaSecondsToMs(std::numeric_limits<double>::infinity()), longest);
    EXPECT_EQ(fn_nMediaSecondsToMs(1e300), longest);
    EXPECT_FALSE(fn_sPlayerTimeText(EMediaSource::Local, longest, longest).empty());
}
