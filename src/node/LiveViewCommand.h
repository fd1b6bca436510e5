// larkspur-node live-view SOURCE --tracker URL: watches a live channel as a viewer,
// fetching it from the channel's peers, and serves it to players on the listen port.
#pragma once

#include "NodeOptions.h"

#include <array>
#include <cstdint>
#include <string>

// The channel id of an "lklive://" link (40 hex digits after the scheme, then
// optionally "/?name=...") or of 40 bare hex digits; false for anything else.
[[nodiscard]] bool fn_bParseChannelSource(const std::string& text, std::array<uint8_t, 20>& id);

// Exit status 0 after SIGINT/SIGTERM, 1 when the engines cannot start, 2 on bad
// arguments.
int fn_nRunLiveView(const NodeOptions& options);
