// The data folder of larkspur-node (task torrents, media, logs): $LARKSPUR_HOME when
// set; else the executable's folder when a non-empty larkspur.ini lies beside it;
// else $XDG_DATA_HOME/Larkspur (~/.local/share/Larkspur). Ends with '/'.
#pragma once

#include <string>

[[nodiscard]] std::string fn_sNodeDataFolder();
