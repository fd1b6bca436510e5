// The notification text of an OpenTorrentFile result, shown by the transfer page
// and when a torrent arrives on the command line.
#pragma once

#include "BridgeTypes.h"

#include <string>

[[nodiscard]] std::string fn_sOpenTorrentNotice(OpenTorrentResult result);
