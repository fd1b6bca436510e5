// The program list page: HTML tables naming categories of video-on-demand programs
// ("lkvod://" links) and groups of live channels ("lklive://" links), and two cells
// with the client's address and network mask as the server sees them.
#pragma once

#include "ProgramRecord.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One program of the list. The link is the HTTP URL of the torrent file for a video
// on demand, the channel link as it stands on the page for a live channel.
struct ListedProgram {
    ProgramRecord cRecord;
    std::string sLink;
};

struct ProgramCategory {
    std::string sName;
    std::vector<ListedProgram> vPrograms;
};

struct ProgramPage {
    std::vector<ProgramCategory> vVod;
    std::vector<ProgramCategory> vLive;
    // Absent when the page has no such cell: the previous text stays.
    std::optional<std::string> sYourIp;
    std::optional<std::string> sYourMask;
};

// Parses a page body (up to its first zero byte). False when the page has no
// "<th>VOD</th>", no "<th>LIVE</th>" after it, or an address cell without its value
// cell: such a page changes nothing. A broken program link ends its category only.
[[nodiscard]] bool fn_bParseProgramPage(std::string_view body, ProgramPage& page);
