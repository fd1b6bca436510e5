/*
 * Builds and runs the client's main window. The constructor gets the engine side from the setup's
 * factory, then the tab row, the stacked pages, the bottom text strip, the menus and the tray
 * icon, and finally starts the tick timer that drives the engine and the transfers page. Bridge
 * calls from the engine either act on the pages directly or, when they come from worker threads,
 * are queued onto the window's thread. Command lines and links are kept in m_sSavedCommandLine and
 * opened later from the event loop. fn_vExit switches m_eRun to Exited once, and the bring-back
 * and saved-command paths then do nothing.
 */
#include "CModule_UI_ClientDlg.h"

#include "CADWnd.h"
#include "CAdWebView.h"
#include "CBrowserDlg.h"
#include "CChannelDrawer.h"
#include "CFileSearchWnd.h"
#include "COpalPlayer.h"
#include "CPlayerDlg.h"
#include "CProgressDlg.h"
#include "CSettingDlg.h"
#include "ClientIcon.h"
#include "ClientTick.h"
#include "CommandLineHandOver.h"
#include "Diagnostics.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace {
constexpr int TAB_WIDTH = 77;
constexpr int TAB_HEIGHT = 26;
// The player page's program lists are refreshed every 30 ticks.
constexpr uint32_t PROGRAM_LIST_REFRESH_TICKS = 30;
// A 14 by 14 pixel square in window coordinates, covering x and y from 6 to 19; a left click
// inside it opens the about box in mousePressEvent.
const QRect ABOUT_AREA(6, 6, 14, 14);

// The strip's text until PostTextAdvertisement delivers an advertisement; the constructor sets it.
QString fn_sDefaultAdText() {
    return QString("Larkspur %1 无法获取服务器信息，请检查网络状况").arg(CLIENT_VERSION);
}

