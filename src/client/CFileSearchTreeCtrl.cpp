/*
 * Shows the media record as a lazy tree. Roots come from the record's root lines, and each folder
 * holds a single placeholder child so that it can be expanded before its children are read.
 * Expanding replaces the placeholder with the record's listing for the folder's path, and
 * collapsing puts the placeholder back. A double-click asks the record whether the path still
 * exists, then either plays a file or prunes items that are gone. Paths are built by walking from
 * an item up through its parents.
 */
#include "CFileSearchTreeCtrl.h"

namespace {
// PLACEHOLDER_ROLE follows FOLDER_ROLE, so it is Qt::UserRole + 1.
enum ItemRole { FOLDER_ROLE = Qt::UserRole, PLACEHOLDER_ROLE };

void addPlaceholder(QTreeWidgetItem* item) {
    auto* placeholder = new QTreeWidgetItem(item);
    placeholder->setData(0, PLACEHOLDER_ROLE, true);
}

bool isPlaceholder(const QTreeWidgetItem* item) {
    // The "still searching" child added in fn_vExpand carries no role, so it is also recognised by
    // its text.
    return item->data(0, PLACEHOLDER_ROLE).toBool() ||
           item->text(0) == QString::fromUtf8(SEARCHING_PLACEHOLDER);
}
} // namespace

CFileSearchTreeCtrl::CFileSearchTreeCtrl(CMediaRecord& record, CIntfClientDialogs& dialogs,
                                         QWidget* parent)
    : QTreeWidget(parent), m_rRecord(record), m_rDialogs(dialogs) {
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemExpanded, this, &CFileSearchTreeCtrl::fn_vExpand);
    connect(this, &QTreeWidget::itemCollapsed, this, &CFileSearchTreeCtrl::fn_vResetChildren);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { fn_vActivate(item); });
}

QTreeWidgetItem* CFileSearchTreeCtrl::fn_pNewItem(const std::string& name, bool folder) const {
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(name)});
    item->setData(0, FOLDER_ROLE, folder);
    if (folder)
        addPlaceholder(item);
    return item;
}

bool CFileSearchTreeCtrl::fn_bIsFolder(const QTreeWidgetItem* item) {
    return item && item->data(0, FOLDER_ROLE).toBool();
}

std::string CFileSearchTreeCtrl::fn_sItemPath(const QTreeWidgetItem* item) const {
    std::string path;
    // A folder below the root gets a trailing '/', while a root's text is used as it stands. For
    // example, a root "/mnt/" with folder "music" and file "a.mp3" gives "/mnt/music/a.mp3".
    for (const QTreeWidgetItem* at = item; at; at = at->parent()) {
        std::string part = at->text(0).toStdString();
        if (at->parent() && fn_bIsFolder(at))
            part += '/';
        path = part + path;
    }
    return path;
}

void CFileSearchTreeCtrl::fn_vReloadRoots() {
    // On a failed read, the tree is left empty.
    clear();
    std::vector<std::string> roots;
    if (m_rRecord.fn_eReadRoots(roots) != RecordStatus::Ok) {
        m_rDialogs.fn_vNotify("文件搜索：无法打开记录文件");
        return;
    }
    for (const std::string& root : roots)
        addTopLevelItem(fn_pNewItem(root, true));
}

void CFileSearchTreeCtrl::fn_vResetChildren(QTreeWidgetItem* item) {
    // takeChildren only detaches the items, so they are deleted here.
    qDeleteAll(item->takeChildren());
    addPlaceholder(item);
}

void CFileSearchTreeCtrl::fn_vExpand(QTreeWidgetItem* item) {
    // The old children, normally the placeholder, are dropped whatever the outcome, so on an error
    // the folder stays expanded with no children.
    qDeleteAll(item->takeChildren());
    std::vector<TreeChild> children;
    switch (m_rRecord.fn_eListChildren(fn_sItemPath(item), children)) {
    case ChildList::Ok:
        for (const TreeChild& child : children)
            item->addChild(fn_pNewItem(child.sName, child.bFolder));
        return;
    case ChildList::SearchingNoMatch:
        // This child has no folder role, so it cannot be expanded, and fn_vActivate ignores it.
        item->addChild(new QTreeWidgetItem(QStringList{QString::fromUtf8(SEARCHING_PLACEHOLDER)}));
        return;
    case ChildList::NoMatch:
        m_rDialogs.fn_vNotify("文件搜索：记录文件格式错误，找不到路径");
        return;
    case ChildList::RecordUnopened:
        m_rDialogs.fn_vNotify("文件搜索：无法打开记录文件");
        return;
    case ChildList::RecordMalformed:
        m_rDialogs.fn_vNotify("文件搜索：记录文件格式错误");
        return;
    case ChildList::AuxUnopened:
        m_rDialogs.fn_vNotify("文件搜索：无法打开辅助文件");
        return;
    }
}

void CFileSearchTreeCtrl::fn_vActivate(QTreeWidgetItem* item) {
    if (!item || isPlaceholder(item))
        return;
    const std::string path = fn_sItemPath(item);
    std::string error;
    // The record checks the path and removes it when it is gone. Only Exists leads to play, and
    // only for a file, so an existing folder is not played.
    switch (m_rRecord.RemoveMissing(path, error)) {
    case RemoveResult::Exists:
        if (!fn_bIsFolder(item))
            emit fn_sigPlayFile(QString::fromStdString(path));
        return;
    case RemoveResult::Removed:
        m_rDialogs.fn_vNotify(GONE_TEXT);
        // The item goes, and every folder above it left without children; roots stay.
        while (item->parent()) {
            // Deleting a child item takes it out of its parent, so childCount below already counts
            // the deletion.
            QTreeWidgetItem* parent = item->parent();
            delete item;
            // For example, removing the only file of root/a/b deletes b, then a if b was its only
            // child, and stops at the root.
            if (parent->childCount() > 0)
                break;
            item = parent;
        }
        return;
    case RemoveResult::RecordFailed:
        // The record's own error text is shown unchanged.
        m_rDialogs.fn_vNotify(error);
        return;
    }
}
