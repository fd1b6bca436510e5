/*
 * Builds the desktop player frame: a video stack (native OpenGL video window or plain widget, plus
 * the audio-only picture) above a control bar and a status bar. Control-bar actions go to the
 * bridge, which calls back into SetMediaPath, PlayMedia and the rest. Each of those asks the model
 * (m_cModel) for an action and then commands the library handle. Library events are posted from a
 * library thread to the UI thread, drained through the model, and turned into reactions such as
 * fitting the window or ending playback. Nearly every change ends in fn_vRefresh, which pushes the
 * model's state to the widgets and runs the tick while media is open.
 */
#include "COpalPlayer.h"

#include "CAudioOnlyPicture.h"
#include "CMpvHandle.h"
#include "CMpvVideoWindow.h"
#include "CPlayerControlBar.h"
#include "CPlayerStatusBar.h"
#include "CScreenSaverInhibitor.h"
#include "Diagnostics.h"
#include "PanelFit.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// While media is open the tick refreshes the status line, time and seek bar five times a second.
constexpr int kTickMs = 200;
// In full screen the controls hide after 2 s without mouse movement.
constexpr int kControlsShownMs = 2000;

// The first dropped item when it is a local file.
std::optional<QString> fn_oFirstDroppedFile(const QMimeData* data) {
    // Only the first URL counts: with several files only the first is played, and a remote URL in
    // first place rejects the whole drop.
    if (!data || !data->hasUrls() || data->urls().isEmpty())
        return std::nullopt;
    const QUrl& first = data->urls().first();
    if (!first.isLocalFile() || first.toLocalFile().isEmpty())
        return std::nullopt;
    return first.toLocalFile();
}

} // namespace

std::unique_ptr<COpalPlayer> COpalPlayer::fn_pCreate(CIntfPlayerBridge* bridge,
                                                     const PlayerFrameOptions& options,
                                                     QWidget* parent, const QDBusConnection& bus) {
    // No frame is built without a working library handle; the caller receives null instead.
    std::unique_ptr<CMpvHandle> mpv = CMpvHandle::fn_pCreate(options);
    if (!mpv)
        return nullptr;
    return std::unique_ptr<COpalPlayer>(
        new COpalPlayer(bridge, std::move(mpv), options, parent, bus));
}

