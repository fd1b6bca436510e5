// What the main panel asks of the engine side: the player bridge its player page
// attaches to, opening links and torrent files, the one-second tick and the rows of
// the transfer list. Free of Qt.
#pragma once

#include "CIntfPlayerBridge.h"
#include "PlayLinkRequest.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ETorrentOpen {
    Added,
    NotATorrent,
    AlreadyListed,
    CopyFailed,
    NoEngines, // the engines are not running here
};

enum class ELinkOpen {
    Started,
    Refused, // nothing can fetch or play the link here
};

// One line of the transfer list.
struct TaskListRow {
    std::string sName;
    std::string sState;
    double fPercent = 0;
    double fDownBytesPerSec = 0;
    double fUpBytesPerSec = 0;
};

class CIntfClientEngine {
public:
    virtual ~CIntfClientEngine() = default;

    [[nodiscard]] virtual CIntfPlayerBridge& fn_rPlayerBridge() = 0;
    [[nodiscard]] virtual ELinkOpen PlayLink(const PlayLinkRequest& request) = 0;
    [[nodiscard]] virtual ETorrentOpen OpenTorrentFile(const std::string& path) = 0;
    // Once a second with the panel's tick counter.
    virtual void OnTick(uint32_t counter) = 0;
    [[nodiscard]] virtual std::vector<TaskListRow> fn_vTaskRows() const = 0;
};

// The notification when a link was refused.
inline constexpr const char* LINK_REFUSED_TEXT = "P2P引擎没有运行，无法打开此链接";

// The notification after a torrent file was opened.
[[nodiscard]] const char* fn_sTorrentOpenText(ETorrentOpen result);
