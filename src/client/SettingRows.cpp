/*
 * Holds the settings page's fixed table of categories and rows. Each row names a member pointer
 * into LarkspurSettings together with its kind, range, choice set and module key. The apply
 * functions reach the field through std::get on that variant, so a row's kind must match its
 * member's type, or std::bad_variant_access is thrown. Each function returns a RowChange with the
 * text to show and, only for rows marked Written, the module variable to write.
 */
#include "SettingRows.h"

#include "LocalAddress.h"
#include "TextCut.h"

#include <algorithm>
#include <cctype>

namespace {
using S = LarkspurSettings;
// Listening and server port entries are clamped into 1024 to 65535.
constexpr IntRange PORTS{1024, 65535};

// Every flag row is a yes/no choice with no module variable and no range.
SettingRowRule typeRow(const char* description, const char* detail, bool S::*flag) {
    return {description, detail,           SettingKind::Choice, std::nullopt,
            flag,        ChoiceSet::YesNo, KeyUse::None,        ""};
}

std::vector<SettingCategory> makeCategories() {
    // Only the first type row carries this heading; the rows after it show "--".
    const char* const typeHead = "本地搜索视音频文件的种类";
    // Row order here is display order. The local IP row shows its key but never writes it, and the
    // loop and upgrade rows have no key.
    return {
        {"常规设置",
         {{"本机IP地址", "--", SettingKind::Address, std::nullopt, &S::sLocalIP, ChoiceSet::None,
           KeyUse::ShownOnly, "MAIN:g_sLOCAL_IP"},
          {"监听端口", "--", SettingKind::Number, PORTS, &S::nListenPort, ChoiceSet::None,
           KeyUse::Written, "MAIN:g_nLISTEN_PORT"},
          {"节目服务器地址", "--", SettingKind::Text, std::nullopt, &S::sProgServAddr,
           ChoiceSet::None, KeyUse::Written, "PROGCLIENT:g_sPROGSERVER_ADDR"},
          {"节目服务器端口", "--", SettingKind::Number, PORTS, &S::nProgServPort, ChoiceSet::None,
           KeyUse::Written, "PROGCLIENT:g_usPROGSERVER_PORT"}}},
        {"点播下载",
         {{"存储下载的媒体文件的路径", "--", SettingKind::Folder, std::nullopt, &S::sLFSPath,
           ChoiceSet::None, KeyUse::Written, "BTVODLFS:g_sBTVOD_LFS_LOCAL_MEDIA_PATH"},
          {"内网tracker地址", "--", SettingKind::Text, std::nullopt, &S::sLocalTracker,
           ChoiceSet::None, KeyUse::Written, "TRACKER:g_sDEF_LOCAL_TRACKER_ADDR"}}},
        {"直播设置",
         {{"直播tracker地址", "--", SettingKind::Text, std::nullopt, &S::sLiveTracker,
           ChoiceSet::None, KeyUse::Written, "TRACKER:g_sDEF_LIVE_TRACKER_ADDR"}}},
        {"本地播放",
         {{"循环播放当前搜索目录下的所有视音频文件", "--", SettingKind::Choice, std::nullopt,
           &S::nSearchLoop, ChoiceSet::Loop, KeyUse::None, ""},
          typeRow("循环播放当前选择的视音频文件", "--", &S::bFileLoop),
          typeRow(typeHead, "*.avi", &S::bAVI),
          typeRow("--", "*.mpg", &S::bMPG),
          typeRow("--", "*.mpeg", &S::bMPEG),
          typeRow("--", "*.asf", &S::bASF),
          typeRow("--", "*.wmv", &S::bWMV),
          typeRow("--", "*.rmvb", &S::bRMVB),
          typeRow("--", "*.rm", &S::bRM),
          typeRow("--", "*.mov", &S::bMOV),
          typeRow("--", "*.swf", &S::bSWF),
          typeRow("--", "*.flv", &S::bFLV),
          typeRow("--", "*.mp3", &S::bMP3),
          typeRow("--", "*.wma", &S::bWMA),
          typeRow("--", "*.ra", &S::bRA),
          typeRow("--", "*.wav", &S::bWAV),
          typeRow("--", "*.mid", &S::bMID),
          typeRow("--", "*.gif", &S::bGIF),
          typeRow("--", "*.bmp", &S::bBMP),
          typeRow("--", "*.jpg", &S::bJPG)}},
        {"软件升级",
         {{"升级服务器地址", "--", SettingKind::Text, std::nullopt, &S::sUpdateSvrUrl,
           ChoiceSet::None, KeyUse::None, ""}}},
    };
}

std::optional<ModuleVarWrite> writeOf(const SettingRowRule& row, std::string value) {
    // Rows whose key use is None or ShownOnly give no write.
    if (row.eKeyUse != KeyUse::Written)
        return std::nullopt;
    return ModuleVarWrite{row.sModuleKey, std::move(value)};
}

const char* loopText(int32_t value) {
    switch (value) {
    case LOOP_IN_ORDER:
        return "顺序";
    case LOOP_RANDOM:
        return "随机";
    default:
        // Any other stored value, including LOOP_NONE, shows as no loop.
        return LOOP_NONE_TEXT;
    }
}
} // namespace

