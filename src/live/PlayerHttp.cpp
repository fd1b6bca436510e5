/*
 * Parses a media player's request head and builds the fixed response head the local stream server
 * sends back. Only the first line is read for the path, while the player kind is looked for
 * anywhere in the head.
 */
#include "PlayerHttp.h"

#include <algorithm>
#include <cctype>

namespace {
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char wanted, char got) {
               // Only the text side is upper-cased, so the prefix must be written in upper case.
               return std::toupper(static_cast<unsigned char>(got)) == wanted;
           });
}
} // namespace

PlayerRequest fn_cParsePlayerRequest(std::string_view head) {
    PlayerRequest request;
    request.bNSPlayer = head.find("NSPlayer") != std::string_view::npos;
    // With no "\r\n" in the head, find gives npos and the whole head counts as the request line.
    std::string_view line = head.substr(0, head.find("\r\n"));
    if (!startsWithNoCase(line, "GET "))
        return request;
    line.remove_prefix(4);
    // Without " HTTP/" end is npos and the path runs to the end of the line: "GET /live" gives
    // "/live".
    size_t end = line.find(" HTTP/");
    std::string_view path = line.substr(0, end);
    path = path.substr(0, PLAYER_PATH_MAX);
    // An empty path keeps the default "/".
    if (!path.empty())
        request.sPath.assign(path);
    return request;
}

std::string fn_sPlayerResponseHead(PlayerAnswer answer) {
    std::string head =
        answer == PLAYER_ANSWER_OK ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n";
    head += "Server: Rex/9.0.0.2980\r\n"
            "Cache-Control: no-cache\r\n"
            "Pragma: no-cache\r\n"
            "Pragma: client-id=3317779391\r\n"
            "Pragma: features=\"broadcast,playlist\"\r\n"
            "Content-Type: application/x-mms-framed\r\n"
            "Connection: Close\r\n"
            "\r\n";
    return head;
}
