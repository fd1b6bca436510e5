// The home page: a text browser that fetches the home page address over HTTP, with
// the back, forward, refresh, stop and home buttons below it. When the page cannot
// be fetched it shows a local page that says so and offers to open a file or a link.
// Program links on a page ("lkvod://", "lklive://") go to the panel.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTextBrowser;

enum class EHomePageState {
    Loading,
    Remote,  // a fetched page is shown
    Offline, // the local page: the address could not be fetched
};

inline constexpr const char* HOME_ACTION_OPEN_FILE = "larkspur:open-file";
inline constexpr const char* HOME_ACTION_OPEN_LINK = "larkspur:open-link";
// Pages larger than this are not shown.
inline constexpr qint64 HOME_PAGE_MAX_BYTES = 2 * 1024 * 1024;
inline constexpr int HOME_PAGE_TIMEOUT_MS = 8000;

class CBrowserDlg : public QWidget {
    Q_OBJECT
public:
    explicit CBrowserDlg(const QString& homeUrl, QWidget* parent = nullptr);
    ~CBrowserDlg() override;

    void fn_vNavigate(const QUrl& url);
    void fn_vGoHome() { fn_vNavigate(m_cHome); }
    void fn_vGoBack();
    void fn_vGoForward();
    void fn_vRefresh();
    void fn_vStop();
    // A click on a link of the shown page.
    void fn_vOnAnchor(const QUrl& url);

    [[nodiscard]] EHomePageState fn_eState() const { return m_eState; }
    [[nodiscard]] QString fn_sPlainText() const;
    [[nodiscard]] QPushButton* fn_pBackButton() const { return m_pBack; }
    [[nodiscard]] QPushButton* fn_pForwardButton() const { return m_pForward; }

signals:
    void openFileAsked();
    void openLinkAsked();
    // A program link (or another address the player opens) clicked on a page.
    void linkChosen(const QString& link);

private:
    void fn_vFetch(const QUrl& url);
    void fn_vOnFinished(QNetworkReply* reply);
    void fn_vShowOffline(const QUrl& url, const QString& why);
    void fn_vUpdateButtons();

    QUrl m_cHome;
    std::vector<QUrl> m_vHistory;
    size_t m_nAt = 0; // index into m_vHistory of the shown page
    EHomePageState m_eState = EHomePageState::Loading;
    QTextBrowser* m_pView;
    QPushButton* m_pBack;
    QPushButton* m_pForward;
    QNetworkAccessManager* m_pNetwork;
    QNetworkReply* m_pReply = nullptr;
};
