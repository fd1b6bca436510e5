/*
 * Holds the single ordered table of setting rows. Each row pairs a key with a rule for its kind:
 * flag, bounded or unbounded integer, cut text, or the local address. Loading, saving and the
 * defaults all walk this table in the same order, so adding a row here gives the new key all three
 * behaviours. Defaults that depend on the environment come from a SettingsContext: text defaults
 * through free functions and the address default through the host address.
 */
#include "SettingsTable.h"

#include "DeploymentAddresses.h"

#include <array>

namespace {
using S = LarkspurSettings;

// TextSetting stores a plain function pointer, so each text default is written as a free function
// of the context, even where it ignores the context.
std::string progServerHost(const SettingsContext&) {
    return DEPLOYMENT_HOST;
}
std::string localTracker(const SettingsContext&) {
    return DEFAULT_LOCAL_TRACKER_URL;
}
std::string liveTracker(const SettingsContext&) {
    return DEFAULT_LIVE_TRACKER_URL;
}
std::string updateServer(const SettingsContext&) {
    return DEFAULT_UPDATE_SERVER_URL;
}
std::string mediaFolder(const SettingsContext& context) {
    // "movie/" is appended directly, with no separator added.
    return context.sDataFolder + "movie/";
}

// These ranges are shared by several rows. Example: a MaxUploadSpeed of 500000 lies outside SPEED
// and falls back to 409600.
constexpr IntRange PORTS{1024, 65535};
constexpr IntRange SHORT_PERIOD{1000, 10000};
constexpr IntRange SPEED{102400, 409600};
constexpr IntRange PIECES{16, 48};

// The row order is the order in which keys are read and written. Every key should appear only
// once, because each row is visited in turn and a later row would overwrite the same field.
const std::array ROWS{
    SettingRow{"AlwaysOnTop", FlagSetting{&S::bAlwaysOnTop, false}},
    SettingRow{"Mute", FlagSetting{&S::bMute, false}},
    SettingRow{"Volume", IntSetting{&S::nVolume, 80, IntRange{0, 100}}},
    SettingRow{"LocalIP", AddressSetting{&S::sLocalIP}},
    SettingRow{"ListenPort", IntSetting{&S::nListenPort, 5656, PORTS}},
    SettingRow{"ProgServAddr", TextSetting{&S::sProgServAddr, progServerHost, 100}},
    SettingRow{"ProgServPort", IntSetting{&S::nProgServPort, 7070, PORTS}},
    SettingRow{"ContactPeriod", IntSetting{&S::nContactPeriod, 120000, IntRange{10000, 300000}}},
    SettingRow{"BatchDownloadPeriod", IntSetting{&S::nBatchDownloadPeriod, 5000, SHORT_PERIOD}},
    SettingRow{"MaxNeighbor", IntSetting{&S::nMaxNeighbor, 200, IntRange{100, 400}}},
    SettingRow{"ScanNeighborPeriod", IntSetting{&S::nScanNeighborPeriod, 5000, SHORT_PERIOD}},
    SettingRow{"UpdateNeighborPeriod", IntSetting{&S::nUpdateNeighborPeriod, 5000, SHORT_PERIOD}},
    SettingRow{"ReschedulePeriod", IntSetting{&S::nReschedulePeriod, 5000, SHORT_PERIOD}},
    SettingRow{"MaxOutputQueueLen",
               IntSetting{&S::nMaxOutputQueueLen, 16384, IntRange{1024, 32768}}},
    SettingRow{"KeepAlivePeriod", IntSetting{&S::nKeepAlivePeriod, 60000, IntRange{10000, 100000}}},
    SettingRow{"SpeedUpdatePeriod", IntSetting{&S::nSpeedUpdatePeriod, 5000, SHORT_PERIOD}},
    SettingRow{"MaxUploadSpeed", IntSetting{&S::nMaxUploadSpeed, 409600, SPEED}},
    SettingRow{"MaxLanUploadSpeed", IntSetting{&S::nMaxLanUploadSpeed, 409600, SPEED}},
    SettingRow{"MaxDownloadSpeed", IntSetting{&S::nMaxDownloadSpeed, 409600, SPEED}},
    SettingRow{"AvgPieceNum", IntSetting{&S::nAvgPieceNum, 32, PIECES}},
    SettingRow{"MeergentPieceNum", IntSetting{&S::nMeergentPieceNum, 32, PIECES}},
    SettingRow{"EmergentDownloader", IntSetting{&S::nEmergentDownloader, 2, IntRange{1, 8}}},
    SettingRow{"LFSPath", TextSetting{&S::sLFSPath, mediaFolder, TEXT_SETTING_MAX_CHARS}},
    SettingRow{"MaxHostNumPerReq", IntSetting{&S::nMaxHostNumPerReq, 300, IntRange{100, 400}}},
    SettingRow{"TrackerReqPeriod", IntSetting{&S::nTrackerReqPeriod, 10000, IntRange{5000, 15000}}},
    SettingRow{"LocalTracker", TextSetting{&S::sLocalTracker, localTracker, 200}},
    SettingRow{"LocalMask", IntSetting{&S::nLocalMask, 16, IntRange{8, 24}}},
    SettingRow{"AutoAdjust", FlagSetting{&S::bAutoAdjust, true}},
    SettingRow{"DownloadRate", IntSetting{&S::nDownloadRate, 50, IntRange{0, 100}}},
    SettingRow{"LiveTracker", TextSetting{&S::sLiveTracker, liveTracker, 200}},
    SettingRow{"SearchLoop", IntSetting{&S::nSearchLoop, 11, std::nullopt}},
    SettingRow{"FileLoop", FlagSetting{&S::bFileLoop, false}},
    SettingRow{"oAVI", FlagSetting{&S::bAVI, true}},
    SettingRow{"oMPG", FlagSetting{&S::bMPG, true}},
    SettingRow{"oMPEG", FlagSetting{&S::bMPEG, true}},
    SettingRow{"oASF", FlagSetting{&S::bASF, true}},
    SettingRow{"oWMV", FlagSetting{&S::bWMV, true}},
    SettingRow{"oRMVB", FlagSetting{&S::bRMVB, true}},
    SettingRow{"oRM", FlagSetting{&S::bRM, true}},
    SettingRow{"oSWF", FlagSetting{&S::bSWF, true}},
    SettingRow{"oMP3", FlagSetting{&S::bMP3, true}},
    SettingRow{"oWMA", FlagSetting{&S::bWMA, true}},
    SettingRow{"oRA", FlagSetting{&S::bRA, true}},
    SettingRow{"oWAV", FlagSetting{&S::bWAV, true}},
    SettingRow{"oMOV", FlagSetting{&S::bMOV, false}},
    SettingRow{"oFLV", FlagSetting{&S::bFLV, false}},
    SettingRow{"oMID", FlagSetting{&S::bMID, false}},
    SettingRow{"oGIF", FlagSetting{&S::bGIF, false}},
    SettingRow{"oBMP", FlagSetting{&S::bBMP, false}},
    SettingRow{"oJPG", FlagSetting{&S::bJPG, false}},
    SettingRow{"UpdateSvrUrl",
               TextSetting{&S::sUpdateSvrUrl, updateServer, TEXT_SETTING_MAX_CHARS}},
};
} // namespace

std::span<const SettingRow> fn_cSettingsTable() {
    // The table has static storage, so the span stays valid for the whole program.
    return ROWS;
}

LarkspurSettings fn_cDefaultSettings(const SettingsContext& context) {
    // Every field that a row names gets its value from the loop below; any field not named in a
    // row keeps its own initializer.
    LarkspurSettings settings;
    for (const SettingRow& row : ROWS) {
        // An address row takes the host's address from the context, the same value that
        // fn_cLoadSettings falls back to for a LocalIP it rejects.
        std::visit(
            SettingVisitor{
                [&](const FlagSetting& rule) { settings.*rule.pField = rule.bDefault; },
                [&](const IntSetting& rule) { settings.*rule.pField = rule.nDefault; },
                [&](const TextSetting& rule) { settings.*rule.pField = rule.fn_sDefault(context); },
                [&](const AddressSetting& rule) { settings.*rule.pField = context.sHostAddress; },
            },
            row.cRule);
    }
    return settings;
}
