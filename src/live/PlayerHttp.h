// What the local stream server reads from and says to a media player: the request
// head it parses and the response heads it answers with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr size_t PLAYER_PATH_MAX = 128;

struct PlayerRequest {
    // Between "GET " and " HTTP/" on the request line, cut at 128 bytes; "/" when empty.
    std::string sPath = "/";
    // The head names the player kind the stream is framed for.
    bool bNSPlayer = false;
};

PlayerRequest fn_cParsePlayerRequest(std::string_view head);

enum PlayerAnswer { PLAYER_ANSWER_OK, PLAYER_ANSWER_NOT_FOUND };

// The response head, each line ended by "\r\n", then an empty line.
std::string fn_sPlayerResponseHead(PlayerAnswer answer);
