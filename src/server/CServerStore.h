// What larkspur-server keeps: the clients and the programs each offers, the program
// catalogue with its categories, the torrents of the video-on-demand programs, the
// usage records and traffic reports, and the portal's settings. One store works on
// one database connection and is used by one thread at a time.
#pragma once

#include "CProgContact.h"
#include "Database.h"
#include "UsageReportParser.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The category of a program nobody has categorised.
inline constexpr const char* DEFAULT_CATEGORY = "最新节目";

// A program as the portal lists it.
struct CatalogEntry {
    ProgramId aId{};
    int32_t nKind = PROGRAM_KIND_VOD;
    std::string sName;
    std::string sCategory;
    int64_t nClients = 0; // present clients offering it
    bool operator==(const CatalogEntry&) const = default;
};

// A program as the administrator lists it: also the absent ones.
struct ProgramListing {
    CatalogEntry cEntry;
    bool bTorrentHeld = false;
};

struct StoredUsageRecord {
    int64_t nSeq = 0;
    ClientKey cClient;
    int64_t nReceivedAt = 0;
    UsageRecord cRecord;
};

enum class SpeedDirection { DOWNLOAD, UPLOAD };

struct SpeedReport {
    SpeedDirection eDirection = SpeedDirection::DOWNLOAD;
    std::string sTask;
    int64_t nSpeed = 0;
    std::string sAddress;
};

class CServerStore {
public:
    explicit CServerStore(std::unique_ptr<CDatabase> database);

    // Records the contact and applies the changes in order; `missing` receives up to
    // `maxMissing` of the client's video-on-demand ids whose torrents are not held.
    [[nodiscard]] DbResult fn_eApplyChanges(const ClientKey& client,
                                            const std::string& reportedAddress,
                                            const std::vector<ProgramChange>& changes, int64_t now,
                                            size_t maxMissing, std::vector<ProgramId>& missing);
    [[nodiscard]] DbResult fn_eStoreUsageRecords(const ClientKey& client,
                                                 const std::vector<UsageRecord>& records,
                                                 int64_t now);
    // The caller has checked that `torrent` is a torrent whose info-hash is `id`.
    [[nodiscard]] DbResult fn_eStoreTorrent(const ProgramId& id, const std::string& name,
                                            const std::string& torrent, int64_t now);
    // Empty when the torrent is not held.
    [[nodiscard]] DbResult fn_eLoadTorrent(const ProgramId& id,
                                           std::optional<std::string>& torrent);
    // Programs of clients whose last contact is not before `presentSince`.
    [[nodiscard]] DbResult fn_eLoadCatalog(int64_t presentSince,
                                           std::vector<CatalogEntry>& catalog);
    [[nodiscard]] DbResult fn_eListPrograms(int64_t presentSince,
                                            std::vector<ProgramListing>& programs);
    [[nodiscard]] DbResult fn_eSetCategory(const ProgramId& id, const std::string& category);
    [[nodiscard]] DbResult fn_eSetSetting(const std::string& key, const std::string& value);
    [[nodiscard]] DbResult fn_eLoadSettings(std::map<std::string, std::string>& settings);
    [[nodiscard]] DbResult fn_eStoreSpeedReport(const SpeedReport& report, int64_t now);
    [[nodiscard]] DbResult fn_eReadSpeedReports(std::vector<SpeedReport>& reports);
    // Records stored after `afterSeq`, oldest first, at most `limit`.
    [[nodiscard]] DbResult fn_eReadUsageRecords(int64_t afterSeq, size_t limit,
                                                std::vector<StoredUsageRecord>& records);
    [[nodiscard]] DbResult fn_eCountUsageRecords(int64_t& count);

private:
    std::unique_ptr<CDatabase> m_pDatabase;
};