COpalPlayer::COpalPlayer(CIntfPlayerBridge* bridge, std::unique_ptr<CMpvHandle> mpv,
                         const PlayerFrameOptions& options, QWidget* parent,
                         const QDBusConnection& bus)
    : QWidget(parent), m_pBridge(bridge), m_pMpv(std::move(mpv)) {
    setObjectName("opalPlayer");
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    m_cClock.start();

    m_pVideoStack = new QStackedWidget(this);
    m_pVideoStack->setObjectName("videoStack");
    m_pVideoStack->setMinimumSize(160, 90);
    // With the OpenGL window, opening a file waits for its ready signal; the plain widget needs no
    // context, so the output is ready at once.
    if (options.eVideo == EPlayerVideoOutput::OpenGlWindow) {
        auto* video = new CMpvVideoWindow(m_pMpv->fn_pRaw());
        connect(video, &CMpvVideoWindow::ready, this, &COpalPlayer::fn_vOnVideoOutputReady);
        // The native window gets the mouse and keys over the video itself.
        video->installEventFilter(this);
        m_pVideoArea = QWidget::createWindowContainer(video, m_pVideoStack); // owns it
    } else {
        m_pVideoArea = new QWidget(m_pVideoStack);
        m_eVideoOutput = EVideoOutput::Ready;
    }
    m_pVideoArea->setObjectName("videoArea");
    m_pVideoArea->setStyleSheet("background: black;");
    m_pAudioPicture = new CAudioOnlyPicture(m_pVideoStack);
    m_pVideoStack->addWidget(m_pVideoArea);
    m_pVideoStack->addWidget(m_pAudioPicture);
    // Mouse tracking makes moves without a pressed button reach eventFilter, which is what reveals
    // the controls in full screen.
    for (QWidget* watched : {static_cast<QWidget*>(m_pVideoStack), m_pVideoArea,
                             static_cast<QWidget*>(m_pAudioPicture)}) {
        watched->setMouseTracking(true);
        watched->installEventFilter(this);
    }

    m_pControls = new CPlayerControlBar(this);
    m_pStatusBar = new CPlayerStatusBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pVideoStack, 1);
    layout->addWidget(m_pControls);
    layout->addWidget(m_pStatusBar);

    m_pScreenSaver = new CScreenSaverInhibitor(this, bus);

    connect(m_pControls, &CPlayerControlBar::playClicked, this, &COpalPlayer::PlayCurrent);
    connect(m_pControls, &CPlayerControlBar::pauseClicked, this, &COpalPlayer::PauseCurrent);
    connect(m_pControls, &CPlayerControlBar::stopClicked, this, &COpalPlayer::StopCurrent);
    connect(m_pControls, &CPlayerControlBar::seekRequested, this,
            [this](qint64 ms) { SeekCurrent(ms); });
    connect(m_pControls, &CPlayerControlBar::fullScreenClicked, this,
            [this] { SetFullScreen(!fn_bFullScreen()); });
    // The result is ignored here because a refused request resets the checkbox itself.
    connect(m_pControls, &CPlayerControlBar::compactLayoutToggled, this,
            [this](bool on) { static_cast<void>(SetCompactLayout(on)); });
    connect(m_pControls, &CPlayerControlBar::volumeChanged, this, [this](int volume, bool muted) {
        // The signal carries the stored values after clamping, so listeners see 100 when the bar
        // sent 150.
        fn_vSetVolumeSettings(volume, muted);
        emit volumeSettingsChanged(m_nVolume, m_bMuted);
    });

    m_cTick.setInterval(kTickMs);
    connect(&m_cTick, &QTimer::timeout, this, &COpalPlayer::fn_vRefresh);
    m_cMessageExpiry.setSingleShot(true);
    connect(&m_cMessageExpiry, &QTimer::timeout, this, &COpalPlayer::fn_vRefresh);
    m_cControlsHide.setSingleShot(true);
    m_cControlsHide.setInterval(kControlsShownMs);
    // The controls hide only if the frame is still in full screen when the timer fires.
    connect(&m_cControlsHide, &QTimer::timeout, this, [this] {
        if (fn_bFullScreen())
            fn_vShowControls(false);
    });

    m_pControls->fn_vSetVolume(m_nVolume, m_bMuted);
    // The wake-up is registered only after every member exists, since the posted drain uses the
    // model, the widgets and the timers.
    m_pMpv->fn_vSetWakeUp(&COpalPlayer::fn_vOnMediaWakeUp, this);
    fn_vRefresh();
}

COpalPlayer::~COpalPlayer() {
    // No more calls from the library's threads; then the render context goes while
    // the library still runs, and the library last.
    m_pMpv->fn_vSetWakeUp(nullptr, nullptr);
    // Releases any screen saver hold taken while media was playing.
    m_pScreenSaver->fn_vHold(false);
    // The container owns the video window, so deleting the area destroys the window and frees its
    // render context before the handle is reset.
    delete m_pVideoArea;
    m_pVideoArea = nullptr;
    m_pMpv.reset();
}

// Runs on a library thread and only queues the drain; the raw pointer stays valid because the
// destructor unregisters this callback first.
void COpalPlayer::fn_vOnMediaWakeUp(void* context) {
    auto* player = static_cast<COpalPlayer*>(context);
    QMetaObject::invokeMethod(
        player, [player] { player->fn_vDrainMediaEvents(); }, Qt::QueuedConnection);
}

void COpalPlayer::fn_vDrainMediaEvents() {
    // Each event updates the model, which returns the reaction to carry out; a single refresh
    // follows the whole batch.
    m_pMpv->fn_vDrainEvents(
        [this](const MediaEvent& event) { fn_vReact(m_cModel.fn_eOnEvent(event)); });
    fn_vRefresh();
}

