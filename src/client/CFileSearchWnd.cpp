/*
 * Owns the media record, the tree that shows it and the search worker, and connects the buttons to
 * the worker. The worker reports through the CIntfSearchEvents methods, each of which queues its
 * work onto this window's thread. A start shows the busy bar and the progress label and starts a
 * timer that re-reads the worker's counters every 200 ms. An end stops the timer, shows the final
 * counts and emits fn_sigSearchEnded, while a change of roots reloads the tree in the same queued
 * way.
 */
#include "CFileSearchWnd.h"

#include "MediaExtensions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int PROGRESS_PERIOD_MS = 200;
}

// Members are built in declaration order. m_cRecord exists before the tree and the worker, which
// both take it by reference, and the worker comes last, with this window as its event receiver.
CFileSearchWnd::CFileSearchWnd(const LarkspurSettings& settings, CIntfClientDialogs& dialogs,
                               const std::string& dataFolder, MountSource mounts, QWidget* parent)
    : QWidget(parent), m_rSettings(settings), m_rDialogs(dialogs), m_cRecord(dataFolder),
      m_pTree(new CFileSearchTreeCtrl(m_cRecord, dialogs, this)), m_pBusy(new QProgressBar(this)),
      m_pProgress(new QLabel(this)), m_pProgressTimer(new QTimer(this)),
      m_pSearch(std::make_unique<CMediaSearch>(m_cRecord, *this, std::move(mounts))) {
    auto* all = new QPushButton("搜索全盘", this);
    auto* folder = new QPushButton("搜索目录", this);
    auto* stop = new QPushButton("停止搜索", this);
    connect(all, &QPushButton::clicked, this, &CFileSearchWnd::fn_vSearchAll);
    connect(folder, &QPushButton::clicked, this, &CFileSearchWnd::fn_vSearchFolder);
    connect(stop, &QPushButton::clicked, this, &CFileSearchWnd::fn_vStop);
    // A range of 0 to 0 makes the bar an indeterminate busy indicator rather than a percentage.
    m_pBusy->setRange(0, 0);
    m_pBusy->setMaximumHeight(8);
    m_pBusy->hide();
    m_pProgress->hide();
    m_pProgressTimer->setInterval(PROGRESS_PERIOD_MS);
    connect(m_pProgressTimer, &QTimer::timeout, this, &CFileSearchWnd::fn_vShowProgress);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(all);
    buttons->addWidget(folder);
    buttons->addWidget(stop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_pBusy);
    layout->addWidget(m_pProgress);
    layout->addWidget(m_pTree, 1);

    // A failed start is only notified. The roots are still reloaded, but through a queued call, so
    // the tree fills only once the event loop runs.
    if (m_cRecord.fn_eStart() != RecordStatus::Ok)
        m_rDialogs.fn_vNotify("创建媒体记录文件时出错");
    fn_vOnRootsChanged();
}

// The worker goes first, while the record, the tree and the other widgets it reports to still
// exist.
CFileSearchWnd::~CFileSearchWnd() {
    m_pSearch.reset();
}

// Only StillRunning and ThreadFailed are notified; each caller passes its own failure text.
void CFileSearchWnd::fn_vReportStart(SearchStart start, const char* threadFailedText) {
    switch (start) {
    case SearchStart::Started:
        return;
    case SearchStart::StillRunning:
        m_rDialogs.fn_vNotify("搜索还在进行......");
        return;
    case SearchStart::ThreadFailed:
        m_rDialogs.fn_vNotify(threadFailedText);
        return;
    }
}

void CFileSearchWnd::fn_vSearchAll() {
    fn_vReportStart(m_pSearch->fn_eSearchAll(fn_vSearchExtensions(m_rSettings)),
                    "无法创建搜索线程时");
}

void CFileSearchWnd::fn_vSearchFolder() {
    // Checked before the tree is touched, so a running search leaves the selected folder's
    // children in place. The empty text is never shown, since only ThreadFailed uses it.
    if (m_pSearch->fn_bRunning())
        return fn_vReportStart(SearchStart::StillRunning, "");
    QTreeWidgetItem* item = m_pTree->currentItem();
    if (!CFileSearchTreeCtrl::fn_bIsFolder(item)) {
        m_rDialogs.fn_vNotify("请选定一个文件夹");
        return;
    }
    // The folder is collapsed and reset to its placeholder before it is searched, so stale
    // children are not shown and the next expand reads the record afresh.
    m_pTree->collapseItem(item);
    m_pTree->fn_vResetChildren(item);
    fn_vReportStart(
        m_pSearch->fn_eSearchFolder(m_pTree->fn_sItemPath(item), fn_vSearchExtensions(m_rSettings)),
        "无法创建搜索线程");
}

void CFileSearchWnd::fn_vStop() {
    m_pSearch->fn_vStop();
}

NextFileResult CFileSearchWnd::FindNextLocalFile(const std::string& current, NextFileMode mode,
                                                 std::string& next) {
    const NextFileResult result = m_cRecord.FindNextLocalFile(current, mode, next);
    // Only an unreadable record is notified; every other result goes back to the caller silently.
    if (result == NextFileResult::RecordUnreadable)
        m_rDialogs.fn_vNotify("文件搜索：记录文件格式错误");
    return result;
}

bool CFileSearchWnd::fn_bBusy() const {
    // The bar's visibility is the running state the window shows, and only the queued start and
    // end handlers change it.
    return !m_pBusy->isHidden();
}

QString CFileSearchWnd::fn_qsProgressText() const {
    return m_pProgress->text();
}

void CFileSearchWnd::fn_vShowProgress() {
    // The counters are read while the worker may still be writing them. Each one is loaded
    // separately, so the two numbers can come from slightly different moments.
    const SearchProgress& progress = m_pSearch->fn_rProgress();
    m_pProgress->setText(QStringLiteral("已扫描 %1 个文件夹，找到 %2 个文件")
                             .arg(progress.nFolders.load())
                             .arg(progress.nFiles.load()));
}

void CFileSearchWnd::fn_vOnSearchStarted(SearchKind) {
    // Called on the worker's thread. The queued call runs the lambda later on this window's
    // thread, where the widgets and the timer may be used.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pBusy->show();
            m_pProgress->show();
            fn_vShowProgress();
            m_pProgressTimer->start();
        },
        Qt::QueuedConnection);
}

void CFileSearchWnd::fn_vOnSearchEnded(SearchKind, SearchEnd end, const std::string& text) {
    QMetaObject::invokeMethod(
        this,
        [this, end, text] {
            m_pProgressTimer->stop();
            fn_vShowProgress();
            // Only the busy bar hides; the label stays visible with the final counts. The signal
            // then carries the SearchEnd value as an int.
            m_pBusy->hide();
            if (!text.empty())
                m_rDialogs.fn_vNotify(text);
            emit fn_sigSearchEnded(static_cast<int>(end));
        },
        Qt::QueuedConnection);
}

void CFileSearchWnd::fn_vOnRootsChanged() {
    QMetaObject::invokeMethod(
        this, [this] { m_pTree->fn_vReloadRoots(); }, Qt::QueuedConnection);
}
