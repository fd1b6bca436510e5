/*
 * Builds the HTML home page with one section per program kind, on-demand first and live second.
 * Each section lists the catalogue's programs under category headings, and every inserted name,
 * category and link is HTML-escaped.
 */
#include "HomePage.h"

#include "ProgramListPage.h"
#include "ServerText.h"

namespace {
void appendPrograms(std::string& page, const char* title, const std::vector<CatalogEntry>& catalog,
                    int32_t kind, const std::string& host) {
    page += "<h2>";
    page += title;
    page += "</h2>\n";
    bool any = false;
    fn_vVisitCatalog(
        catalog, kind, host,
        [&](const std::string& category) {
            // A new category closes the previous list first; `any` tells whether one is open, so
            // the first heading writes no closing tag.
            page += any ? "</ul>\n" : "";
            page += "<h3>" + fn_sHtmlEscape(category) + "</h3>\n<ul>\n";
            any = true;
        },
        [&](const CatalogEntry& program, const std::string& link) {
            page += "<li><a href=\"" + fn_sHtmlEscape(link) + "\">" +
                    fn_sHtmlEscape(program.sName) + "</a> (" + std::to_string(program.nClients) +
                    ")</li>\n";
        });
    // A kind with no programs gets a "-" paragraph instead of a list.
    page += any ? "</ul>\n" : "<p>-</p>\n";
}
} // namespace

std::string fn_sHomePage(const std::vector<CatalogEntry>& catalog, const std::string& host) {
    std::string page = "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\">"
                       "<title>Larkspur</title></head>\n<body>\n<h1>Larkspur</h1>\n";
    appendPrograms(page, "点播节目", catalog, PROGRAM_KIND_VOD, host);
    appendPrograms(page, "直播频道", catalog, PROGRAM_KIND_LIVE, host);
    page += "</body>\n</html>\n";
    return page;
}
