// The task descriptor of a loaded torrent.
#pragma once

#include "BTVODTaskInfo.h"
#include "CTorrentInfo.h"

#include <string>

// Fills everything but the task key. Refuses a torrent whose content is 2 GiB or
// more, since the descriptor's lengths are 32-bit; `error`, when given, says why.
[[nodiscard]] bool fn_bFillTaskInfo(const CTorrentInfo& torrent, BTVODTaskInfo& info,
                                    std::string* error = nullptr);
