/*
 * Reads and writes the media record header: root lines that each end in a blank and a ten-digit
 * count, a "###" line, then two hexadecimal update markers. fn_eReadRecordHeader fills a
 * RecordHeader line by line through CRecordLineReader, notes the byte offsets of each count, the
 * start marker and the body, and leaves the stream at the body. The writers emit the same
 * fixed-width fields, so a count or marker can be rewritten without shifting later bytes.
 */
#include "MediaRecordText.h"

#include "CRecordLineReader.h"

#include <charconv>

namespace {
constexpr std::string_view END_OF_ROOTS = "###";
constexpr std::string_view START_MARKER = "update_start: ";
constexpr std::string_view END_MARKER = "update_end: ";

bool parseDigits(std::string_view text, int base, uint64_t& value) {
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

bool parseMarker(std::string_view line, std::string_view name, uint64_t& value) {
    // The text after the name must be exactly 8 hexadecimal digits: "update_start: 0000012a" reads
    // as 0x12a, and 7 or 9 digits are malformed.
    return fn_bStartsWith(line, name) && line.size() == name.size() + 8 &&
           parseDigits(line.substr(name.size()), 16, value);
}

// "<root> <10 digits>"; the root itself may hold blanks.
bool parseRootLine(std::string_view line, uint64_t lineAt, RootLine& root) {
    // The line needs at least a one-character root, a blank and ten digits, with the blank just
    // before the last ten characters.
    if (line.size() < COUNT_DIGITS + 2 || line[line.size() - COUNT_DIGITS - 1] != ' ')
        return false;
    const std::string_view digits = line.substr(line.size() - COUNT_DIGITS);
    if (!parseDigits(digits, 10, root.nCount))
        return false;
    root.sRoot = std::string(line.substr(0, line.size() - COUNT_DIGITS - 1));
    // Example: "/home/ 0000000042" read at offset 0 is 17 bytes long, so nCountAt = 0 + 17 - 10 =
    // 7, the count's first digit.
    root.nCountAt = lineAt + line.size() - COUNT_DIGITS;
    // A root that does not both start and end with '/' makes the whole header malformed.
    return root.sRoot.size() > 0 && root.sRoot.front() == '/' && root.sRoot.back() == '/';
}
} // namespace

const RootLine* RecordHeader::fn_pRootOf(std::string_view path) const {
    const RootLine* best = nullptr;
    // The longest prefix wins, so with roots "/" and "/home/", "/home/a.avi" maps to "/home/".
    // Roots of equal length keep the first one listed.
    for (const RootLine& root : vRoots)
        if (fn_bStartsWith(path, root.sRoot) && (!best || root.sRoot.size() > best->sRoot.size()))
            best = &root;
    return best;
}

HeaderRead fn_eReadRecordHeader(std::FILE* file, RecordHeader& header) {
    // Reset first so nothing from an earlier header survives. After a failure the header may still
    // hold the roots read so far.
    header = RecordHeader{};
    CRecordLineReader reader(file, 0);
    RecordLine line;
    for (;;) {
        if (reader.fn_eNext(line) != LineRead::Line)
            return HeaderRead::Malformed;
        if (line.sText == END_OF_ROOTS)
            break;
        RootLine root;
        // The cap is checked before parsing, so a root line past the 4096th fails even when it is
        // well formed.
        if (header.vRoots.size() >= MAX_ROOT_LINES || !parseRootLine(line.sText, line.nAt, root))
            return HeaderRead::Malformed;
        header.vRoots.push_back(std::move(root));
    }
    if (reader.fn_eNext(line) != LineRead::Line ||
        !parseMarker(line.sText, START_MARKER, header.nUpdateStart))
        return HeaderRead::Malformed;
    header.nStartMarkerAt = line.nAt;
    if (reader.fn_eNext(line) != LineRead::Line ||
        !parseMarker(line.sText, END_MARKER, header.nUpdateEnd))
        return HeaderRead::Malformed;
    header.nBodyAt = reader.fn_nOffset();
    // Two zero markers mean no update is in progress. Otherwise the start must not lie before the
    // body, and the end must not lie before the start.
    if (header.fn_bUpdating() &&
        (header.nUpdateStart < header.nBodyAt || header.nUpdateEnd < header.nUpdateStart))
        return HeaderRead::Malformed;
    // The stream is placed at the body start explicitly, so callers read file lines from there
    // however far the reader consumed.
    if (std::fseek(file, static_cast<long>(header.nBodyAt), SEEK_SET) != 0)
        return HeaderRead::Malformed;
    return HeaderRead::Ok;
}

std::string fn_sCountText(uint64_t count) {
    char text[COUNT_DIGITS + 1];
    std::snprintf(text, sizeof text, "%010llu",
                  static_cast<unsigned long long>(count > MAX_ROOT_COUNT ? MAX_ROOT_COUNT : count));
    return text;
}

std::string fn_sRootLine(const std::string& root, uint64_t count) {
    return root + " " + fn_sCountText(count) + "\n";
}

std::string fn_sMarkerLines(uint64_t start, uint64_t end) {
    char text[64];
    // %08llx is only a minimum width; values up to MAX_RECORD_BYTES print exactly the 8 digits
    // that parseMarker requires.
    std::snprintf(text, sizeof text, "update_start: %08llx\nupdate_end: %08llx\n",
                  static_cast<unsigned long long>(start), static_cast<unsigned long long>(end));
    return text;
}

std::string fn_sFreshRecord(const std::vector<std::string>& roots) {
    std::string text;
    for (const std::string& root : roots)
        text += fn_sRootLine(root, 0);
    // A fresh record carries zero markers, which fn_bUpdating reads as no update in progress.
    return text + "###\n" + fn_sMarkerLines(0, 0);
}
