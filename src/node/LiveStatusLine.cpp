#include "LiveStatusLine.h"

#include <cstdio>

std::string fn_sLiveSourceStatusLine(const LiveSourceStatus& status) {
    char line[256];
    std::snprintf(line, sizeof(line),
                  "window %u%% (%u-%u), %.1f packets/s, origin %s (%llu connections), %d players",
                  status.nFillPercent, status.nFirst, status.nLast, status.dPacketsPerSecond,
                  fn_sOriginStateText(status.cStream.eOrigin),
                  static_cast<unsigned long long>(status.cStream.nOriginConnections),
                  status.cStream.nPlayers);
    return line;
}
