// The local media search section of the player page: the three search buttons, the
// busy indicator with the progress of a running search, and the tree of found files.
#pragma once

#include "CFileSearchTreeCtrl.h"
#include "CIntfClientDialogs.h"
#include "CMediaRecord.h"
#include "CMediaSearch.h"
#include "LarkspurSettings.h"

#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class CFileSearchWnd : public QWidget, public CIntfSearchEvents {
    Q_OBJECT
public:
    // `settings` and `dialogs` must outlive the window; `dataFolder` ends with '/'.
    CFileSearchWnd(const LarkspurSettings& settings, CIntfClientDialogs& dialogs,
                   const std::string& dataFolder, MountSource mounts = fn_cReadMountTable,
                   QWidget* parent = nullptr);
    ~CFileSearchWnd() override;

    void fn_vSearchAll();
    void fn_vSearchFolder();
    void fn_vStop();
    // The next local file after `current` for continuous play; notifies an unreadable
    // record.
    [[nodiscard]] NextFileResult FindNextLocalFile(const std::string& current, NextFileMode mode,
                                                   std::string& next);

    [[nodiscard]] CFileSearchTreeCtrl* fn_pTree() const { return m_pTree; }
    [[nodiscard]] bool fn_bBusy() const;
    [[nodiscard]] QString fn_qsProgressText() const;
    [[nodiscard]] CMediaRecord& fn_rRecord() { return m_cRecord; }

    // Reports of the search worker, handed over to this window's thread.
    void fn_vOnSearchStarted(SearchKind kind) override;
    void fn_vOnSearchEnded(SearchKind kind, SearchEnd end, const std::string& text) override;
    void fn_vOnRootsChanged() override;

signals:
    void fn_sigSearchEnded(int endCode);

private:
    void fn_vShowProgress();
    void fn_vReportStart(SearchStart start, const char* threadFailedText);

    const LarkspurSettings& m_rSettings;
    CIntfClientDialogs& m_rDialogs;
    CMediaRecord m_cRecord;
    CFileSearchTreeCtrl* m_pTree;
    QProgressBar* m_pBusy;
    QLabel* m_pProgress;
    QTimer* m_pProgressTimer;
    // Last: the worker stops before anything it reports to goes.
    std::unique_ptr<CMediaSearch> m_pSearch;
};
