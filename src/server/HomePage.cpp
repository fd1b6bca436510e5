#include "HomePage.h"

#include "ProgramListPage.h"
#include "ServerText.h"

namespace {
void appendPrograms(std::string& page, const char* title, const std::vector<CatalogEntry>& catalog,
                    int32_t kind, const std::string& host) {
    page += "<h2>";
    page += title;
    page += "</h2>\n";
    const std::string* category = nullptr;
    bool any = false;
    for (const CatalogEntry& program : catalog) {
        if (program.nKind != kind)
            continue;
        if (!category || *category != program.sCategory) {
            page += category ? "</ul>\n" : "";
            category = &program.sCategory;
            page += "<h3>" + fn_sHtmlEscape(program.sCategory) + "</h3>\n<ul>\n";
        }
        const std::string link =
            kind == PROGRAM_KIND_VOD ? fn_sVodLink(host, program) : fn_sLiveLink(program);
        page += "<li><a href=\"" + fn_sHtmlEscape(link) + "\">" + fn_sHtmlEscape(program.sName) +
                "</a> (" + std::to_string(program.nClients) + ")</li>\n";
        any = true;
    }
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
