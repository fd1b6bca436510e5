// larkspur-node publish MEDIA --name NAME: makes a torrent of the file under the
// data folder's task_torrent/, announces it and serves it until SIGINT or SIGTERM.
#pragma once

#include "NodeOptions.h"

// 0 after a stop was asked, 1 when publishing fails, 2 on bad input.
int fn_nRunPublish(const NodeOptions& options);
