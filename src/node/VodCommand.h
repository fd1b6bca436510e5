// larkspur-node vod SOURCE [--watch] [--seed]: downloads a torrent (a .torrent path
// or an lkvod:// link) with a status line each second on standard error; --watch
// plays a virtual viewer and prints "vod_buffer" and "vod_play"; --seed keeps
// serving after completion.
#pragma once

#include "NodeOptions.h"

// 0 once every piece is verified (or on SIGINT/SIGTERM), 1 on a runtime failure
// (no peer at all for 120 s counts as one), 2 on bad input.
int fn_nRunVod(const NodeOptions& options);
