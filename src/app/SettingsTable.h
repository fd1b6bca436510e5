// The settings table: every key of the "Settings" section in load order, with its
// kind, default, valid range and cut. Loading, saving and the defaults all walk it.
#pragma once

#include "LarkspurSettings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

struct IntRange {
    int32_t nMin;
    int32_t nMax;
};

// Nonzero is true.
struct FlagSetting {
    bool LarkspurSettings::*pField;
    bool bDefault;
};

// A value outside the range is replaced by the default when read.
struct IntSetting {
    int32_t LarkspurSettings::*pField;
    int32_t nDefault;
    std::optional<IntRange> cRange;
};

// Cut to nCutChars characters when read.
struct TextSetting {
    std::string LarkspurSettings::*pField;
    std::string (*fn_sDefault)(const SettingsContext& context);
    size_t nCutChars;
};

// "LocalIP": must print back unchanged as a 32-bit IPv4 address; the host's default
// address replaces it otherwise.
struct AddressSetting {
    std::string LarkspurSettings::*pField;
};

using SettingRule = std::variant<FlagSetting, IntSetting, TextSetting, AddressSetting>;

struct SettingRow {
    const char* sKey;
    SettingRule cRule;
};

// One lambda per rule kind for std::visit over a SettingRule.
template <class... Visitors> struct SettingVisitor : Visitors... { using Visitors::operator()...; };

// Every text setting is bounded; keys without a cut of their own get this one.
inline constexpr size_t TEXT_SETTING_MAX_CHARS = 4096;

[[nodiscard]] std::span<const SettingRow> fn_cSettingsTable();
