// What the main panel asks of the engine side: the player bridge its player page
// attaches to, opening links and torrent files, fetched torrents handed back, the
// one-second tick, the transfer tasks and the program lists. The engine bridge stands
// behind it in the client; tests and a client without engines put their own.
// Free of Qt.
#pragma once

#include "BridgeTypes.h"
#include "CIntfChannelSource.h"
#include "CIntfPlayerBridge.h"
#include "CIntfTaskTable.h"
#include "PlayLinkRequest.h"
#include "TorrentFetchRequest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The notification when a link could not be opened (no engines, or its torrent
// fetch could not start).
inline constexpr const char* LINK_REFUSED_TEXT = "无法打开此链接";

class CIntfClientEngine {
public:
    virtual ~CIntfClientEngine() = default;

    [[nodiscard]] virtual CIntfPlayerBridge& fn_rPlayerBridge() = 0;
    [[nodiscard]] virtual PlayLinkResult PlayLink(const PlayLinkRequest& request) = 0;
    [[nodiscard]] virtual OpenTorrentResult OpenTorrentFile(const std::string& path) = 0;
    // A torrent fetch ended; called on the user-interface thread.
    virtual void OnTorrentFetched(std::unique_ptr<TorrentFetchRequest> request) = 0;
    // Once a second with the panel's tick counter.
    virtual void OnTick(uint32_t counter) = 0;
    // The transfer tasks the transfers page shows and changes.
    [[nodiscard]] virtual CIntfTaskTable& fn_rTaskTable() = 0;
    // The files and program lists the player page's lists show and play.
    [[nodiscard]] virtual CIntfChannelSource& fn_rChannelSource() = 0;
};