// Addresses the player opens itself (the engine choice decides how).
bool fn_bIsStreamAddress(const QString& link) {
    static const char* const SCHEMES[] = {"http://", "https://", "mms://", "mmsh://", "rtsp://"};
    for (const char* scheme : SCHEMES) {
        if (link.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
} // namespace

CModule_UI_ClientDlg::CModule_UI_ClientDlg(const ClientDlgSetup& setup, QWidget* parent)
    : QMainWindow(parent), m_rDialogs(*setup.pDialogs) {
    setObjectName("clientPanel");
    setWindowTitle("Larkspur");
    setWindowIcon(fn_cClientIcon());
    // The engine comes first because fn_vBuildPages asks it for the player bridge, the channel
    // source and the task table. Any ShowPage, RefreshTaskLists or Notify call the engine makes
    // meanwhile finds the pages null and at most records the page.
    m_pEngine = setup.fnMakeEngine(*this);
    setMinimumSize(640, 480);
    resize(960, 680);

    // The window menu and the tray menu are both filled by fn_vFillMainMenu, so they offer the
    // same commands, each with its own actions.
    m_pWindowMenu = menuBar()->addMenu("Larkspur");
    fn_vFillMainMenu(m_pWindowMenu);
    fn_vBuildTray();
    fn_vBuildPages(setup);

    m_cTick.setInterval(CLIENT_TICK_MS);
    connect(&m_cTick, &QTimer::timeout, this, &CModule_UI_ClientDlg::fn_vOnTick);
    m_cTick.start();
    m_pAdStrip->fn_vSetText(fn_sDefaultAdText());
    // Scrolling starts from the event loop, after the constructor has returned.
    QTimer::singleShot(0, m_pAdStrip, &CADWnd::fn_vStartScroll);
}

CModule_UI_ClientDlg::~CModule_UI_ClientDlg() {
    m_cTick.stop();
    // The central widget holds every page, so deleting it here, before the reset below, removes
    // the pages while the engine objects they were given still exist.
    delete takeCentralWidget(); // the player page detaches from the bridge
    m_pEngine.reset();
}

void CModule_UI_ClientDlg::SetCaption(const std::string& title) {
    setWindowTitle(title.empty() ? QString("Larkspur") : QString::fromStdString(title));
}

void CModule_UI_ClientDlg::Notify(const std::string& text) {
    m_rDialogs.fn_vNotify(text);
    // The information bar keeps the last notice on one line.
    if (m_pInfoBar)
        m_pInfoBar->setText(QString::fromStdString(text).replace('\n', ' '));
}

// m_pSearchWnd is a QPointer, so it reads null both before the pages exist and after its owner has
// deleted it; either case gives nullopt.
std::optional<std::string> CModule_UI_ClientDlg::FindLocalFile(const std::string& path,
                                                               LocalFileOrder order) {
    if (!m_pSearchWnd)
        return std::nullopt;
    std::string next;
    const NextFileMode mode =
        order == LocalFileOrder::Random ? NextFileMode::Random : NextFileMode::InOrder;
    // Every result other than Found gives nullopt, and `next` is read only on Found.
    if (m_pSearchWnd->FindNextLocalFile(path, mode, next) != NextFileResult::Found)
        return std::nullopt;
    return next;
}

void CModule_UI_ClientDlg::RefreshTaskLists() {
    if (!m_pTaskPage) // the engine start restores tasks before the pages exist
        return;
    m_pTaskPage->fn_vRefreshLists();
}

void CModule_UI_ClientDlg::RefreshProgramLists() {
    // The drawer is null until fn_vBuildPages has run.
    if (m_pChannelDrawer)
        m_pChannelDrawer->fn_vRefresh();
}

void CModule_UI_ClientDlg::PostFetchedTorrent(std::unique_ptr<TorrentFetchRequest> request) {
    // Held in a shared holder so that a call dropped with the panel frees it.
    auto held = std::make_shared<std::unique_ptr<TorrentFetchRequest>>(std::move(request));
    // The call is queued with `this` as its context, so the engine receives the request on the
    // panel's thread.
    QMetaObject::invokeMethod(
        this, [this, held] { m_pEngine->OnTorrentFetched(std::move(*held)); },
        Qt::QueuedConnection);
}

void CModule_UI_ClientDlg::ReportFinalContact(FinalContact result) {
    // NotContacting prints nothing; every other result prints its name.
    if (result != FinalContact::NotContacting)
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur: usage records %s\n", fn_sFinalContactName(result));
}

void CModule_UI_ClientDlg::PostTextAdvertisement(const std::string& text) {
    // The text is converted on the calling thread and captured by value, so the queued call owns
    // its copy.
    const QString ad = QString::fromStdString(text);
    QMetaObject::invokeMethod(
        this, [this, ad] { fn_vSetAdText(ad); }, Qt::QueuedConnection);
}

// fn_vShowPage uses a PanelPage value both as the stack index and as the tab button id, so the
// order in which pages are added below fixes which page each value shows.
void CModule_UI_ClientDlg::fn_vBuildPages(const ClientDlgSetup& setup) {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);

    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(14, 4, 14, 0);
    tabs->setSpacing(2);
    auto* group = new QButtonGroup(this);
    // Exclusive, so checking one tab unchecks the one checked before.
    group->setExclusive(true);
    for (int i = 0; i < CLIENT_PAGE_COUNT; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(CLIENT_TAB_CAPTIONS[i]), central);
        button->setCheckable(true);
        button->setMinimumSize(TAB_WIDTH, TAB_HEIGHT);
        button->setFocusPolicy(Qt::NoFocus);
        // The button's id is its page index; idClicked hands it back, cast to PanelPage.
        group->addButton(button, i);
        tabs->addWidget(button);
        m_aTabs[static_cast<size_t>(i)] = button;
    }
    tabs->addStretch();
    connect(group, &QButtonGroup::idClicked, this,
            [this](int id) { fn_vShowPage(static_cast<PanelPage>(id)); });
    layout->addLayout(tabs);

    m_pPages = new QStackedWidget(central);
    m_pHomePage = new CBrowserDlg(setup.sHomeUrl, m_pPages);
    m_pPlayerPage = new CPlayerDlg(&m_pEngine->fn_rPlayerBridge(), setup.cPlayer, m_pPages);
    // Made without a parent; the channel drawer it is passed to decides when it is deleted, and
    // the QPointer member then reads null.
    m_pSearchWnd = new CFileSearchWnd(*setup.pSettings, m_rDialogs, setup.sDataFolder);
    m_pChannelDrawer =
        new CChannelDrawer(m_pEngine->fn_rChannelSource(), m_rDialogs, m_pSearchWnd, nullptr);
    m_pPlayerPage->fn_vSetChannelDrawer(m_pChannelDrawer);
    m_pTaskPage = new CProgressDlg(m_pEngine->fn_rTaskTable(), m_rDialogs, *setup.pSettings,
                                   *setup.pRegistry, m_pPages);
    m_pSettingsPage = new CSettingDlg(*setup.pSettings, *setup.pRegistry, m_rDialogs,
                                      setup.sHostAddress, setup.sInstallFolder, m_pPages);
    // Added in the order Home, Player, task page, Settings, which gives stack indexes 0 to 3.
    for (QWidget* page :
         {static_cast<QWidget*>(m_pHomePage), static_cast<QWidget*>(m_pPlayerPage),
          static_cast<QWidget*>(m_pTaskPage), static_cast<QWidget*>(m_pSettingsPage)})
        m_pPages->addWidget(page);
    layout->addWidget(m_pPages, 1);

    fn_vBuildBottomStrip(central, layout, setup);
    setCentralWidget(central);

    connect(m_pHomePage, &CBrowserDlg::openFileAsked, this, &CModule_UI_ClientDlg::fn_vAskForFile);
    connect(m_pHomePage, &CBrowserDlg::openLinkAsked, this, &CModule_UI_ClientDlg::fn_vAskForLink);
    connect(m_pHomePage, &CBrowserDlg::linkChosen, this, &CModule_UI_ClientDlg::fn_vOpenLink);
    // Without a player the volume link and the title link are skipped.
    if (COpalPlayer* player = m_pPlayerPage->fn_pPlayer()) {
        // The stored volume and mute are applied before the change signal is connected; later
        // changes are written straight into *setup.pSettings, which must outlive the panel.
        player->fn_vSetVolumeSettings(setup.pSettings->nVolume, setup.pSettings->bMute);
        LarkspurSettings* settings = setup.pSettings;
        connect(player, &COpalPlayer::volumeSettingsChanged, this,
                [settings](int volume, bool muted) {
                    settings->nVolume = volume;
                    settings->bMute = muted;
                });
        connect(player, &COpalPlayer::mediaTitleChanged, this, [this](const QString& title) {
            setWindowTitle(title.isEmpty() ? QString("Larkspur") : title);
        });
    }
    // Each settings change pushes the current file-loop and search-loop values to the engine.
    connect(m_pSettingsPage, &CSettingDlg::settingChanged, this,
            [this, settings = setup.pSettings] {
                m_pEngine->SetLoopSettings(settings->bFileLoop, settings->nSearchLoop);
            });
    // m_ePage is Player by default, or the page the engine asked for during its start; showing it
    // now also checks its tab.
    fn_vShowPage(m_ePage);
}

