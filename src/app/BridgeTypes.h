// Named states and results of the engine bridge.
#pragma once

#include <cstdint>

// What the player plays.
enum class PlayMode {
    LocalFile = 0,
    VideoOnDemand = 1,
    LiveChannel = 2,
};

// A transfer task's state. A task keeps its kind (download or publication) for
// life; only whether it runs changes.
enum class TaskState {
    Downloading = 0,
    DownloadStopped = 1,
    Publishing = 2,
    PublishStopped = 3,
};

enum class EngineStartResult {
    Started = 0,
    Failed = 1,
};

enum class OpenTorrentResult {
    Added = 0,
    NotATorrent = 1,
    AlreadyListed = 2,
    CopyFailed = 3,
};

enum class AddFetchedResult {
    Added = 0,
    NotATorrent = 1,
    AlreadyListed = 2,
};

enum class PublishResult {
    Published = 0,
    Failed = 1,
};

enum class PlayLinkResult {
    Started = 0, // playing, or the torrent fetch is under way
    Failed = 1,  // the fetch could not start
};

// The notification when a link on a command line could not be opened (no engines,
// or its torrent fetch could not start).
inline constexpr const char* LINK_REFUSED_TEXT = "无法打开此链接";

// "SearchLoop" values that continue local playback.
inline constexpr int32_t SEARCH_LOOP_NEXT = 11;
inline constexpr int32_t SEARCH_LOOP_RANDOM = 12;
