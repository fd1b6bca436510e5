// What the main panel asks of the engine side: the player bridge its player page
// attaches to, opening command lines (program links, torrent files, media files),
// fetched torrents handed back, the one-second tick, the transfer tasks and the
// program lists. The engine bridge stands
// behind it in the client; tests and a client without engines put their own.
// Free of Qt.
#pragma once

#include "BridgeTypes.h"
#include "CIntfChannelSource.h"
#include "CIntfPlayerBridge.h"
#include "CIntfTaskTable.h"
#include "TorrentFetchRequest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CIntfClientEngine {
public:
    virtual ~CIntfClientEngine() = default;

    [[nodiscard]] virtual CIntfPlayerBridge& fn_rPlayerBridge() = 0;
    // A saved command line (quotes and all): a program link plays, a torrent file
    // becomes a task, another readable file plays.
    virtual void OpenCommandLine(std::string_view saved) = 0;
    // A torrent fetch ended; called on the user-interface thread.
    virtual void OnTorrentFetched(std::unique_ptr<TorrentFetchRequest> request) = 0;
    // The settings page changed "FileLoop" or "SearchLoop" (or another setting).
    virtual void SetLoopSettings(bool fileLoop, int32_t searchLoop) = 0;
    // Once a second with the panel's tick counter.
    virtual void OnTick(uint32_t counter) = 0;
    // The transfer tasks the transfers page shows and changes.
    [[nodiscard]] virtual CIntfTaskTable& fn_rTaskTable() = 0;
    // The files and program lists the player page's lists show and play.
    [[nodiscard]] virtual CIntfChannelSource& fn_rChannelSource() = 0;
};
