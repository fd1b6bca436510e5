/*
 * Formats the two once-a-second status lines from snapshot structs filled by the live commands.
 * Both write into a fixed 256-byte buffer, so a longer line is cut to 255 characters instead of
 * overflowing.
 */
#include "LiveStatusLine.h"

#include <cstdio>

std::string fn_sLiveSourceStatusLine(const LiveSourceStatus& status) {
    char line[256];
    // The 64-bit counters are cast to unsigned long long so they match %llu on every platform.
    std::snprintf(line, sizeof(line),
                  "window %u%% (%u-%u), %.1f packets/s, origin %s (%llu connections), %d players, "
                  "uploaded %llu bytes",
                  status.nFillPercent, status.nFirst, status.nLast, status.dPacketsPerSecond,
                  fn_sOriginStateText(status.cStream.eOrigin),
                  static_cast<unsigned long long>(status.cStream.nOriginConnections),
                  status.cStream.nPlayers, static_cast<unsigned long long>(status.nUploaded));
    return line;
}

std::string fn_sLiveViewStatusLine(const LiveViewStatus& status) {
    char line[256];
    // Rates arrive in bytes per second and are shown divided by 1024, so 12288 B/s prints as "12.0
    // KB/s".
    std::snprintf(line, sizeof(line),
                  "window %u%%, %s, %d neighbours, down %.1f KB/s, up %.1f KB/s, packets %llu "
                  "stubs %llu, received %llu bytes, uploaded %llu bytes",
                  status.nFillPercent, status.sState, status.nNeighbours,
                  status.dDownBytesPerSecond / 1024.0, status.dUpBytesPerSecond / 1024.0,
                  static_cast<unsigned long long>(status.nPackets),
                  static_cast<unsigned long long>(status.nStubs),
                  static_cast<unsigned long long>(status.nReceived),
                  static_cast<unsigned long long>(status.nUploaded));
    return line;
}
