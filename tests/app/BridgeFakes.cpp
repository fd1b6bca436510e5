/*
 * Implements the recording fakes the bridge tests drive. The panel keeps posted fetch requests
 * under a mutex and answers local-file lookups from a map the test fills. The engines log each
 * call as a short string in vCalls. A fake torrent is a file of 40 hex digits: loading one hands
 * out increasing task keys and remembers each key's hash, which fn_fProgress maps back to
 * mProgress by its first two digits. On destruction the engines copy their calls, record names and
 * contact limit into pTrail, so a test can still read them after the bridge has destroyed the
 * fake.
 */
#include "BridgeFakes.h"

#include "InfoHash.h"
#include "TestFiles.h"

#include <filesystem>

void CRecordingPanel::PostFetchedTorrent(std::unique_ptr<TorrentFetchRequest> request) {
    // The mutex guards m_vPosted, which fn_vTakePosted also reads.
    std::lock_guard<std::mutex> lock(m_mx);
    m_vPosted.push_back(std::move(request));
}

std::vector<std::unique_ptr<TorrentFetchRequest>> CRecordingPanel::fn_vTakePosted() {
    std::lock_guard<std::mutex> lock(m_mx);
    return std::move(m_vPosted);
}

std::optional<std::string> CRecordingPanel::FindLocalFile(const std::string&,
                                                          LocalFileOrder order) {
    // Every lookup is recorded, including those that find nothing, so tests can check the sequence
    // of orders asked.
    vAsked.push_back(order);
    const auto found = mLocalFiles.find(order);
    if (found == mLocalFiles.end())
        return std::nullopt;
    return found->second;
}

CFakeEngines::~CFakeEngines() {
    // The copy is made at destruction, so it includes calls the bridge makes while it is torn
    // down.
    if (pTrail)
        *pTrail = {vCalls, fn_vRecordNames(), cContactLimit};
}

FinalContact CFakeEngines::fn_eFinalContact(std::chrono::milliseconds limit) {
    const std::vector<std::string> names = fn_vRecordNames();
    // With records "<vod_play>..." then "<vod_stop>..." this logs "final contact after vod_stop";
    // with no records it logs "final contact after nothing".
    vCalls.push_back("final contact after " +
                     (names.empty() ? std::string("nothing") : names.back()));
    cContactLimit = limit;
    return eFinalContact;
}

bool CFakeEngines::fn_bStart(const EngineStartConfig& config, std::vector<std::string>& log,
                             std::string& error) {
    // The config is kept even when the start is refused, and "engines" is logged before the check,
    // so a failed start still leaves both.
    cConfig = config;
    vCalls.emplace_back("start engines");
    log.emplace_back("engines");
    if (bStartFails) {
        error = "refused by the test";
        return false;
    }
    return true;
}

bool CFakeEngines::fn_bLoadTaskInfo(const std::string& torrentPath, BTVODTaskInfo& info) {
    if (!fn_bFileExists(torrentPath))
        return false;
    const std::string text = fn_sReadFile(torrentPath);
    // Only exactly 40 characters that fn_bHexToHash accepts load; a trailing newline makes the
    // file 41 long, and it fails.
    if (text.size() != 40 || !fn_bHexToHash(text, info.aInfoHash))
        return false;
    // Keys run 0, 1, 2… in load order; loading the same file twice gives two keys.
    info.nTaskKey = m_nNextKey++;
    info.sName = std::filesystem::path(torrentPath).filename().string();
    mKeyHashes[info.nTaskKey] = text;
    return true;
}

bool CFakeEngines::fn_bStartTask(const BTVODTaskInfo& info, const std::string&) {
    // Only the first two hex characters are logged, which for a fake hash is the pair it repeats,
    // e.g. "start task aa".
    vCalls.push_back("start task " + fn_sHashToHex(info.aInfoHash).substr(0, 2));
    return true;
}

bool CFakeEngines::fn_bStartTaskFromFile(const std::string& torrentPath, BTVODTaskInfo& info) {
    // A failed load logs nothing.
    if (!fn_bLoadTaskInfo(torrentPath, info))
        return false;
    vCalls.push_back("start task from file " + fn_sHashToHex(info.aInfoHash).substr(0, 2));
    return true;
}

