// Parsing a 4 MiB program list page made of small categories: the first three
// quarters hold one program each, the last quarter (the live section's tail) holds
// categories without any link, the shape a page server with many empty groups sends.
// Prints the best of five parse times and the throughput.
#include "ProgramPage.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {
constexpr size_t PAGE_SIZE = 4 * 1024 * 1024;
constexpr int ROUNDS = 5;

std::string hexId(size_t n) {
    char text[41];
    std::snprintf(text, sizeof(text), "%040zx", n);
    return text;
}

std::string makePage() {
    std::string page = "<html><body><table>\n<tr><th>VOD</th></tr>\n";
    size_t n = 0;
    while (page.size() < PAGE_SIZE * 3 / 8) {
        page += "<tr><th>C" + std::to_string(n) + "</th></tr><tr><td><a href=\"lkvod://h/t/" +
                hexId(n) + ".torrent?x\">F" + std::to_string(n) + "</a></td></tr>\n";
        ++n;
    }
    page += "</table><table>\n<tr><th>LIVE</th></tr>\n";
    while (page.size() < PAGE_SIZE * 3 / 4) {
        page += "<tr><th>L" + std::to_string(n) + "</th></tr><tr><td><a href=\"lklive://" +
                hexId(n) + "/s\">S" + std::to_string(n) + "</a></td></tr>\n";
        ++n;
    }
    while (page.size() < PAGE_SIZE) {
        page += "<tr><th>E" + std::to_string(n) + "</th></tr><tr><td>none yet</td></tr>\n";
        ++n;
    }
    page += "</table><table><tr><td>YOUR_IP</td><td>203.0.113.7</td></tr></table></body></html>";
    return page;
}
} // namespace

int main() {
    const std::string page = makePage();
    double best = 1e9;
    size_t programs = 0;
    size_t categories = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto start = std::chrono::steady_clock::now();
        ProgramPage parsed;
        if (!fn_bParseProgramPage(page, parsed)) {
            std::printf("program page: the benchmark page was refused\n");
            return 1;
        }
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = took < best ? took : best;
        programs = 0;
        categories = parsed.vVod.size() + parsed.vLive.size();
        for (const auto* list : {&parsed.vVod, &parsed.vLive})
            for (const ProgramCategory& category : *list)
                programs += category.vPrograms.size();
    }
    std::printf("program page: %zu bytes, %zu categories, %zu programs: best %.4f s (%.1f MiB/s)\n",
                page.size(), categories, programs, best, page.size() / best / (1024.0 * 1024.0));
    return 0;
}