// The info bar sits above the advertisement strip in a column that takes the spare width; the
// advertisement view stays at its natural width, aligned to the bottom on the right.
void CModule_UI_ClientDlg::fn_vBuildBottomStrip(QWidget* central, QVBoxLayout* layout,
                                                const ClientDlgSetup& setup) {
    // The information bar above the text strip, the advertisement view at the right.
    m_pInfoBar = new QLabel(central);
    m_pInfoBar->setObjectName("infoBar");
    m_pAdStrip = new CADWnd(central);
    m_pAdView = new CAdWebView(setup.sInstallFolder, central);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_pInfoBar);
    texts->addWidget(m_pAdStrip);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(14, 0, 6, 3);
    bottom->addLayout(texts, 1);
    bottom->addWidget(m_pAdView, 0, Qt::AlignBottom);
    layout->addLayout(bottom);
}

void CModule_UI_ClientDlg::fn_vBuildTray() {
    m_pTrayMenu = new QMenu(this);
    m_pTrayMenu->setTitle("Larkspur");
    fn_vFillMainMenu(m_pTrayMenu);
    m_pTray = new QSystemTrayIcon(fn_cClientIcon(), this);
    m_pTray->setToolTip("Larkspur");
    m_pTray->setContextMenu(m_pTrayMenu);
    connect(m_pTray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    fn_vBringBack();
            });
    // Without a notification area the icon stays hidden, and changeEvent then leaves a minimised
    // window in the task bar.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_pTray->show();
}