void COpalPlayer::fn_vReact(EFrameReaction reaction) {
    switch (reaction) {
    case EFrameReaction::None:
        return;
    case EFrameReaction::MediaOpened:
        // The volume is applied again on every opened medium, so the current setting holds for
        // each new file.
        fn_vApplyVolume();
        FitWindowToVideo();
        return;
    case EFrameReaction::VideoSizeKnown:
        FitWindowToVideo();
        return;
    case EFrameReaction::MediaEnded:
        // Taken outside the library's event loop, as the frame's timer would.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_cModel.fn_bTakeMediaEnded())
                    OnPlaybackEnded();
            },
            Qt::QueuedConnection);
        return;
    case EFrameReaction::OpenFailed:
        fn_vPrintDiag(DIAG_FRONT_END, "player: cannot open %s: %s\n", m_cModel.fn_sPath().c_str(),
                      m_cModel.fn_sStateText().c_str());
        return;
    }
}

void COpalPlayer::SetMediaPath(const std::string& path) {
    // An unchanged path keeps the open media as it is; only a new path closes it.
    if (m_cModel.fn_eSetPath(path) == EPathChange::Changed)
        CloseAllMedia();
}

void COpalPlayer::PlayMedia() {
    switch (m_cModel.fn_ePlanPlay()) {
    case EPlayAction::Refuse:
        break;
    case EPlayAction::Open:
        fn_vOpenCurrentPath();
        break;
    case EPlayAction::Resume:
        // The resume is recorded only when the library accepted the unpause; the volume is applied
        // in either case.
        if (m_pMpv->fn_bSetPause(false))
            m_cModel.fn_vResumeIssued();
        fn_vApplyVolume();
        break;
    }
    fn_vRefresh();
}

void COpalPlayer::fn_vOpenCurrentPath() {
    // A play that arrives before the OpenGL window is ready is remembered, and
    // fn_vOnVideoOutputReady plays it later.
    if (m_eVideoOutput == EVideoOutput::Waiting) {
        m_eDeferredOpen = EDeferredOpen::Waiting;
        return;
    }
    m_eDeferredOpen = EDeferredOpen::None;
    // The library's pause flag carries over into a newly loaded file, so it is cleared before
    // loading.
    static_cast<void>(m_pMpv->fn_bSetPause(false));
    // The video page is shown for every open; FitWindowToVideo switches to the audio picture once
    // the loaded content is known.
    m_pVideoStack->setCurrentWidget(m_pVideoArea);
    if (!m_pMpv->fn_bLoadFile(fn_sMediaOpenAddress(m_cModel.fn_sPath()))) {
        m_cModel.fn_vOpenRefused();
        return;
    }
    m_cModel.fn_vOpenIssued();
}

void COpalPlayer::fn_vOnVideoOutputReady() {
    m_eVideoOutput = EVideoOutput::Ready;
    // PlayMedia asks the model again rather than opening blindly, so it acts on the current path
    // and state.
    if (m_eDeferredOpen == EDeferredOpen::Waiting)
        PlayMedia();
}

void COpalPlayer::PauseMedia() {
    // Any pause, stop or close cancels a deferred open, so a play held for the video output never
    // starts afterwards.
    m_eDeferredOpen = EDeferredOpen::None;
    EMediaLoadState load = m_cModel.fn_eLoadState();
    // Only loading or loaded media is paused; in other states the request does nothing but
    // refresh.
    if ((load == EMediaLoadState::Loading || load == EMediaLoadState::Loaded) &&
        m_pMpv->fn_bSetPause(true))
        m_cModel.fn_vPauseIssued();
    fn_vRefresh();
}

void COpalPlayer::StopMedia() {
    m_eDeferredOpen = EDeferredOpen::None;
    switch (m_cModel.fn_eStop()) {
    case EStopAction::None:
        break;
    case EStopAction::Rewind:
        // Rewind pauses and returns to 0 only once the medium is loaded; a medium still loading is
        // only paused. Unload stops the library outright.
        static_cast<void>(m_pMpv->fn_bSetPause(true));
        if (m_cModel.fn_eLoadState() == EMediaLoadState::Loaded)
            static_cast<void>(m_pMpv->fn_bSeekTo(0));
        break;
    case EStopAction::Unload:
        static_cast<void>(m_pMpv->fn_bStop());
        break;
    }
    fn_vRefresh();
}

