// The settings store: larkspur.ini beside the executable when it is present and not
// empty (portable mode), else the per-user file $XDG_CONFIG_HOME/Larkspur/Larkspur.conf.
// Both are INI files with the section [Settings].
#pragma once

#include "AppEnvironment.h"
#include "CIntfMessageSink.h"
#include "LarkspurSettings.h"

#include <string>

inline constexpr const char* SETTINGS_SECTION = "Settings";
inline constexpr const char* LOCAL_IP_REPLACED_MESSAGE =
    "上次设置的本地IP地址格式不正确，自动切换为本地默认IP地址";

enum class SettingsStoreKind {
    PortableIni,
    UserConfig,
};

struct SettingsStoreChoice {
    SettingsStoreKind eKind = SettingsStoreKind::UserConfig;
    std::string sPath;
};

// Chooses the store. An empty larkspur.ini beside the executable is deleted.
[[nodiscard]] SettingsStoreChoice fn_cChooseSettingsStore(const AppEnvironment& env);

// Reads every key in table order. Missing keys take their defaults; numbers outside
// their range take their defaults; texts are cut. A "LocalIP" that does not print
// back unchanged is replaced by the host's default address, and `sink` shows why.
[[nodiscard]] LarkspurSettings fn_cLoadSettings(const std::string& storePath,
                                                const SettingsContext& context,
                                                CIntfMessageSink& sink);

// Writes every key of the table; other keys of the section stay. False when the
// file could not be written.
[[nodiscard]] bool fn_bSaveSettings(const std::string& storePath, const LarkspurSettings& settings);