void CModule_UI_ClientDlg::fn_vFillMainMenu(QMenu* menu) {
    // Every command first brings the panel back.
    auto add = [this](QMenu* to, const char* text, auto then) {
        QAction* action = to->addAction(QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, [this, then] {
            fn_vBringBack();
            then();
        });
        return action;
    };
    auto nothing = [] {};
    add(menu, "云雀设置", [this] { fn_vShowPage(PanelPage::Settings); });
    menu->addSeparator();
    add(menu, "云雀首页", [this] { fn_vShowPage(PanelPage::Home); });
    add(menu, "播放器", [this] { fn_vShowPage(PanelPage::Player); });
    add(menu, "传输进度", [this] { fn_vShowPage(PanelPage::Transfers); });
    menu->addSeparator();
    QMenu* downloads = menu->addMenu("下载");
    add(downloads, "详细信息", [this] { fn_vShowTransferDetails(ETaskCategory::Downloads); });
    downloads->addSeparator();
    add(downloads, "全部启动", nothing);
    add(downloads, "全部停止", nothing);
    downloads->addSeparator();
    add(downloads, "打开种子", nothing);
    QMenu* shares = menu->addMenu("共享");
    add(shares, "详细信息", [this] { fn_vShowTransferDetails(ETaskCategory::Publications); });
    shares->addSeparator();
    add(shares, "全部启动", nothing);
    add(shares, "全部停止", nothing);
    shares->addSeparator();
    add(shares, "共享新内容", nothing);
    menu->addSeparator();
    // The exit action is connected directly, without the bring-back step.
    QAction* exit = menu->addAction("退出");
    connect(exit, &QAction::triggered, this, &CModule_UI_ClientDlg::fn_vExit);
}

void CModule_UI_ClientDlg::fn_vShowTransferDetails(ETaskCategory category) {
    fn_vShowPage(PanelPage::Transfers);
    // The task page is null only while the pages are still being built.
    if (m_pTaskPage) // the selection also refreshes the page's lists
        m_pTaskPage->fn_vSelectCategory(category);
}

QPushButton* CModule_UI_ClientDlg::fn_pTabButton(PanelPage page) const {
    // There is no range check: `page` must convert to an index below CLIENT_PAGE_COUNT.
    return m_aTabs[static_cast<size_t>(page)];
}

void CModule_UI_ClientDlg::fn_vShowPage(PanelPage page) {
    // The page is recorded even when the stack does not exist yet, so fn_vBuildPages can show it
    // later.
    m_ePage = page;
    if (!m_pPages) // asked during the engine start: the pages start on it
        return;
    m_pPages->setCurrentIndex(static_cast<int>(page));
    fn_pTabButton(page)->setChecked(true);
    // The transfers page refreshes its lists every time it is shown.
    if (page == PanelPage::Transfers)
        m_pTaskPage->fn_vRefreshLists();
}

void CModule_UI_ClientDlg::fn_vReceiveCommandLine(const std::string& commandLine) {
    // `::` selects the free function from CommandLineHandOver.h rather than this class's accessor
    // of the same name.
    m_sSavedCommandLine = ::fn_sSavedCommandLine(commandLine);
    // A second call made before this one runs replaces the kept line. For lines A then B, the
    // first queued call opens B and the second finds nothing to open.
    QTimer::singleShot(0, this, &CModule_UI_ClientDlg::fn_vOpenSavedCommandLine);
}

void CModule_UI_ClientDlg::fn_vOpenSavedCommandLine() {
    if (m_eRun == EPanelRun::Exited || m_sSavedCommandLine.empty())
        return;
    // The line is moved out and cleared before the engine call, so a line received during
    // OpenCommandLine is kept for its own queued call instead of being wiped. clear() is needed
    // because a moved-from string is left valid but unspecified.
    const std::string saved = std::move(m_sSavedCommandLine);
    m_sSavedCommandLine.clear();
    m_pEngine->OpenCommandLine(saved);
}

