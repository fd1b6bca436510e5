/*
 * Parses a video-on-demand link into its info-hash, name and torrent URL.
 */
#include "ProgramLink.h"

#include "HashText.h"

bool fn_bParseVodLink(std::string_view text, VodLink& link) {
    constexpr std::string_view SCHEME = "lkvod://";
    if (text.substr(0, SCHEME.size()) != SCHEME)
        return false;
    const size_t question = text.find('?');
    // The hash starts 48 characters before the '?', so a '?' past 56 keeps it after the
    // 8-character scheme.
    if (question == std::string_view::npos || question <= 56)
        return false;
    VodLink parsed;
    if (!fn_bHexToHash(text.substr(question - 48, 40), parsed.aInfoHash))
        return false;
    parsed.sName = std::string(text.substr(std::min(question + 6, text.size())));
    parsed.sTorrentUrl =
        "http://" + std::string(text.substr(SCHEME.size(), question - SCHEME.size()));
    link = std::move(parsed);
    return true;
}
