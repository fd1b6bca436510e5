// The main panel: four pages behind the tab buttons "首页", "播放", "下载＆共享" and
// "设置", the notification-area icon and the window's menu, the text-advertisement
// strip, the one-second tick, and the opening of command lines (of this launch and
// handed over by later ones) and links through the engine side.
#pragma once

#include "CFileSearchWnd.h"
#include "CIntfBridgePanel.h"
#include "CIntfClientDialogs.h"
#include "CIntfClientEngine.h"
#include "ClientPages.h"
#include "LarkspurSettings.h"
#include "PlayerFrameOptions.h"
#include "TransferPageModel.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CADWnd;
class CAdWebView;
class CBrowserDlg;
class CChannelDrawer;
class CModuleVarRegistry;
class CPlayerDlg;
class CSettingDlg;
class CProgressDlg;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QVBoxLayout;

// Makes the panel's engine side, which reports back to the panel.
using ClientEngineFactory =
    std::function<std::unique_ptr<CIntfClientEngine>(CIntfBridgePanel& panel)>;

// What the panel works with; the pointers must outlive the panel.
struct ClientDlgSetup {
    ClientEngineFactory fnMakeEngine;
    LarkspurSettings* pSettings = nullptr;
    CModuleVarRegistry* pRegistry = nullptr;
    CIntfClientDialogs* pDialogs = nullptr;
    std::string sHostAddress;
    std::string sInstallFolder; // ends with '/'
    std::string sDataFolder;    // ends with '/'; the local media search's records
    QString sHomeUrl;
    PlayerFrameOptions cPlayer;
};

enum class EPanelRun {
    Running,
    Exited, // the exit ran: timer stopped, icon gone, window closed
};

class CModule_UI_ClientDlg : public QMainWindow, public CIntfBridgePanel {
    Q_OBJECT
public:
    // Makes the engine side first, then the pages over it.
    explicit CModule_UI_ClientDlg(const ClientDlgSetup& setup, QWidget* parent = nullptr);
    // The pages go before the engine side, which stops the engines.
    ~CModule_UI_ClientDlg() override;

    // The engine bridge's side of the panel.
    void SetCaption(const std::string& title) override;
    void ShowPage(PanelPage page) override { fn_vShowPage(page); }
    void Notify(const std::string& text) override;
    void RefreshTaskLists() override;
    void RefreshProgramLists() override;
    // Both called on worker threads: they only queue for the panel's thread.
    void PostFetchedTorrent(std::unique_ptr<TorrentFetchRequest> request) override;
    void PostTextAdvertisement(const std::string& text) override;
    // The next file of the local media search's record ("SearchLoop").
    [[nodiscard]] std::optional<std::string> FindLocalFile(const std::string& path,
                                                           LocalFileOrder order) override;
    // At the engines' stop: "larkspur: usage records <result>" on the diagnostics.
    void ReportFinalContact(FinalContact result) override;

    // Hides the current page, shows `page` and checks only its tab button.
    void fn_vShowPage(PanelPage page);
    // A command line to open: kept (cut as the hand-over cuts it) and opened from the
    // event loop.
    void fn_vReceiveCommandLine(const std::string& commandLine);
    // Hands the kept command line to the engine side, which opens a program link, a
    // torrent file or a media file.
    void fn_vOpenSavedCommandLine();
    // A link typed by the user or clicked on a page: program links as above,
    // stream addresses (http, mms, rtsp, ...) straight into the player.
    void fn_vOpenLink(const QString& link);
    // New text for the advertisement strip.
    void fn_vSetAdText(const QString& text);
    // One tick of the one-second timer.
    void fn_vOnTick();
    // The exit: stops the timer, removes the icon and closes the window; the
    // application ends its event loop on exitRequested.
    void fn_vExit();
    // Brings the panel back from the notification area or the task bar.
    void fn_vBringBack();

    [[nodiscard]] CIntfClientEngine& fn_rEngine() { return *m_pEngine; }
    [[nodiscard]] PanelPage fn_ePage() const { return m_ePage; }
    [[nodiscard]] QPushButton* fn_pTabButton(PanelPage page) const;
    [[nodiscard]] CPlayerDlg* fn_pPlayerPage() const { return m_pPlayerPage; }
    [[nodiscard]] CBrowserDlg* fn_pHomePage() const { return m_pHomePage; }
    [[nodiscard]] CProgressDlg* fn_pTaskPage() const { return m_pTaskPage; }
    [[nodiscard]] CSettingDlg* fn_pSettingsPage() const { return m_pSettingsPage; }
    [[nodiscard]] CChannelDrawer* fn_pChannelDrawer() const { return m_pChannelDrawer; }
    [[nodiscard]] CADWnd* fn_pAdStrip() const { return m_pAdStrip; }
    [[nodiscard]] QLabel* fn_pInfoBar() const { return m_pInfoBar; }
    [[nodiscard]] CAdWebView* fn_pAdView() const { return m_pAdView; }
    [[nodiscard]] CFileSearchWnd* fn_pSearchWindow() const { return m_pSearchWnd; }
    [[nodiscard]] QMenu* fn_pTrayMenu() const { return m_pTrayMenu; }
    [[nodiscard]] QMenu* fn_pWindowMenu() const { return m_pWindowMenu; }
    [[nodiscard]] uint32_t fn_nTickCount() const { return m_nTicks; }
    [[nodiscard]] EPanelRun fn_eRun() const { return m_eRun; }
    [[nodiscard]] const std::string& fn_sSavedCommandLine() const { return m_sSavedCommandLine; }

signals:
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void fn_vBuildPages(const ClientDlgSetup& setup);
    void fn_vBuildTray();
    void fn_vFillMainMenu(QMenu* menu);
    void fn_vAskForFile();
    void fn_vAskForLink();
    // Presses the transfers tab and selects `category` in its tree.
    void fn_vShowTransferDetails(ETaskCategory category);
    void fn_vBuildBottomStrip(QWidget* central, QVBoxLayout* layout, const ClientDlgSetup& setup);

    std::unique_ptr<CIntfClientEngine> m_pEngine;
    CIntfClientDialogs& m_rDialogs;
    PanelPage m_ePage = PanelPage::Player;
    EPanelRun m_eRun = EPanelRun::Running;
    std::string m_sSavedCommandLine;
    uint32_t m_nTicks = 0;
    QTimer m_cTick;

    QStackedWidget* m_pPages = nullptr;
    std::array<QPushButton*, CLIENT_PAGE_COUNT> m_aTabs{};
    CBrowserDlg* m_pHomePage = nullptr;
    CPlayerDlg* m_pPlayerPage = nullptr;
    CProgressDlg* m_pTaskPage = nullptr;
    CSettingDlg* m_pSettingsPage = nullptr;
    CChannelDrawer* m_pChannelDrawer = nullptr; // the player page owns it
    CADWnd* m_pAdStrip = nullptr;
    QLabel* m_pInfoBar = nullptr;
    CAdWebView* m_pAdView = nullptr;
    // The local media search; it is the "本地硬盘" section of the channel drawer,
    // which owns it.
    QPointer<CFileSearchWnd> m_pSearchWnd;
    QMenu* m_pTrayMenu = nullptr;
    QMenu* m_pWindowMenu = nullptr;
    QSystemTrayIcon* m_pTray = nullptr;
};
