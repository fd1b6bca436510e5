// larkspur-node info TORRENT: prints a torrent as the engines load it.
#pragma once

#include "NodeOptions.h"

// Exit status 0 when printed, 2 when the torrent cannot be loaded or the
// arguments are wrong.
int fn_nRunInfo(const NodeOptions& options);
