// File names and paths of a torrent: making names safe and refusing paths that
// would leave the task folder.
#include "CTorrentInfo.h"

#include <string_view>

namespace {
// Cuts a UTF-8 text to at most `limit` bytes without splitting a character.
size_t utf8Cut(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

bool hasParentElement(std::string_view path) {
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string_view element = path.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (element == "..")
            return true;
        if (slash == std::string_view::npos)
            return false;
        start = slash + 1;
    }
}
} // namespace

std::string CTorrentInfo::fn_sSanitizeName(const std::string& text) {
    std::string name = text;
    for (char& c : name) {
        switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
    if (name.size() <= MAX_NAME_BYTES)
        return name;
    // Too long: keep the last extension and shorten what comes before it.
    size_t dot = name.rfind('.');
    std::string_view extension;
    if (dot != std::string::npos)
        extension = std::string_view(name).substr(dot);
    if (extension.size() >= MAX_NAME_BYTES)
        return name.substr(0, utf8Cut(name, MAX_NAME_BYTES));
    size_t keep = utf8Cut(name, MAX_NAME_BYTES - extension.size());
    return name.substr(0, keep) + std::string(extension);
}

bool CTorrentInfo::fn_bValidatePaths() {
    for (CTorrentFileEntry& file : m_vFiles) {
        std::string& path = file.sPath;
        size_t first = path.find_first_not_of(' ');
        if (first == std::string::npos) {
            path.clear();
        } else {
            path.erase(path.find_last_not_of(' ') + 1);
            path.erase(0, first);
        }
        if (path.empty() || (path.size() > 1 && path[1] == ':') || path[0] == '\\' ||
            path[0] == '/' || path.find("..\\") != std::string::npos ||
            path.find("../") != std::string::npos || hasParentElement(path))
            return false;
    }
    return !m_vFiles.empty();
}
