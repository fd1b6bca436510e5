// The playback window: turns the player's position in a RealMedia file into VOD
// pieces through the file's seek index, and reports how much of the next ~10 s
// (near) and ~20 s (far) is present.
#include "CBTVODLFS.h"

#include <algorithm>

namespace {
constexpr int64_t NEAR_WINDOW_MS = 10000;
constexpr int64_t FAR_WINDOW_MS = 20000;

// The first video stream with index entries, else the last audio stream.
const RmffTrack* fn_pChooseStream(const RmffFile& header) {
    for (const RmffTrack& track : header.vTracks)
        if (track.nType == RMFF_TRACK_TYPE_VIDEO && !track.vIndex.empty())
            return &track;
    const RmffTrack* audio = nullptr;
    for (const RmffTrack& track : header.vTracks)
        if (track.nType == RMFF_TRACK_TYPE_AUDIO)
            audio = &track;
    return audio;
}

int32_t fn_nPercentPresent(const CBTVODPieceBitmap& pieces, int64_t first, int64_t last) {
    if (first > last ||
        pieces.fn_bAllSet(static_cast<uint32_t>(first), static_cast<uint32_t>(last)))
        return 100;
    int64_t present = 0;
    for (int64_t i = first; i <= last; ++i)
        present += pieces.fn_bAllSet(static_cast<uint32_t>(i), static_cast<uint32_t>(i)) ? 1 : 0;
    return static_cast<int32_t>(present * 100 / (last - first + 1));
}
} // namespace

// The window and the percentages come from the bitmaps under the task mutex; the
// file's headers are read once (again once its seek index is present) under the
// task's header mutex, never under the task mutex.
bool CBTVODLFS::fn_bBufferStatus(const PlayableFileRecord& record, int32_t positionMs,
                                 int32_t& nearPercent, int32_t& farPercent) {
    nearPercent = farPercent = 0;
    const int64_t s = VODTaskEntry::VOD_PIECE;
    const int64_t offset = record.nOffset;
    const int64_t f = offset / s;
    int64_t endPiece = 0;
    EntryPtr entry;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        auto it = m_mTasks.find(record.nTaskKey);
        if (it == m_mTasks.end() || record.nOffset < 0 || record.nLength <= 0 ||
            int64_t{record.nOffset} + record.nLength > it->second->cInfo.nTotalLength)
            return false;
        entry = it->second;
        const int64_t d = entry->fn_nVodPerTorrentPiece();
        PlaybackWindow& window = entry->cWindow;
        endPiece = (s + offset + record.nLength - 1) / s;
        window.nEndPiece = static_cast<int32_t>(endPiece);
        window.nTailStart = static_cast<int32_t>(std::max<int64_t>(f, endPiece - 3 * d));

        // The file's first torrent piece's worth of data (no further than the file's
        // end) comes before anything else.
        for (int64_t o = f; o < std::min(f + d, endPiece); ++o) {
            if (!entry->cVodPieces.fn_bAllSet(static_cast<uint32_t>(o), static_cast<uint32_t>(o))) {
                window.nPlayPiece = static_cast<int32_t>(f);
                window.nFirstMissing = static_cast<int32_t>(o);
                return false;
            }
        }

        for (uint32_t p = static_cast<uint32_t>(f / d); p < entry->cTorrentPieces.fn_nBitCount();
             ++p) {
            if (entry->cTorrentPieces.fn_bTestBit(p))
                continue;
            uint32_t first = 0, last = 0;
            entry->fn_vVodRangeOf(p, first, last);
            window.nFirstMissing = static_cast<int32_t>(first);
            for (uint32_t i = first; i <= last; ++i) {
                if (!entry->cVodPieces.fn_bAllSet(i, i)) {
                    window.nFirstMissing = static_cast<int32_t>(i);
                    break;
                }
            }
            break;
        }
    }

    auto file = std::find_if(entry->vFiles.begin(), entry->vFiles.end(),
                             [&](const VODTaskFile& f) { return f.sName == record.sName; });
    if (file == entry->vFiles.end())
        return true;
    std::lock_guard<std::mutex> headers(entry->mxHeaders);
    const std::string path = entry->sFolder + file->sName;
    auto readHeaders = [&] {
        std::unique_ptr<RmffFile, RmffCloser> header(RmffOpen(path.c_str()));
        if (!header || RmffReadHeaders(header.get()) != RMFF_ERR_OK)
            return false;
        file->pHeader = std::move(header);
        return true;
    };
    if (!file->pHeader && !readHeaders())
        return false;

    // The seek index at the end of the file must be present as well.
    const int64_t tailStart = (int64_t{file->pHeader->cProp.nIndexOffset} + offset) / s;
    {
        std::lock_guard<std::mutex> guard(m_mxTasks);
        entry->cWindow.nTailStart = static_cast<int32_t>(tailStart);
        if (tailStart < endPiece &&
            !entry->cVodPieces.fn_bAllSet(static_cast<uint32_t>(tailStart),
                                          static_cast<uint32_t>(endPiece - 1)))
            return false;
    }
    // Headers read before the index arrived hold no index: read them once more.
    if (!file->bHeaderHasIndex) {
        if (!readHeaders())
            return false;
        file->bHeaderHasIndex = true;
    }

    // Walk the index backwards: F ends the far window, N the near window, P0 is the
    // index point at or before the position.
    int64_t far = offset, near = offset, play = offset;
    if (const RmffTrack* stream = fn_pChooseStream(*file->pHeader)) {
        const std::vector<RmffIndexEntry>& index = stream->vIndex;
        const int64_t position = positionMs;
        int state = 0;
        for (size_t j = index.size(); j-- > 1;) {
            if (state == 0 && index[j - 1].nTimestamp <= position + FAR_WINDOW_MS) {
                far = offset + index[j].nPosition;
                state = 1;
            } else if (state == 1 && index[j - 1].nTimestamp <= position + NEAR_WINDOW_MS) {
                near = offset + index[j].nPosition;
                state = 2;
            } else if (state == 2 && index[j].nTimestamp <= position) {
                play = offset + index[j].nPosition;
                break;
            }
        }
    }
    // Positions outside the file (a damaged index) are held to the file.
    auto clampPiece = [&](int64_t position) { return std::clamp(position / s, f, endPiece - 1); };
    const int64_t playPiece = clampPiece(play);
    std::lock_guard<std::mutex> guard(m_mxTasks);
    entry->cWindow.nPlayPiece = static_cast<int32_t>(playPiece);
    nearPercent = fn_nPercentPresent(entry->cVodPieces, playPiece, clampPiece(near));
    farPercent = fn_nPercentPresent(entry->cVodPieces, playPiece, clampPiece(far));
    return true;
}
