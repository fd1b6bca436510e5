/*
 * Parses the program list page by text search: fn_bParseProgramPage finds the VOD and LIVE
 * headings and the address cells, readSection splits a section into categories at "<th>" headers,
 * readPrograms walks a category's href links, and readProgram turns each link and its display text
 * into a ListedProgram. The result is built in a local ProgramPage and moved into the caller's
 * only on success.
 */
#include "ProgramPage.h"

#include "InfoHash.h"

namespace {
constexpr size_t NONE = std::string_view::npos;
constexpr std::string_view VOD_HEADING = "<th>VOD</th>";
constexpr std::string_view LIVE_HEADING = "<th>LIVE</th>";
constexpr std::string_view IP_LABEL = "<td>YOUR_IP</td>";
constexpr std::string_view MASK_LABEL = "<td>YOUR_MASK</td>";
constexpr std::string_view VOD_PREFIX = "lkvod://";
constexpr std::string_view LIVE_PREFIX = "lklive://";

// A program from its link and display name; false when the link breaks the rules.
bool readProgram(std::string_view link, std::string_view display, int32_t kind,
                 ListedProgram& program) {
    std::string url;
    std::string_view idText;
    if (kind == PROGRAM_KIND_VOD) {
        const size_t query = link.find('?');
        if (!link.starts_with(VOD_PREFIX) || query == NONE)
            return false;
        url = "http://";
        url += link.substr(VOD_PREFIX.size(), query - VOD_PREFIX.size());
        // The id is the torrent file's name without its extension.
        const size_t slash = url.rfind('/');
        const size_t dot = url.rfind('.');
        // The url always holds a '/' from its scheme; a last '.' before the last '/' means the
        // file name has no extension.
        if (dot == NONE || dot < slash)
            return false;
        idText = std::string_view(url).substr(slash + 1, dot - slash - 1);
    } else {
        if (!link.starts_with(LIVE_PREFIX))
            return false;
        // The id runs to the link's last '/'.
        const size_t slash = link.rfind('/');
        if (slash < LIVE_PREFIX.size())
            return false;
        idText = link.substr(LIVE_PREFIX.size(), slash - LIVE_PREFIX.size());
        url = link;
    }
    // The id text must be exactly 40 hexadecimal digits.
    if (!fn_bHexToHash(idText, program.cRecord.aId))
        return false;
    fn_vSetProgramName(program.cRecord, display);
    program.cRecord.nKind = kind;
    program.sLink = std::move(url);
    return true;
}

// The links of one category, from `from` to the category's end.
void readPrograms(std::string_view text, size_t from, size_t end, int32_t kind,
                  std::vector<ListedProgram>& programs) {
    // Each link is the quoted value after "href" and its display name the text from the next '>'
    // to the next '<'; the search resumes at that '<'.
    for (size_t at = from;;) {
        const size_t href = text.find("href", at);
        if (href == NONE || href >= end)
            return;
        const size_t open = text.find('"', href);
        if (open == NONE || open >= end)
            return;
        const size_t close = text.find('"', open + 1);
        if (close == NONE)
            return;
        const size_t nameStart = text.find('>', close + 1);
        if (nameStart == NONE || nameStart >= end)
            return;
        const size_t nameEnd = text.find('<', nameStart + 1);
        if (nameEnd == NONE)
            return;
        ListedProgram program;
        // A broken link ends the category, keeping the programs read before it.
        if (!readProgram(text.substr(open + 1, close - open - 1),
                         text.substr(nameStart + 1, nameEnd - nameStart - 1), kind, program))
            return;
        programs.push_back(std::move(program));
        at = nameEnd;
    }
}

// The categories of a section: each "<th>" header after `from` up to `end`.
std::vector<ProgramCategory> readSection(std::string_view text, size_t from, size_t end,
                                         int32_t kind) {
    std::vector<ProgramCategory> categories;
    size_t header = text.find("<th>", from);
    // Each category runs from its header to the next "<th>" inside the section or the section's
    // end; a header whose "</th>" is not before that end stops the section.
    while (header != NONE && header < end) {
        const size_t next = text.find("<th>", header + 1);
        const size_t categoryEnd = next != NONE && next < end ? next : end;
        const size_t nameEnd = text.find("</th>", header + 4);
        if (nameEnd == NONE || nameEnd >= categoryEnd)
            break;
        ProgramCategory& category = categories.emplace_back();
        category.sName = text.substr(header + 4, nameEnd - header - 4);
        readPrograms(text, nameEnd, categoryEnd, kind, category.vPrograms);
        // The last category reaches the section's end, so the loop ends there.
        header = categoryEnd == end ? NONE : next;
    }
    return categories;
}

// The value cell after an address label found at or after `from`. True when the
// label is absent (the value stays unset) or has a complete value cell.
bool readAddressCell(std::string_view text, size_t from, std::string_view label,
                     std::optional<std::string>& value) {
    const size_t at = text.find(label, from);
    // An absent label leaves the value as it was.
    if (at == NONE)
        return true;
    const size_t open = text.find("<td>", at + label.size());
    if (open == NONE)
        return false;
    const size_t close = text.find("</td>", open + 4);
    if (close == NONE)
        return false;
    value = std::string(text.substr(open + 4, close - open - 4));
    return true;
}
} // namespace

bool fn_bParseProgramPage(std::string_view body, ProgramPage& page) {
    // Text after the first zero byte is ignored.
    const std::string_view text = body.substr(0, body.find('\0'));
    const size_t vod = text.find(VOD_HEADING);
    if (vod == NONE)
        return false;
    const size_t live = text.find(LIVE_HEADING, vod);
    if (live == NONE)
        return false;
    // The IP label bounds the live section; without it the section runs to the text's end. Both
    // labels are searched from the LIVE heading.
    const size_t ip = text.find(IP_LABEL, live);
    ProgramPage parsed;
    if (!readAddressCell(text, live, IP_LABEL, parsed.sYourIp) ||
        !readAddressCell(text, live, MASK_LABEL, parsed.sYourMask))
        return false;
    parsed.vVod = readSection(text, vod + VOD_HEADING.size(), live, PROGRAM_KIND_VOD);
    parsed.vLive = readSection(text, live + LIVE_HEADING.size(), ip == NONE ? text.size() : ip,
                               PROGRAM_KIND_LIVE);
    page = std::move(parsed);
    return true;
}
