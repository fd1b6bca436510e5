/*
 * Implements a small web view for the home page with its own history list and at most one pending
 * network reply. Every navigation goes through fn_vFetch, which first cancels the pending reply
 * and then either starts a GET or shows the offline page. fn_vOnFinished accepts only the current
 * reply and shows its body or an offline reason. Link clicks come to fn_vOnAnchor, which either
 * handles the two local actions, navigates in place for http(s), or emits linkChosen.
 */
#include "CBrowserDlg.h"

#include <QHBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
QPushButton* fn_pButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setMinimumSize(36, 36);
    return button;
}

// The address and reason are HTML-escaped so they cannot inject markup; the two links use the
// action addresses that fn_vOnAnchor matches.
QString fn_sOfflinePage(const QUrl& url, const QString& why) {
    return QStringLiteral("<h2>无法连接云雀首页</h2>"
                          "<p>首页 %1 现在无法访问（%2）。本地文件照常可以播放。</p>"
                          "<p><a href=\"%3\">打开文件…</a> (open a file)</p>"
                          "<p><a href=\"%4\">打开链接…</a> (open a link)</p>")
        .arg(url.toString().toHtmlEscaped(), why.toHtmlEscaped(), HOME_ACTION_OPEN_FILE,
             HOME_ACTION_OPEN_LINK);
}
} // namespace

CBrowserDlg::CBrowserDlg(const QString& homeUrl, QWidget* parent)
    : QWidget(parent), m_cHome(homeUrl), m_pView(new QTextBrowser(this)),
      m_pBack(fn_pButton("后退", this)), m_pForward(fn_pButton("前进", this)),
      m_pNetwork(new QNetworkAccessManager(this)) {
    setObjectName("homePage");
    // With this off, clicks reach fn_vOnAnchor instead of the browser loading the link itself.
    m_pView->setOpenLinks(false);
    connect(m_pView, &QTextBrowser::anchorClicked, this, &CBrowserDlg::fn_vOnAnchor);
    QPushButton* refresh = fn_pButton("刷新", this);
    QPushButton* stop = fn_pButton("停止", this);
    QPushButton* home = fn_pButton("云雀首页", this);
    connect(m_pBack, &QPushButton::clicked, this, &CBrowserDlg::fn_vGoBack);
    connect(m_pForward, &QPushButton::clicked, this, &CBrowserDlg::fn_vGoForward);
    connect(refresh, &QPushButton::clicked, this, &CBrowserDlg::fn_vRefresh);
    connect(stop, &QPushButton::clicked, this, &CBrowserDlg::fn_vStop);
    connect(home, &QPushButton::clicked, this, &CBrowserDlg::fn_vGoHome);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {m_pBack, m_pForward, refresh, stop, home})
        buttons->addWidget(button);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 6, 4);
    layout->addWidget(m_pView, 1);
    layout->addLayout(buttons);
    // The home page is requested as soon as the widget is built.
    fn_vGoHome();
}

CBrowserDlg::~CBrowserDlg() {
    // Disconnects and aborts any pending reply, so its finished signal never reaches a destroyed
    // widget.
    fn_vStop();
}

void CBrowserDlg::fn_vNavigate(const QUrl& url) {
    // With history [A,B,C] and m_nAt 0, the resize leaves [A]; pushing D gives [A,D] with m_nAt 1.
    if (!m_vHistory.empty())
        m_vHistory.resize(m_nAt + 1); // a new page drops the forward entries
    m_vHistory.push_back(url);
    m_nAt = m_vHistory.size() - 1;
    fn_vFetch(url);
}

void CBrowserDlg::fn_vGoBack() {
    if (m_nAt == 0)
        return;
    // Back and forward move only the index; the history itself is unchanged.
    --m_nAt;
    fn_vFetch(m_vHistory[m_nAt]);
}

void CBrowserDlg::fn_vGoForward() {
    if (m_nAt + 1 >= m_vHistory.size())
        return;
    ++m_nAt;
    fn_vFetch(m_vHistory[m_nAt]);
}