void CModule_UI_ClientDlg::fn_vOpenLink(const QString& link) {
    // Trimmed once, and the trimmed text is what both the player and the command-line path
    // receive.
    const QString trimmed = link.trimmed();
    if (fn_bIsStreamAddress(trimmed)) {
        fn_vShowPage(PanelPage::Player);
        m_pEngine->fn_rPlayerBridge().PlayFile(trimmed.toStdString());
        return;
    }
    fn_vReceiveCommandLine(trimmed.toStdString());
}

void CModule_UI_ClientDlg::fn_vAskForFile() {
    const QString path = QFileDialog::getOpenFileName(this, "打开文件");
    // A cancelled dialog returns an empty path, and nothing happens.
    if (!path.isEmpty())
        fn_vReceiveCommandLine(path.toStdString());
}

void CModule_UI_ClientDlg::fn_vAskForLink() {
    bool ok = false;
    const QString link =
        QInputDialog::getText(this, "打开链接", "lkvod://、lklive:// 或 http:// 地址：",
                              QLineEdit::Normal, QString(), &ok);
    // Cancel leaves ok false, and text made only of blanks is ignored.
    if (ok && !link.trimmed().isEmpty())
        fn_vOpenLink(link);
}

void CModule_UI_ClientDlg::fn_vSetAdText(const QString& text) {
    m_pAdStrip->fn_vSetText(text);
}

void CModule_UI_ClientDlg::fn_vOnTick() {
    // The timer starts only at the end of the constructor, after the pages are built, which is why
    // m_pTaskPage is used here without a check.
    m_nTicks = fn_nNextTickCount(m_nTicks);
    m_pEngine->OnTick(m_nTicks);
    m_pTaskPage->fn_vOnTick(m_nTicks);
    // Program lists refresh on counts that divide by 30, such as 30, 60 and 90.
    if (m_nTicks % PROGRAM_LIST_REFRESH_TICKS == 0)
        RefreshProgramLists();
}

void CModule_UI_ClientDlg::fn_vExit() {
    // closeEvent calls fn_vExit and fn_vExit calls close(), which sends another closeEvent; the
    // state is set before close(), so the nested call returns here and exitRequested is emitted
    // once.
    if (m_eRun == EPanelRun::Exited)
        return;
    m_eRun = EPanelRun::Exited;
    m_cTick.stop();
    m_pTray->hide();
    // The player's media are closed before the window goes away.
    if (COpalPlayer* player = m_pPlayerPage->fn_pPlayer())
        player->CloseAllMedia();
    close();
    emit exitRequested();
}

void CModule_UI_ClientDlg::fn_vBringBack() {
    if (m_eRun == EPanelRun::Exited)
        return;
    // showNormal only runs when the window is minimised or hidden, for example after changeEvent
    // hid it in the tray; otherwise it is only raised and activated.
    if (isMinimized() || !isVisible())
        showNormal();
    raise();
    activateWindow();
}

void CModule_UI_ClientDlg::closeEvent(QCloseEvent* event) {
    // Every close of the window is treated as the exit, with or without the tray icon.
    event->accept();
    fn_vExit();
}

void CModule_UI_ClientDlg::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimising hides the panel in the notification area when there is one.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_pTray->isVisible())
        QTimer::singleShot(0, this, &QWidget::hide);
}

void CModule_UI_ClientDlg::keyPressEvent(QKeyEvent* event) {
    COpalPlayer* player = m_pPlayerPage->fn_pPlayer();
    // Escape counts on every page, and Return or Enter only on the player page; any key the player
    // does not report as Handled goes on to the base class.
    const bool fullScreenKey = event->key() == Qt::Key_Escape ||
                               ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                                m_ePage == PanelPage::Player);
    if (player && fullScreenKey &&
        player->fn_eHandleScreenKey(event->key()) == EKeyHandling::Handled) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void CModule_UI_ClientDlg::mousePressEvent(QMouseEvent* event) {
    // Only clicks inside ABOUT_AREA open the box; every other press goes to QMainWindow.
    if (event->button() == Qt::LeftButton && ABOUT_AREA.contains(event->position().toPoint())) {
        QMessageBox::about(this, "关于 Larkspur",
                           QString("Larkspur %1\nP2P 视频播放器").arg(CLIENT_VERSION));
        return;
    }
    QMainWindow::mousePressEvent(event);
}
