// larkspur-node live-source --origin URL --tracker URL [--name NAME]: publishes the
// stream of an origin stream server as a live channel and serves it to players on
// the listen port.
#pragma once

#include "NodeOptions.h"

// Exit status 0 after SIGINT/SIGTERM, 1 when the engines cannot start, 2 on bad
// arguments.
int fn_nRunLiveSource(const NodeOptions& options);