void COpalPlayer::CloseAllMedia() {
    m_eDeferredOpen = EDeferredOpen::None;
    if (m_cModel.fn_eClose() == ECloseAction::Unload)
        static_cast<void>(m_pMpv->fn_bStop());
    // Returning to the video page keeps the audio picture from staying on screen after a close.
    m_pVideoStack->setCurrentWidget(m_pVideoArea);
    fn_vRefresh();
}

void COpalPlayer::SeekMedia(int64_t ms) {
    if (m_cModel.fn_eSeek(ms) == ESeekAction::Seek)
        static_cast<void>(m_pMpv->fn_bSeekTo(m_cModel.fn_nPositionMs()));
    fn_vRefresh();
}

int64_t COpalPlayer::GetPositionMs() const {
    return m_cModel.fn_nPositionMs();
}

PositionAndDuration COpalPlayer::GetPositionAndDuration() const {
    return m_cModel.fn_cPositionAndDuration();
}

void COpalPlayer::SetStatusText(const std::string& text) {
    m_cModel.fn_vSetStatusText(text);
    fn_vRefresh();
}

void COpalPlayer::ShowTemporaryMessage(const std::string& text, int64_t ms) {
    m_cModel.fn_vShowTemporaryMessage(text, fn_nNowMs(), ms);
    if (ms > 0)
        m_cMessageExpiry.start(static_cast<int>(std::min<int64_t>(ms, INT32_MAX - 1) + 1));
    fn_vRefresh();
}

void COpalPlayer::SetMediaTitle(const std::string& title) {
    m_sTitle = QString::fromStdString(title);
    emit mediaTitleChanged(m_sTitle);
}

void COpalPlayer::PlayCurrent() {
    // Frame controls go through the bridge, which decides by its mode what reaches the media.
    m_pBridge->PlayPlayback();
}

void COpalPlayer::PauseCurrent() {
    m_pBridge->PausePlayback();
}

void COpalPlayer::StopCurrent() {
    m_pBridge->StopPlayback();
}

void COpalPlayer::SeekCurrent(int64_t ms) {
    m_pBridge->SeekPlayback(ms);
}

void COpalPlayer::OnPlaybackEnded() {
    // The medium is stopped (rewound) first, so a bridge that repeats the file can simply play it
    // again.
    StopMedia();
    m_pBridge->PlayNextLocalFile(m_cModel.fn_sPath());
}

void COpalPlayer::PlayLocalFile(const std::string& path) {
    m_pBridge->PlayFile(path);
}

void COpalPlayer::FitWindowToVideo() {
    // A medium counts as audio-only only once it is loaded; until then the video page stays in
    // front.
    bool audioOnly = m_cModel.fn_eLoadState() == EMediaLoadState::Loaded &&
                     m_cModel.fn_eContent() == EMediaContent::AudioOnly;
    m_pVideoStack->setCurrentWidget(audioOnly ? static_cast<QWidget*>(m_pAudioPicture)
                                              : m_pVideoArea);
    QWidget* panel = window();
    // No resize for audio-only media, in full screen, or while the panel is maximized.
    if (audioOnly || fn_bFullScreen() || panel->isMaximized() || panel->isFullScreen())
        return;
    PanelFitInput in;
    QRect geometry = panel->geometry();
    in.cPanel = {geometry.x(), geometry.y(), geometry.width(), geometry.height()};
    in.nAreaWidth = m_pVideoStack->width();
    in.nAreaHeight = m_pVideoStack->height();
    in.nVideoWidth = m_cModel.fn_nVideoWidth();
    in.nVideoHeight = m_cModel.fn_nVideoHeight();
    // The larger of the panel's minimum height and the height of its minimum size hint.
    in.nMinPanelHeight = std::max(panel->minimumHeight(), panel->minimumSizeHint().height());
    if (QScreen* screen = panel->screen()) {
        in.nScreenLeft = screen->availableGeometry().left();
        in.nScreenTop = screen->availableGeometry().top();
    }
    PanelRect fitted = fn_cFitPanelToVideo(in);
    // The panel is moved or resized only when the fitted rectangle differs from its current one.
    if (!(fitted == in.cPanel))
        panel->setGeometry(fitted.nX, fitted.nY, fitted.nWidth, fitted.nHeight);
}