const std::vector<SettingCategory>& fn_vSettingCategories() {
    // The table is built once, on the first call, so the returned reference stays valid for the
    // rest of the program.
    static const std::vector<SettingCategory> categories = makeCategories();
    return categories;
}

const char* fn_sKindText(SettingKind kind) {
    switch (kind) {
    case SettingKind::Number:
        return "数值";
    case SettingKind::Text:
        return "字符";
    case SettingKind::Address:
        return "IP地址";
    case SettingKind::Choice:
        return "选择";
    case SettingKind::Folder:
        return "路径";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::string fn_sValueText(const SettingRowRule& row, const LarkspurSettings& s) {
    return std::visit(SettingVisitor{
                          [&](int32_t S::*field) -> std::string {
                              // Loop rows show words; other integer rows show their decimal value.
                              return row.eChoices == ChoiceSet::Loop ? loopText(s.*field)
                                                                     : std::to_string(s.*field);
                          },
                          [&](std::string S::*field) { return s.*field; },
                          [&](bool S::*field) -> std::string { return s.*field ? "是" : "否"; },
                      },
                      row.cField);
}

int32_t fn_nReadClamped(const std::string& typed, IntRange range) {
    size_t i = 0;
    // Leading blanks are skipped, one sign is taken, and digits are read up to the first
    // non-digit: "  -42abc" reads as -42, and "abc" reads as 0.
    while (i < typed.size() && std::isspace(static_cast<unsigned char>(typed[i])))
        ++i;
    bool negative = false;
    if (i < typed.size() && (typed[i] == '-' || typed[i] == '+'))
        negative = typed[i++] == '-';
    int64_t value = 0;
    for (; i < typed.size() && std::isdigit(static_cast<unsigned char>(typed[i])); ++i)
        value = std::min<int64_t>(value * 10 + (typed[i] - '0'), INT64_C(1) << 40);
    if (negative)
        value = -value;
    // Clamping happens in 64 bits before narrowing: with PORTS, "70000" gives 65535 and "-5" gives
    // 1024.
    return static_cast<int32_t>(std::clamp<int64_t>(value, range.nMin, range.nMax));
}

RowChange fn_cApplyTyped(const SettingRowRule& row, LarkspurSettings& settings,
                         const std::string& typed, const std::string& hostAddress) {
    RowChange change;
    if (row.eKind == SettingKind::Number) {
        // A number row without a range clamps every entry to 0.
        const int32_t value = fn_nReadClamped(typed, row.cRange.value_or(IntRange{0, 0}));
        settings.*std::get<int32_t S::*>(row.cField) = value;
        change.sShown = std::to_string(value);
        change.cWrite = writeOf(row, change.sShown);
    } else if (row.eKind == SettingKind::Text) {
        // The text is decoded from UTF-8 and cut to 200 characters by fn_qsCutToChars before it is
        // stored and shown.
        change.sShown =
            fn_qsCutToChars(QString::fromUtf8(typed), SETTING_TEXT_MAX_CHARS).toStdString();
        settings.*std::get<std::string S::*>(row.cField) = change.sShown;
        change.cWrite = writeOf(row, change.sShown);
    } else if (row.eKind == SettingKind::Address) {
        // The listener takes the address at its next start: no module variable.
        change.bAddressReplaced = !fn_bPrintsBackUnchanged(typed);
        // An address that fn_bPrintsBackUnchanged rejects is replaced by hostAddress and flagged
        // in bAddressReplaced.
        change.sShown = change.bAddressReplaced ? hostAddress : typed;
        settings.*std::get<std::string S::*>(row.cField) = change.sShown;
    }
    // Choice and Folder rows match no branch and return an empty RowChange with no write.
    return change;
}

RowChange fn_cCycleChoice(const SettingRowRule& row, LarkspurSettings& settings) {
    if (row.eChoices == ChoiceSet::YesNo) {
        bool& flag = settings.*std::get<bool S::*>(row.cField);
        // Yes/no rows toggle; none of them writes a module variable.
        flag = !flag;
    } else if (row.eChoices == ChoiceSet::Loop) {
        int32_t& loop = settings.*std::get<int32_t S::*>(row.cField);
        // Any value other than the two loops shows as no loop and moves on to in order.
        loop = loop == LOOP_IN_ORDER ? LOOP_RANDOM
               : loop == LOOP_RANDOM ? LOOP_NONE
                                     : LOOP_IN_ORDER;
    }
    return RowChange{fn_sValueText(row, settings), std::nullopt, false};
}

RowChange fn_cApplyFolder(const SettingRowRule& row, LarkspurSettings& settings,
                          const std::string& folder) {
    std::string value = folder;
    // "/music" becomes "/music/", and an empty folder becomes "/".
    if (value.empty() || value.back() != '/')
        value += '/';
    settings.*std::get<std::string S::*>(row.cField) = value;
    return RowChange{value, writeOf(row, value), false};
}
