// The main panel's tab captions (by page number, as PanelPage counts) and version.
#pragma once

#include "CIntfBridgePanel.h"

#include <array>

inline constexpr int CLIENT_PAGE_COUNT = 4;

inline constexpr std::array<const char*, CLIENT_PAGE_COUNT> CLIENT_TAB_CAPTIONS = {
    "首页", "播放", "下载＆共享", "设置"};

inline constexpr const char* CLIENT_VERSION = "1.33.17.211";
