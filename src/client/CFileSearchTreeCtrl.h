// The tree of media files found by local searches. Roots are the searched file
// systems; folder items read their children from the record only when expanded and
// lose them again when collapsed.
#pragma once

#include "CIntfClientDialogs.h"
#include "CMediaRecord.h"

#include <QTreeWidget>

#include <string>

inline constexpr const char* SEARCHING_PLACEHOLDER = "...正在搜索，还没找到媒体文件...";
inline constexpr const char* GONE_TEXT = "文件或文件夹已不存在\n建议重新搜索上级目录";

class CFileSearchTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // `record` and `dialogs` must outlive the tree.
    CFileSearchTreeCtrl(CMediaRecord& record, CIntfClientDialogs& dialogs,
                        QWidget* parent = nullptr);

    // Shows one root item per root line of the record.
    void fn_vReloadRoots();
    // The full path of an item: a folder's ends with '/', a file's does not.
    [[nodiscard]] std::string fn_sItemPath(const QTreeWidgetItem* item) const;
    [[nodiscard]] static bool fn_bIsFolder(const QTreeWidgetItem* item);
    // Takes the children away and puts the placeholder back (a collapsed folder).
    void fn_vResetChildren(QTreeWidgetItem* item);
    // What a double-click does: plays a file that still exists, or removes what is gone.
    void fn_vActivate(QTreeWidgetItem* item);

signals:
    // A file to play (the player page's play-file message).
    void fn_sigPlayFile(const QString& path);

private:
    void fn_vExpand(QTreeWidgetItem* item);
    [[nodiscard]] QTreeWidgetItem* fn_pNewItem(const std::string& name, bool folder) const;

    CMediaRecord& m_rRecord;
    CIntfClientDialogs& m_rDialogs;
};
