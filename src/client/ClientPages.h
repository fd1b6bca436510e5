// The main panel's pages in the order of their tab buttons.
#pragma once

#include <array>

enum class EClientPage {
    Home = 0,
    Player = 1,
    Transfers = 2,
    Settings = 3,
};

inline constexpr int CLIENT_PAGE_COUNT = 4;

// The tab buttons' captions, by page number.
inline constexpr std::array<const char*, CLIENT_PAGE_COUNT> CLIENT_TAB_CAPTIONS = {
    "首页", "播放", "下载＆共享", "设置"};

inline constexpr const char* CLIENT_VERSION = "1.33.17.211";