bool CFakeEngines::fn_bPublishTask(const std::string& mediaPath, const std::string&,
                                   const std::string& torrentPath, BTVODTaskInfo& info) {
    // The "media" file holds the two hex digits its hash repeats.
    if (!fn_bFileExists(mediaPath))
        return false;
    // A media file holding "ab" yields a torrent of "ab" repeated 20 times; any other content
    // length gives a torrent that is not 40 characters long, and the load then fails.
    fn_sWriteFakeTorrent(torrentPath, fn_sReadFile(mediaPath));
    return fn_bLoadTaskInfo(torrentPath, info);
}

void CFakeEngines::fn_vStopTask(const BTVODTaskInfo& info) {
    vCalls.push_back("stop task " + fn_sHashToHex(info.aInfoHash).substr(0, 2));
}

void CFakeEngines::fn_vDeleteTask(const BTVODTaskInfo& info, bool deleteFiles) {
    vCalls.push_back("delete task " + fn_sHashToHex(info.aInfoHash).substr(0, 2) +
                     (deleteFiles ? " with files" : ""));
}

bool CFakeEngines::fn_bFetchProgramTorrent(const ProgramRecord&, const std::string& destination,
                                           const std::string& url) {
    // The URL is recorded before the empty check, so a failed fetch still shows what was asked.
    sFetchedUrl = url;
    if (sFetchedTorrent.empty())
        return false;
    fn_vWriteFile(destination, sFetchedTorrent);
    return true;
}

float CFakeEngines::fn_fProgress(int32_t taskKey) {
    const auto hash = mKeyHashes.find(taskKey);
    if (hash == mKeyHashes.end())
        return 0;
    // For a key loaded from "aa…" with mProgress["aa"] = 100 this gives 100; an unknown key or
    // pair gives 0.
    const auto found = mProgress.find(hash->second.substr(0, 2));
    return found == mProgress.end() ? 0.0f : found->second;
}

bool CFakeEngines::fn_bGetPlayableFiles(std::vector<PlayableFileRecord>& files, int32_t taskKey) {
    // Task key 3 gives "/media/task3/a.rmvb" and "/media/task3/b.rm".
    files.clear();
    for (const char* name : {"a.rmvb", "b.rm"}) {
        PlayableFileRecord record;
        record.nTaskKey = taskKey;
        record.sFolder = "/media/task" + std::to_string(taskKey) + "/";
        record.sName = name;
        files.push_back(record);
    }
    return true;
}

bool CFakeEngines::fn_bBufferStatus(const PlayableFileRecord&, int32_t positionMs,
                                    int32_t& nearPercent, int32_t& farPercent) {
    // The position is logged; both percents come from nNear and nFar, and the result from
    // bReadable.
    vAskedPositions.push_back(positionMs);
    nearPercent = nNear;
    farPercent = nFar;
    return bReadable;
}

bool CFakeEngines::fn_bStartLiveChannel(const LiveChannelSettings& settings) {
    cLive = settings;
    vCalls.emplace_back("start channel");
    return true;
}

std::vector<std::string> CFakeEngines::fn_vRecordNames() const {
    std::vector<std::string> names;
    for (const std::string& record : vRecords) {
        const size_t end = record.find('>');
        // For "<vod_play>\n…" the '>' is at 9, so substr(1, 8) gives "vod_play"; a record without
        // '>' is kept whole.
        names.push_back(end == std::string::npos ? record : record.substr(1, end - 1));
    }
    return names;
}

std::string fn_sFakeHash(const std::string& pair) {
    std::string hash;
    // Twenty copies of a two-character pair make the 40 characters fn_bLoadTaskInfo requires; a
    // pair of another length does not.
    for (int i = 0; i < 20; ++i)
        hash += pair;
    return hash;
}

std::string fn_sWriteFakeTorrent(const std::string& path, const std::string& pair) {
    // Returns the path so a caller can write the file and use its path in one expression.
    fn_vWriteFile(path, fn_sFakeHash(pair));
    return path;
}
