// A torrent file read into the metadata the tracker client and the video-on-demand
// engine work from, and the writer of single-file torrents for published media.
#pragma once

#include "CByteBuffer.h"
#include "InfoHash.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CBencodeNode;

// Optional digests of a file or of the whole content.
struct CTorrentDigests {
    std::array<uint8_t, 20> aSha1{};
    std::array<uint8_t, 16> aEd2k{};
    std::array<uint8_t, 24> aTiger{};
    bool bSha1 = false;
    bool bEd2k = false;
    bool bTiger = false;
};

struct CTorrentFileEntry {
    std::string sPath; // UTF-8 path elements joined with '/'
    int64_t nLength = 0;
    CTorrentDigests cDigests;
};

// A tracker URL and the index of its tier in "announce-list" (0 for "announce").
struct CTrackerEntry {
    std::string sUrl;
    int32_t nTier = 0;
};

class CTorrentInfo {
public:
    static constexpr int64_t MAX_FILE_SIZE = 20 * 1024 * 1024;
    static constexpr uint32_t MAX_PIECES = 209716;
    static constexpr size_t MAX_FILES = 8192;
    static constexpr int64_t MAX_PATH_ELEMENTS = 32;
    // Tracker URLs kept from one torrent; more would flood the tracker engine.
    static constexpr size_t MAX_TRACKERS = 256;
    // Longest file name: the file systems' limit, in bytes.
    static constexpr size_t MAX_NAME_BYTES = 255;
    static constexpr int32_t MAKE_PIECE_LENGTH = 262144;

    // Progress of fn_bMakeTorrent: bytes hashed so far of the total.
    using Progress = std::function<void(int64_t done, int64_t total)>;

    // Each of these replaces what the object held. `error`, when given, receives the
    // reason of a failure.
    [[nodiscard]] bool fn_bLoadTorrentFile(const std::string& path, std::string* error = nullptr);
    [[nodiscard]] bool fn_bParseTorrent(const CByteBuffer& buffer, std::string* error = nullptr);
    [[nodiscard]] bool fn_bReadTree(const CBencodeNode* root, std::string* error = nullptr);
    void fn_vReset();
    [[nodiscard]] bool fn_bValidatePaths();
    // Writes a single-file torrent for a media file with the real SHA-1 of every
    // 262144-byte piece, announcing to `announceUrl`. `error`, when given, receives
    // the reason of a refusal.
    [[nodiscard]] bool fn_bMakeTorrent(const std::string& mediaPath, const std::string& name,
                                       const std::string& torrentPath,
                                       const std::string& announceUrl,
                                       const Progress& progress = nullptr,
                                       std::string* error = nullptr);
    // One path element made safe as a file name.
    static std::string fn_sSanitizeName(const std::string& text);

    bool fn_bIsValid() const { return m_bValid; }
    bool fn_bHasWarning() const { return m_bWarning; }
    const uint8_t* fn_pGetInfoHash() const { return m_aInfoHash.data(); }
    const CTorrentDigests& fn_rGetDigests() const { return m_cDigests; }
    int64_t fn_nGetTotalLength() const { return m_nTotalLength; }
    uint32_t fn_nGetPieceLength() const { return m_nPieceLength; }
    uint32_t fn_nGetPieceCount() const { return m_nPieceCount; }
    const std::string& fn_rGetPieceHashes() const { return m_sPieceHashes; }
    const std::string& fn_sGetName() const { return m_sName; }
    const std::vector<CTorrentFileEntry>& fn_rGetFiles() const { return m_vFiles; }
    const std::string& fn_sGetPrimaryTracker() const { return m_sPrimaryTracker; }
    bool fn_bHasAnnounce() const { return m_bHasAnnounce; }
    const CTrackerEntry& fn_rGetAnnounce() const { return m_cAnnounce; }
    const std::vector<CTrackerEntry>& fn_rGetTrackers() const { return m_vTrackers; }
    uint32_t fn_nGetCodePage() const { return m_nCodePage; }
    const std::string& fn_sGetComment() const { return m_sComment; }
    uint32_t fn_nGetCreationDate() const { return m_nCreationDate; }
    const std::string& fn_sGetCreatedBy() const { return m_sCreatedBy; }

private:
    bool fn_bFail(std::string* error, const char* reason);
    void fn_vReadHeader(const CBencodeNode* root);
    bool fn_bReadFiles(const CBencodeNode* info, class CCodePageConverter& converter,
                       std::string* error);

    bool m_bValid = false;
    bool m_bWarning = false;
    InfoHash m_aInfoHash{};
    CTorrentDigests m_cDigests;
    int64_t m_nTotalLength = 0;
    uint32_t m_nPieceLength = 0;
    uint32_t m_nPieceCount = 0;
    std::string m_sPieceHashes;
    std::string m_sName;
    std::vector<CTorrentFileEntry> m_vFiles;
    std::string m_sPrimaryTracker;
    bool m_bHasAnnounce = false;
    CTrackerEntry m_cAnnounce;
    std::vector<CTrackerEntry> m_vTrackers;
    uint32_t m_nCodePage = 0;
    std::string m_sComment;
    uint32_t m_nCreationDate = 0;
    std::string m_sCreatedBy;
    // Reads a whole torrent file; keeps its area between loads.
    CByteBuffer m_cReadBuffer;
};
