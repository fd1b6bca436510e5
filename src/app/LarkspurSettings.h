// The application settings record: one member per key of the "Settings" section,
// read once at start and written back once at exit. Defaults, valid ranges and cuts
// live in the settings table (SettingsTable.h); a record made by
// fn_cDefaultSettings holds every default.
#pragma once

#include <cstdint>
#include <string>

struct LarkspurSettings {
    bool bAlwaysOnTop = false;
    bool bMute = false;
    int32_t nVolume = 0;
    std::string sLocalIP;
    int32_t nListenPort = 0;
    std::string sProgServAddr;
    int32_t nProgServPort = 0;
    int32_t nContactPeriod = 0; // ms
    int32_t nBatchDownloadPeriod = 0;
    int32_t nMaxNeighbor = 0;
    int32_t nScanNeighborPeriod = 0;
    int32_t nUpdateNeighborPeriod = 0;
    int32_t nReschedulePeriod = 0;
    int32_t nMaxOutputQueueLen = 0;
    int32_t nKeepAlivePeriod = 0;
    int32_t nSpeedUpdatePeriod = 0;
    int32_t nMaxUploadSpeed = 0; // bytes/s
    int32_t nMaxLanUploadSpeed = 0;
    int32_t nMaxDownloadSpeed = 0;
    int32_t nAvgPieceNum = 0;
    int32_t nMeergentPieceNum = 0;
    int32_t nEmergentDownloader = 0;
    std::string sLFSPath;
    int32_t nMaxHostNumPerReq = 0;
    int32_t nTrackerReqPeriod = 0;
    std::string sLocalTracker;
    int32_t nLocalMask = 0; // prefix bits
    bool bAutoAdjust = false;
    // The local share of downloading in percent, as the speed console shows it.
    int32_t nDownloadRate = 0;
    std::string sLiveTracker;
    int32_t nSearchLoop = 0;
    bool bFileLoop = false;
    // Media types included in the local search.
    bool bAVI = false, bMPG = false, bMPEG = false, bASF = false, bWMV = false, bRMVB = false,
         bRM = false, bSWF = false, bMP3 = false, bWMA = false, bRA = false, bWAV = false,
         bMOV = false, bFLV = false, bMID = false, bGIF = false, bBMP = false, bJPG = false;
    std::string sUpdateSvrUrl;

    bool operator==(const LarkspurSettings&) const = default;
};

// What the defaults depend on at run time.
struct SettingsContext {
    std::string sHostAddress; // the host's default address
    std::string sDataFolder;  // ends with '/'
};

[[nodiscard]] LarkspurSettings fn_cDefaultSettings(const SettingsContext& context);
