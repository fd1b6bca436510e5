#include "CommandLineTarget.h"

#include "HttpUrl.h"
#include "InfoHash.h"

#include <filesystem>
#include <strings.h>
#include <unistd.h>

namespace {
// The '?' of a video-on-demand link must stand beyond this index.
constexpr size_t VOD_QUERY_MIN_INDEX = 57;
// The name starts after "?KKKK=".
constexpr size_t VOD_NAME_OFFSET = 6;
// The info-hash ends this many characters before the '?' (".torrent").
constexpr size_t VOD_HASH_END_GAP = 8;
constexpr size_t HASH_DIGITS = 40;
constexpr size_t LIVE_MIN_LENGTH = 52;
constexpr size_t LIVE_NAME_INDEX = 56;

// A file counts only if it is a regular file that access() finds readable; a directory or a broken
// link opens nothing.
bool isReadableFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), R_OK) == 0;
}
} // namespace

std::optional<PlayLinkRequest> fn_cParseVodLink(std::string_view text) {
    if (!text.starts_with(VOD_LINK_SCHEME))
        return std::nullopt;
    const size_t query = text.find('?');
    // Requiring the '?' at index 57 or later keeps hashStart at 9 or more. So the 40 hash digits
    // never reach into the 8-character scheme and the subtraction cannot wrap.
    if (query == std::string_view::npos || query < VOD_QUERY_MIN_INDEX)
        return std::nullopt;
    PlayLinkRequest request;
    request.eKind = PROGRAM_KIND_VOD;
    // Example: a '?' at index 70 puts the hash at characters 22 to 61 and ".torrent" at 62 to 69.
    const size_t hashStart = query - VOD_HASH_END_GAP - HASH_DIGITS;
    fn_nHexPairsToHash(text.substr(hashStart, HASH_DIGITS), request.aHash.data());
    // The name stays empty when nothing follows "?KKKK=".
    if (query + VOD_NAME_OFFSET < text.size())
        request.sName = fn_sPercentDecode(text.substr(query + VOD_NAME_OFFSET));
    request.sTorrentUrl = "http://";
    request.sTorrentUrl += text.substr(VOD_LINK_SCHEME.size(), query - VOD_LINK_SCHEME.size());
    return request;
}

std::optional<PlayLinkRequest> fn_cParseLiveLink(std::string_view text) {
    if (!text.starts_with(LIVE_LINK_SCHEME) || text.size() < LIVE_MIN_LENGTH)
        return std::nullopt;
    PlayLinkRequest request;
    request.eKind = PROGRAM_KIND_LIVE;
    // The hash starts right after the 9-character scheme.
    fn_nHexPairsToHash(text.substr(LIVE_LINK_SCHEME.size(), HASH_DIGITS), request.aHash.data());
    // A live link of 60 characters takes its last 4 as the name; one of 52 to 56 characters has an
    // empty name.
    if (text.size() > LIVE_NAME_INDEX)
        request.sName = fn_sPercentDecode(text.substr(LIVE_NAME_INDEX));
    return request;
}

CommandLineTarget fn_cParseSavedCommandLine(std::string_view saved) {
    // At most one quote is dropped from each end. The trailing one is removed first, so a lone
    // "\"" becomes empty.
    if (saved.ends_with('"'))
        saved.remove_suffix(1);
    if (saved.starts_with('"'))
        saved.remove_prefix(1);
    CommandLineTarget target;
    // A text with the VOD scheme returns here even when it does not parse, so it is never tried as
    // a file path.
    if (saved.starts_with(VOD_LINK_SCHEME)) {
        if (auto link = fn_cParseVodLink(saved)) {
            target.eKind = CommandLineTargetKind::Link;
            target.cLink = std::move(*link);
        }
        return target;
    }
    if (auto link = fn_cParseLiveLink(saved)) {
        target.eKind = CommandLineTargetKind::Link;
        target.cLink = std::move(*link);
        return target;
    }
    const std::string path(saved);
    const size_t dot = path.rfind('.');
    // A path without any '.' is rejected before the file check.
    if (dot == std::string::npos || !isReadableFile(path))
        return target;
    // Only the text after the last '.' is compared, without regard to case, so "/m/A.TORRENT" is a
    // torrent file.
    target.eKind = strcasecmp(path.c_str() + dot + 1, "torrent") == 0
                       ? CommandLineTargetKind::TorrentFile
                       : CommandLineTargetKind::MediaFile;
    target.sPath = path;
    return target;
}
