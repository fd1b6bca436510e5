/*
 * Classifies a path by case-insensitive ASCII checks on its first or last few characters, and
 * rewrites loopback live-stream addresses for the library's mmsh client.
 */
#include "PlayerEngineChoice.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

std::string fn_sAsciiLower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string fn_sLowerHead(const std::string& path, size_t n) {
    return fn_sAsciiLower(std::string_view(path).substr(0, n));
}

std::string fn_sLowerTail(const std::string& path, size_t n) {
    // A path shorter than n is compared whole, so a two-character path never matches a
    // three-letter ending.
    return fn_sAsciiLower(path.size() < n ? std::string_view(path)
                                          : std::string_view(path).substr(path.size() - n));
}

template <size_t N>
bool fn_bOneOf(const std::string& text, const std::array<std::string_view, N>& choices) {
    return std::find(choices.begin(), choices.end(), text) != choices.end();
}

constexpr std::string_view kOwnLiveServer = "http://127.0.0.1:";

} // namespace

PlayerEngineChoice fn_cChoosePlayerEngine(const std::string& path) {
    PlayerEngineChoice choice;
    if (fn_bOneOf(fn_sLowerHead(path, 6), std::array<std::string_view, 2>{"mms://", "http:/"})) {
        choice.eEngine = EPlayerEngine::StreamControl;
        choice.eSource = EMediaSource::Network;
    }
    // This runs after the scheme test, so a local "song.mp3" gets the stream control but keeps the
    // Local source.
    if (fn_bOneOf(fn_sLowerTail(path, 3), std::array<std::string_view, 3>{"wma", "mp3", "wav"}))
        choice.eEngine = EPlayerEngine::StreamControl;
    return choice;
}

std::string fn_sMediaOpenAddress(const std::string& path) {
    if (fn_sLowerHead(path, kOwnLiveServer.size()) != kOwnLiveServer)
        return path;
    std::string_view rest = std::string_view(path).substr(kOwnLiveServer.size());
    size_t digits = 0;
    while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
        ++digits;
    bool portEnds = digits == rest.size() || rest[digits] == '/' || rest[digits] == '?';
    if (digits == 0 || digits > 5 || !portEnds)
        return path;
    return "mmsh://127.0.0.1:" + std::string(rest);
}

bool fn_bIsStillImagePath(const std::string& path) {
    return fn_bOneOf(fn_sLowerTail(path, 3), std::array<std::string_view, 3>{"jpg", "bmp", "gif"});
}
