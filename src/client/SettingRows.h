// The rows of the settings page: five categories, each row editing one field of the
// settings record and, for most, one module variable. Applying an edit is kept apart
// from the widgets: it changes the record and says what to show and what to write.
#pragma once

#include "LarkspurSettings.h"
#include "SettingsModuleVars.h"
#include "SettingsTable.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

enum class SettingKind { Number, Text, Address, Choice, Folder };
enum class ChoiceSet { None, YesNo, Loop };
// Whether a row's module variable is written on a change or only shown.
enum class KeyUse { None, Written, ShownOnly };

using SettingField = std::variant<int32_t LarkspurSettings::*, std::string LarkspurSettings::*,
                                  bool LarkspurSettings::*>;

struct SettingRowRule {
    const char* sDescription;
    const char* sDetail;
    SettingKind eKind;
    std::optional<IntRange> cRange;
    SettingField cField;
    ChoiceSet eChoices;
    KeyUse eKeyUse;
    const char* sModuleKey; // empty when the row has none
};

struct SettingCategory {
    const char* sName;
    std::vector<SettingRowRule> vRows;
};

inline constexpr size_t SETTING_TEXT_MAX_CHARS = 200;
inline constexpr const char* LOOP_NONE_TEXT = "不循环";
inline constexpr int32_t LOOP_NONE = 10, LOOP_IN_ORDER = 11, LOOP_RANDOM = 12;
inline constexpr const char* ADDRESS_REPLACED_TEXT = "IP地址格式不正确，自动切换为默认IP地址";

[[nodiscard]] const std::vector<SettingCategory>& fn_vSettingCategories();
[[nodiscard]] const char* fn_sKindText(SettingKind kind);
[[nodiscard]] std::string fn_sValueText(const SettingRowRule& row, const LarkspurSettings& s);

struct RowChange {
    std::string sShown;                   // the value column's new text
    std::optional<ModuleVarWrite> cWrite; // the module variable to write, if any
    bool bAddressReplaced = false;        // the typed address was refused
};

// Enter in the editor of a number, text or address row.
[[nodiscard]] RowChange fn_cApplyTyped(const SettingRowRule& row, LarkspurSettings& settings,
                                       const std::string& typed, const std::string& hostAddress);
// A click on a choice row: the next value.
[[nodiscard]] RowChange fn_cCycleChoice(const SettingRowRule& row, LarkspurSettings& settings);
// A folder chosen for a folder row; a '/' is appended.
[[nodiscard]] RowChange fn_cApplyFolder(const SettingRowRule& row, LarkspurSettings& settings,
                                        const std::string& folder);
// The number a typed text reads as (leading blanks, a sign, digits; 0 when none),
// clamped to `range`.
[[nodiscard]] int32_t fn_nReadClamped(const std::string& typed, IntRange range);