void COpalPlayer::SetFullScreen(bool on) {
    if (on == fn_bFullScreen())
        return;
    QWidget* panel = window();
    if (on) {
        // The windowed geometry and maximized state are saved so that leaving full screen restores
        // the same window.
        m_cWindowed = {panel->geometry(), panel->isMaximized()};
        m_eScreen = EScreen::FullScreen;
        panel->clearMask(); // the whole panel shows in full screen
        // The controls start hidden; a mouse move in eventFilter brings them back for 2 s.
        fn_vShowControls(false);
        panel->showFullScreen();
    } else {
        m_eScreen = EScreen::Windowed;
        m_cControlsHide.stop();
        // A panel that was maximized is maximized again; otherwise it returns to normal and to its
        // saved geometry.
        if (m_cWindowed.bMaximized) {
            panel->showMaximized();
        } else {
            panel->showNormal();
            panel->setGeometry(m_cWindowed.cGeometry);
        }
        fn_vShowControls(true);
        // Leaving full screen always drops the compact layout.
        static_cast<void>(SetCompactLayout(false));
    }
    emit fullScreenChanged(on);
}

ECompactLayoutResult COpalPlayer::SetCompactLayout(bool on) {
    // Compact is refused in full screen or while maximized; the checkbox is reset to the current
    // layout so it does not show the refused choice.
    if (on && (fn_bFullScreen() || window()->isMaximized())) {
        m_pControls->fn_vSetCompactChecked(fn_bCompactLayout());
        return ECompactLayoutResult::Refused;
    }
    m_eLayout = on ? ELayout::Compact : ELayout::Whole;
    m_pControls->fn_vSetCompactChecked(on);
    fn_vApplyLayoutMask();
    return ECompactLayoutResult::Applied;
}

void COpalPlayer::fn_vApplyLayoutMask() {
    QWidget* panel = window();
    if (!fn_bCompactLayout() || fn_bFullScreen()) {
        panel->clearMask();
        return;
    }
    // In compact layout only the video stack's rectangle of the top-level panel stays visible: a
    // stack at (0,0) sized 640×360 leaves a 640×360 mask, hiding the controls and the status bar.
    QPoint origin = m_pVideoStack->mapTo(panel, QPoint(0, 0));
    panel->setMask(QRegion(QRect(origin, m_pVideoStack->size())));
}

EKeyHandling COpalPlayer::fn_eHandleScreenKey(int key) {
    // Return and Enter toggle full screen. Escape only leaves full screen, and any other key is
    // Ignored so it propagates.
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SetFullScreen(!fn_bFullScreen());
        return EKeyHandling::Handled;
    case Qt::Key_Escape:
        if (!fn_bFullScreen())
            return EKeyHandling::Ignored;
        SetFullScreen(false);
        return EKeyHandling::Handled;
    default:
        return EKeyHandling::Ignored;
    }
}

void COpalPlayer::fn_vSetVolumeSettings(int volume, bool muted) {
    // A volume of 150 is stored as 100. Muting sends 0 to the library but keeps m_nVolume for
    // unmuting.
    m_nVolume = std::clamp(volume, 0, 100);
    m_bMuted = muted;
    m_pControls->fn_vSetVolume(m_nVolume, m_bMuted);
    fn_vApplyVolume();
}

void COpalPlayer::fn_vApplyVolume() {
    static_cast<void>(m_pMpv->fn_bSetVolume(m_bMuted ? 0 : m_nVolume));
}

std::optional<double> COpalPlayer::fn_oEngineVolume() const {
    return m_pMpv->fn_oVolume();
}

QString COpalPlayer::fn_sStatusLine() const {
    return QString::fromStdString(m_cModel.fn_sStatusLine(fn_nNowMs()));
}

QString COpalPlayer::fn_sTimeText() const {
    return QString::fromStdString(m_cModel.fn_sTimeText());
}

void COpalPlayer::fn_vShowControls(bool shown) {
    m_pControls->setVisible(shown);
    m_pStatusBar->setVisible(shown);
    // The cursor over the video is hidden together with the controls and restored with them.
    if (shown)
        m_pVideoStack->unsetCursor();
    else
        m_pVideoStack->setCursor(Qt::BlankCursor);
}

