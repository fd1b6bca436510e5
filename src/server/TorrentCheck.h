// The check of a torrent a client hands over: it must load as a torrent and its
// info-hash must be the id it was asked for.
#pragma once

#include "ProgServerFrames.h"

#include <string>
#include <string_view>

enum class TorrentCheck { VALID, TOO_LARGE, NOT_A_TORRENT, WRONG_HASH };

// `name` receives the torrent's name when it is valid, `reason` a text for the
// status line when it is not.
[[nodiscard]] TorrentCheck fn_eCheckTorrent(const ProgramId& id, std::string_view torrent,
                                            std::string& name, std::string& reason);