void CBrowserDlg::fn_vRefresh() {
    if (!m_vHistory.empty())
        fn_vFetch(m_vHistory[m_nAt]);
}

void CBrowserDlg::fn_vStop() {
    if (!m_pReply)
        return;
    QNetworkReply* reply = m_pReply;
    // The pointer is cleared and the signals are disconnected before abort, so the abort cannot
    // re-enter fn_vOnFinished.
    m_pReply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    // Only a page still loading is replaced; a page already shown stays.
    if (m_eState == EHomePageState::Loading)
        fn_vShowOffline(m_vHistory[m_nAt], "已停止");
}

void CBrowserDlg::fn_vFetch(const QUrl& url) {
    // At most one request runs; the caller has already set m_nAt, so the buttons reflect the new
    // position.
    fn_vStop();
    fn_vUpdateButtons();
    // Non-web addresses are never fetched and go straight to the offline page.
    if (url.scheme() != "http" && url.scheme() != "https") {
        fn_vShowOffline(url, "不是网页地址");
        return;
    }
    m_eState = EHomePageState::Loading;
    QNetworkRequest request(url);
    request.setTransferTimeout(HOME_PAGE_TIMEOUT_MS);
    request.setMaximumRedirectsAllowed(5);
    m_pReply = m_pNetwork->get(request);
    QNetworkReply* reply = m_pReply;
    // The download is aborted once it exceeds the cap; the reply then finishes with
    // OperationCanceledError, which is reported as too large or stopped.
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64) {
        if (received > HOME_PAGE_MAX_BYTES)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { fn_vOnFinished(reply); });
}

void CBrowserDlg::fn_vOnFinished(QNetworkReply* reply) {
    // Every finished reply is freed, including stale ones.
    reply->deleteLater();
    // A reply replaced by a newer fetch is ignored.
    if (reply != m_pReply)
        return;
    m_pReply = nullptr;
    const QUrl url = m_vHistory[m_nAt];
    if (reply->error() != QNetworkReply::NoError) {
        fn_vShowOffline(url, reply->error() == QNetworkReply::OperationCanceledError
                                 ? QStringLiteral("页面过大或已中止")
                                 : reply->errorString());
        return;
    }
    // Reading one byte past the cap lets an oversized body be detected.
    const QByteArray body = reply->read(HOME_PAGE_MAX_BYTES + 1);
    if (body.size() > HOME_PAGE_MAX_BYTES) {
        fn_vShowOffline(url, "页面过大");
        return;
    }
    // The reply's final URL, after redirects, becomes the base for relative links and pictures.
    m_pView->document()->setBaseUrl(reply->url());
    m_pView->setHtml(QString::fromUtf8(body));
    m_eState = EHomePageState::Remote;
}

void CBrowserDlg::fn_vShowOffline(const QUrl& url, const QString& why) {
    m_pView->setHtml(fn_sOfflinePage(url, why));
    m_eState = EHomePageState::Offline;
}

void CBrowserDlg::fn_vUpdateButtons() {
    m_pBack->setEnabled(m_nAt > 0);
    m_pForward->setEnabled(m_nAt + 1 < m_vHistory.size());
}

void CBrowserDlg::fn_vOnAnchor(const QUrl& url) {
    const QString text = url.toString();
    // The whole address is compared with the local action strings before any resolving.
    if (text == HOME_ACTION_OPEN_FILE) {
        emit openFileAsked();
        return;
    }
    if (text == HOME_ACTION_OPEN_LINK) {
        emit openLinkAsked();
        return;
    }
    // Relative links are resolved against the shown page; only http(s) results stay in this view.
    const QUrl target = m_pView->document()->baseUrl().resolved(url);
    if (target.scheme() == "http" || target.scheme() == "https") {
        fn_vNavigate(target);
        return;
    }
    emit linkChosen(target.toString());
}

QString CBrowserDlg::fn_sPlainText() const {
    return m_pView->toPlainText();
}