void COpalPlayer::fn_vRefresh() {
    const std::string status = m_cModel.fn_sStatusLine(fn_nNowMs());
    m_pStatusBar->fn_vSetStatus(QString::fromStdString(status));
    // statusLineChanged fires only when the state log reports Printed for this line, not on every
    // refresh.
    if (m_cStateLog.fn_eNote(status, static_cast<double>(fn_nNowMs()) / 1000.0) ==
        EStateLine::Printed)
        emit statusLineChanged(QString::fromStdString(status));
    m_pStatusBar->fn_vSetTime(fn_sTimeText());
    PositionAndDuration now = m_cModel.fn_cPositionAndDuration();
    m_pControls->fn_vSetSeekBar(m_cModel.fn_nPositionMs(), now.nDurationMs);
    m_pScreenSaver->fn_vHold(m_cModel.fn_bPlaying());
    bool open = m_cModel.fn_eLoadState() != EMediaLoadState::Closed;
    // The tick runs while the model is not Closed; it is started only when inactive, so refreshes
    // do not keep restarting its interval.
    if (open && !m_cTick.isActive())
        m_cTick.start();
    else if (!open)
        m_cTick.stop();
}

void COpalPlayer::keyPressEvent(QKeyEvent* event) {
    if (fn_eHandleScreenKey(event->key()) == EKeyHandling::Handled)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void COpalPlayer::dragEnterEvent(QDragEnterEvent* event) {
    // A drag is accepted only when its first item is a local file, matching what dropEvent will
    // play.
    if (fn_oFirstDroppedFile(event->mimeData()))
        event->acceptProposedAction();
}

void COpalPlayer::dropEvent(QDropEvent* event) {
    std::optional<QString> file = fn_oFirstDroppedFile(event->mimeData());
    if (!file)
        return;
    event->acceptProposedAction();
    PlayLocalFile(file->toStdString());
}

void COpalPlayer::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* full = menu.addAction("全屏");
    full->setCheckable(true);
    full->setChecked(fn_bFullScreen());
    QAction* compact = menu.addAction("精简");
    compact->setCheckable(true);
    compact->setChecked(fn_bCompactLayout());
    // exec blocks until the menu closes; a dismissed menu returns null and changes nothing.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == full)
        SetFullScreen(!fn_bFullScreen());
    else if (chosen == compact)
        static_cast<void>(SetCompactLayout(!fn_bCompactLayout()));
}

bool COpalPlayer::eventFilter(QObject* watched, QEvent* event) {
    // Only the native video window is a window type here; events it handles are consumed.
    if (watched->isWindowType() && fn_bVideoWindowEvent(event))
        return true;
    // In full screen every mouse move over a watched object shows the controls and restarts the 2
    // s hide timer.
    if (event->type() == QEvent::MouseMove && fn_bFullScreen()) {
        fn_vShowControls(true);
        m_cControlsHide.start();
    } else if (event->type() == QEvent::Resize && watched == m_pVideoStack && fn_bCompactLayout()) {
        fn_vApplyLayoutMask();
    }
    return QWidget::eventFilter(watched, event);
}

bool COpalPlayer::fn_bVideoWindowEvent(QEvent* event) {
    // The video window is outside the widget tree: its keys, right clicks and drops
    // do not reach the frame by themselves.
    switch (event->type()) {
    case QEvent::KeyPress:
        return fn_eHandleScreenKey(static_cast<QKeyEvent*>(event)->key()) == EKeyHandling::Handled;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton)
            return false;
        // The right-button release becomes a context menu at the same screen point, mapped into
        // the frame's coordinates.
        QContextMenuEvent menu(QContextMenuEvent::Mouse,
                               mapFromGlobal(mouse->globalPosition()).toPoint(),
                               mouse->globalPosition().toPoint());
        contextMenuEvent(&menu);
        return true;
    }
    // Drag and drop events from the window are consumed even when dragEnterEvent or dropEvent
    // rejects them.
    case QEvent::DragEnter:
        dragEnterEvent(static_cast<QDragEnterEvent*>(event));
        return true;
    case QEvent::Drop:
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}
