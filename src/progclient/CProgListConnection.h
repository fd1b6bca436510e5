// A connection of the program list pool: a fetch of the program list page (mode 0)
// or the download of a listed program's torrent file (mode 1). The response
// collects in the receive buffer and is read when the server closes the connection.
#pragma once

#include "CHttpGetConnection.h"
#include "ProgClientLimits.h"

#include <memory>
#include <string>

class CProgListPool;
class CTorrentFetchWaiter;

class CProgListConnection : public CHttpGetConnection {
public:
    enum Mode { MODE_PAGE = 0, MODE_TORRENT = 1 };

    // A page fetch.
    CProgListConnection(CProgListPool* pool, std::string url);
    // A torrent download into `destination` for `waiter`.
    CProgListConnection(CProgListPool* pool, std::string url, std::string destination,
                        std::shared_ptr<CTorrentFetchWaiter> waiter);

    // Connects; only a connection that started reports its response when it ends.
    bool fn_bStart(const std::string& host, uint16_t port);

    // Keeps everything in the receive buffer, failing a response beyond its bounds.
    CIntfPacket* fn_pDecodePacket(CByteBuffer* recvBuffer) override;
    void fn_vOnClose() override;

private:
    size_t fn_nMaxBody() const {
        return m_eMode == MODE_PAGE ? PROGRAM_PAGE_MAX : PROGRAM_TORRENT_MAX;
    }
    // Handles a whole response, with the receive buffer locked.
    void fn_vHandleResponse(CProgListPool* pool, std::string_view bytes);

    CProgListPool* m_pListPool;
    Mode m_eMode;
    std::string m_sDestination;
    std::shared_ptr<CTorrentFetchWaiter> m_pWaiter;
    bool m_bStarted = false;
};
