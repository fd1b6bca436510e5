// The home page's text browser against a loopback web server started here: a fetched
// page, the local page when nothing answers or the page is too large, the history
// buttons, and links handed to the panel.
#include "CBrowserDlg.h"
#include "PanelTestSupport.h"
#include "PlayerTestSupport.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>

namespace {
// Answers every request with `body` as an HTML page.
class CPageServer {
public:
    // Listens on loopback at a port the system picks (port 0). Each accepted connection gets one
    // answer with the fixed body once its request head has arrived, and is then closed.
    explicit CPageServer(QByteArray body) : m_cBody(std::move(body)) {
        m_cServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_cServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_cServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Only the bytes returned by this one read are checked, and nothing is
                    // answered until they contain the blank line that ends a request head.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    // Counts answered requests, so a test can wait for a follow-up fetch, e.g.
                    // until the count reaches 2 after following a link.
                    ++m_nRequests;
                    // Content-Length is the body's byte count, and "Connection: close" matches the
                    // disconnect that follows the write.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  QByteArray::number(m_cBody.size()) + "\r\n\r\n" + m_cBody);
                    socket->disconnectFromHost();
                });
                // Each socket frees itself once it is disconnected, so a run of requests does not
                // pile up sockets.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    [[nodiscard]] QString fn_sUrl(const char* path = "/") const {
        return QString("http://127.0.0.1:%1%2").arg(m_cServer.serverPort()).arg(path);
    }
    // Public so tests can poll it from their wait predicates.
    int m_nRequests = 0;

private:
    QByteArray m_cBody;
    QTcpServer m_cServer;
};

// A loopback address on fn_nRefusingPort(), used where the home page must find nothing answering.
QString fn_sRefusingUrl() {
    return QString("http://127.0.0.1:%1/?client=larkspur").arg(fn_nRefusingPort());
}

TEST(HomePage, ShowsTheFetchedPage) {
    CPageServer server("<html><body><h1>云雀节目</h1><a href=\"/more\">更多</a></body></html>");
    CBrowserDlg page(server.fn_sUrl());
    ASSERT_TRUE(
        fn_bWaitUntil([&] { return page.fn_eState() != EHomePageState::Loading; }, PANEL_WAIT_MS));
    // Remote means the fetched page is the one shown; the first page leaves the back button
    // disabled because there is no history yet.
    EXPECT_EQ(page.fn_eState(), EHomePageState::Remote);
    EXPECT_TRUE(page.fn_sPlainText().contains("云雀节目"));
    EXPECT_FALSE(page.fn_pBackButton()->isEnabled());

    // A relative link is fetched from the same server; back and forward walk the history.
    page.fn_vOnAnchor(QUrl("/more"));
    // Waits for the server to count the second request, and then for the state to return to
    // Remote, because Loading can be seen in between.
    ASSERT_TRUE(fn_bWaitUntil([&] { return server.m_nRequests == 2; }, PANEL_WAIT_MS));
    ASSERT_TRUE(
        fn_bWaitUntil([&] { return page.fn_eState() == EHomePageState::Remote; }, PANEL_WAIT_MS));
    EXPECT_TRUE(page.fn_pBackButton()->isEnabled());
    EXPECT_FALSE(page.fn_pForwardButton()->isEnabled());
    // The history buttons are checked right after going back, with no wait.
    page.fn_vGoBack();
    EXPECT_FALSE(page.fn_pBackButton()->isEnabled());
    EXPECT_TRUE(page.fn_pForwardButton()->isEnabled());
}

TEST(HomePage, UnreachableHomeShowsTheLocalPageWithItsOffers) {
    CBrowserDlg page(fn_sRefusingUrl());
    ASSERT_TRUE(
        fn_bWaitUntil([&] { return page.fn_eState() != EHomePageState::Loading; }, PANEL_WAIT_MS));
    // A refused connection leaves the page in Offline with the local page and its two offers.
    EXPECT_EQ(page.fn_eState(), EHomePageState::Offline);
    EXPECT_TRUE(page.fn_sPlainText().contains("无法连接云雀首页"));
    EXPECT_TRUE(page.fn_sPlainText().contains("open a file"));
    EXPECT_TRUE(page.fn_sPlainText().contains("open a link"));

    QSignalSpy files(&page, &CBrowserDlg::openFileAsked);
    QSignalSpy links(&page, &CBrowserDlg::openLinkAsked);
    QSignalSpy chosen(&page, &CBrowserDlg::linkChosen);
    // Action anchors raise their own signals, one each, and are not reported through linkChosen.
    page.fn_vOnAnchor(QUrl(HOME_ACTION_OPEN_FILE));
    page.fn_vOnAnchor(QUrl(HOME_ACTION_OPEN_LINK));
    EXPECT_EQ(files.count(), 1);
    EXPECT_EQ(links.count(), 1);
    EXPECT_EQ(chosen.count(), 0);
}

TEST(HomePage, OversizedPageIsNotShown) {
    // The body is 4096 bytes over HOME_PAGE_MAX_BYTES, so even a 200 answer ends in Offline.
    CPageServer server(QByteArray(HOME_PAGE_MAX_BYTES + 4096, 'a'));
    CBrowserDlg page(server.fn_sUrl());
    ASSERT_TRUE(
        fn_bWaitUntil([&] { return page.fn_eState() != EHomePageState::Loading; }, PANEL_WAIT_MS));
    EXPECT_EQ(page.fn_eState(), EHomePageState::Offline);
}

TEST(HomePage, ProgramLinksGoToThePanel) {
    // The page starts loading from a refusing address, and the lklive anchor is handled without
    // waiting for that load.
    CBrowserDlg page(fn_sRefusingUrl());
    QSignalSpy chosen(&page, &CBrowserDlg::linkChosen);
    const QString link = "lklive://0123456789abcdef0123456789abcdef01234567/channel?name=news";
    page.fn_vOnAnchor(QUrl(link));
    ASSERT_EQ(chosen.count(), 1);
    // The link is handed on as linkChosen with its text unchanged.
    EXPECT_EQ(chosen.at(0).at(0).toString(), link);
}
} // namespace
