/*
 * Builds the program list page for the client and walks the catalogue for both pages.
 * fn_vVisitCatalog, shared with the home page, keeps the catalogue's order and filters by kind. It
 * reports a category each time it differs from the previous matching entry's, then each program
 * with its link: an lkvod link through the host's torrent path for on-demand programs, an lklive
 * link by id otherwise. fn_sProgramListBody leaves the page open, and fn_sProgramListTail closes
 * it after the address rows.
 */
#include "ProgramListPage.h"

#include "InfoHash.h"
#include "ServerText.h"

namespace {
// One section: its heading, then per category a header row and its links.
void appendSection(std::string& page, const char* heading, const std::vector<CatalogEntry>& catalog,
                   int32_t kind, const std::string& host) {
    page += "<table>\n<tr><th>";
    page += heading;
    page += "</th></tr>\n";
    fn_vVisitCatalog(
        catalog, kind, host,
        [&](const std::string& category) { page += "<tr><th>" + category + "</th></tr>\n"; },
        [&](const CatalogEntry& program, const std::string& link) {
            page += "<tr><td><a href=\"" + link + "\">" + fn_sPageName(program.sName) +
                    "</a></td></tr>\n";
        });
    page += "</table>\n";
}
} // namespace

void fn_vVisitCatalog(
    const std::vector<CatalogEntry>& catalog, int32_t kind, const std::string& host,
    const std::function<void(const std::string& category)>& onCategory,
    const std::function<void(const CatalogEntry& program, const std::string& link)>& onProgram) {
    // Categories are compared only with the previous entry of the same kind, so a category that
    // comes back after another one is announced again.
    const std::string* category = nullptr;
    for (const CatalogEntry& program : catalog) {
        if (program.nKind != kind)
            continue;
        if (!category || *category != program.sCategory) {
            category = &program.sCategory;
            onCategory(program.sCategory);
        }
        onProgram(program,
                  kind == PROGRAM_KIND_VOD ? fn_sVodLink(host, program) : fn_sLiveLink(program));
    }
}

std::string fn_sVodLink(const std::string& host, const CatalogEntry& program) {
    return "lkvod://" + host + "/torrents/" + fn_sHashToHex(program.aId.data()) +
           ".torrent?name=" + fn_sPageName(program.sName);
}

std::string fn_sLiveLink(const CatalogEntry& program) {
    return "lklive://" + fn_sHashToHex(program.aId.data()) +
           "/?name=" + fn_sPageName(program.sName);
}

std::string fn_sProgramListBody(const std::vector<CatalogEntry>& catalog, const std::string& host) {
    std::string page = "<html>\n<head><meta charset=\"utf-8\"><title>Larkspur</title></head>\n"
                       "<body>\n";
    // About 160 bytes per program plus 512 for the frame, to spare regrowth while appending.
    page.reserve(catalog.size() * 160 + 512);
    appendSection(page, "VOD", catalog, PROGRAM_KIND_VOD, host);
    appendSection(page, "LIVE", catalog, PROGRAM_KIND_LIVE, host);
    return page;
}

std::string fn_sProgramListTail(const std::string& yourIp, const std::string& yourMask) {
    return "<table>\n<tr><td>YOUR_IP</td><td>" + yourIp + "</td></tr>\n<tr><td>YOUR_MASK</td><td>" +
           yourMask + "</td></tr>\n</table>\n</body>\n</html>\n";
}
