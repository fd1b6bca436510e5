// Program links of video on demand: "lkvod://" + the torrent's address without its
// scheme + '?' + a query whose value after its first 6 characters is the program
// name, the info-hash being the 40 hexadecimal digits that end 8 characters before
// the '?' (the torrent file's name before ".torrent").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VodLink {
    uint8_t aInfoHash[20] = {};
    std::string sName;
    std::string sTorrentUrl; // "http://" + the text after "lkvod://" up to the '?'
};

// False when the text is not such a link: no "lkvod://" at its start, no '?' more
// than 56 characters after the start, or no 40 hexadecimal digits in their place.
[[nodiscard]] bool fn_bParseVodLink(std::string_view text, VodLink& link);
