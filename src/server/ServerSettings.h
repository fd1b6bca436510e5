// The portal's settings kept in the database (table settings): their keys and the
// values that hold while none is stored.
#pragma once

#include "UsageRecords.h"

// The text advertisement every client shows in its strip ("ad TEXT" sets it).
inline constexpr const char* SETTING_TEXT_AD = "text_ad";
inline constexpr const char* DEFAULT_TEXT_AD = "欢迎使用Larkspur";
// The client version the update address names as the latest.
inline constexpr const char* SETTING_LATEST_VERSION = "latest_version";
inline constexpr const char* DEFAULT_LATEST_VERSION = USAGE_CLIENT_VERSION;
// The network mask the program list page tells clients.
inline constexpr const char* SETTING_YOUR_MASK = "your_mask";
inline constexpr const char* DEFAULT_YOUR_MASK = "255.255.255.0";
