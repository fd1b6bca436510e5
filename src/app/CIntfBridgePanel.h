// The main panel as the engine bridge drives it: the caption, the page shown, the
// pop-up notifications, the list refreshes, the hand-back of a fetched torrent to
// the user-interface thread, the local media search and how the last contact with
// the program server ended. The desktop main window and larkspur-node's headless
// panel implement it. Free of Qt on purpose.
#pragma once

#include "FinalContact.h"
#include "TorrentFetchRequest.h"

#include <memory>
#include <optional>
#include <string>

// The panel's pages, numbered as its tab buttons.
enum class PanelPage {
    Home = 0,
    Player = 1,
    Transfers = 2,
    Settings = 3,
};

// Which local file follows one that ended ("SearchLoop" 11 and 12).
enum class LocalFileOrder {
    Next,
    Random,
};

class CIntfBridgePanel {
public:
    virtual ~CIntfBridgePanel() = default;

    // The window caption: the media title, set with every path change.
    virtual void SetCaption(const std::string& title) = 0;
    virtual void ShowPage(PanelPage page) = 0;
    // A pop-up notification (500 ms fade-in, 3000 ms shown, 500 ms fade-out).
    virtual void Notify(const std::string& text) = 0;
    // The transfer page's download and publication lists changed.
    virtual void RefreshTaskLists() = 0;
    // The player page's program lists (after a fetched torrent became a task).
    virtual void RefreshProgramLists() = 0;
    // Called on the torrent-fetch worker's thread: queue the request for the
    // user-interface thread, which hands it to CEngineBridge::OnTorrentFetched.
    // Must not touch anything else.
    virtual void PostFetchedTorrent(std::unique_ptr<TorrentFetchRequest> request) = 0;
    // Called on the HTTP fetcher's thread with a new text for the advertisement
    // strip: queue it for the user-interface thread. A panel without a strip
    // ignores it.
    virtual void PostTextAdvertisement(const std::string& text) { (void)text; }
    // The local media search: the file after `path` in its order, or a random one;
    // nothing when there is none.
    [[nodiscard]] virtual std::optional<std::string> FindLocalFile(const std::string& path,
                                                                   LocalFileOrder order) = 0;
    // At engine stop, after the playback stopped: how the last contact with the
    // program server ended. Called from the bridge's destructor, so the panel
    // must not call the bridge back.
    virtual void ReportFinalContact(FinalContact result) = 0;
};
