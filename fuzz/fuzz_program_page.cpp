// Parses a program list page and checks what comes out: names that fit their field,
// kinds by section, links of the right form that carry the program's id. An input
// whose first byte is odd is read as a series of page fragments, so that generated
// inputs reach the sections and links; otherwise its bytes are the page.
#include "FuzzCheck.h"
#include "InfoHash.h"
#include "ProgramPage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Fragments of a page: whole parts and the pieces that can break them.
constexpr std::string_view FRAGMENTS[] = {
    "<th>VOD</th>",
    "<th>LIVE</th>",
    "<th>Category</th>",
    "<a href=\"lkvod://h:8080/t/00112233445566778899aabbccddeeff00112233.torrent?a\">Film</a>",
    "<a href=\"lklive://00112233445566778899AABBCCDDEEFF00112233/live\">Channel</a>",
    "<td>YOUR_IP</td><td>192.0.2.1</td>",
    "<td>YOUR_MASK</td><td>255.255.255.0</td>",
    "<th>",
    "</th>",
    "<td>",
    "</td>",
    "href",
    "\"",
    ">",
    "<",
    "?",
    "/",
    ".",
    "lkvod://",
    "lklive://",
    "0123456789abcdef0123456789ABCDEF01234567",
    "\xe4\xb8\xad",
    "a name of some length that goes on and on and on and on and on and on and on and on",
};
constexpr size_t FRAGMENT_COUNT = sizeof(FRAGMENTS) / sizeof(FRAGMENTS[0]);

std::string pageFrom(const uint8_t* data, size_t size) {
    std::string page;
    for (size_t i = 1; i < size; ++i)
        page += FRAGMENTS[data[i] % FRAGMENT_COUNT];
    return page;
}

void checkList(const std::vector<ProgramCategory>& list, int32_t kind, std::string_view prefix) {
    for (const ProgramCategory& category : list) {
        for (const ListedProgram& program : category.vPrograms) {
            const ProgramRecord& record = program.cRecord;
            check(record.nKind == kind);
            check(std::memchr(record.szName, '\0', sizeof(record.szName)) != nullptr);
            check(std::string_view(program.sLink).starts_with(prefix));
            std::string link = program.sLink;
            std::transform(link.begin(), link.end(), link.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            check(link.find(fn_sHashToHex(record.aId)) != std::string::npos);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string built = size > 0 && data[0] % 2 ? pageFrom(data, size) : std::string();
    std::string_view body = size > 0 && data[0] % 2
                                ? std::string_view(built)
                                : std::string_view(reinterpret_cast<const char*>(data), size);
    ProgramPage page;
    if (!fn_bParseProgramPage(body, page)) {
        check(page.vVod.empty() && page.vLive.empty());
        return 0;
    }
    check(body.find("<th>VOD</th>") != std::string_view::npos);
    checkList(page.vVod, PROGRAM_KIND_VOD, "http://");
    checkList(page.vLive, PROGRAM_KIND_LIVE, "lklive://");
    return 0;
}
