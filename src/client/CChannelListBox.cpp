/*
 * Keeps the groups as data and rebuilds the widget's rows from them, with m_vRows recording which
 * group and item each row shows. Every change of content or of the open group goes through
 * fn_vRebuildRows, which adds every group's title and, for the open group only, its items. A
 * double-click becomes a row number; fn_vActivateRow toggles a group when the row is a title, then
 * emits entryActivated with the control id given at construction.
 */
#include "CChannelListBox.h"

#include <QFont>

namespace {
constexpr int TITLE_HEIGHT = 24;
constexpr int ITEM_HEIGHT = 20;
} // namespace

CChannelListBox::CChannelListBox(int controlId, QWidget* parent)
    : QListWidget(parent), m_nControlId(controlId) {
    setObjectName(QString("channelList%1").arg(controlId));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { fn_vActivateRow(row(item)); });
}

void CChannelListBox::fn_vSetGroups(std::vector<ChannelGroup> groups) {
    // The selection is remembered as a group/item pair rather than a row number, because row
    // numbers shift when groups are replaced or opened.
    const std::optional<ChannelRow> selected =
        currentRow() >= 0 ? std::optional(fn_cRowAt(currentRow())) : std::nullopt;
    m_vGroups = std::move(groups);
    // An open index past the new group count would match no group, so it is dropped; a group still
    // present at that index stays open even if its content changed.
    if (m_nOpen && *m_nOpen >= static_cast<int>(m_vGroups.size()))
        m_nOpen.reset();
    fn_vRebuildRows();
    if (!selected)
        return;
    // When the remembered pair no longer exists, for instance because its group shrank, the loop
    // selects no row.
    for (int r = 0; r < static_cast<int>(m_vRows.size()); ++r) {
        if (m_vRows[size_t(r)] == *selected) {
            setCurrentRow(r);
            return;
        }
    }
}

void CChannelListBox::fn_vOpenGroup(std::optional<int> group) {
    // A negative index or one past the last group closes every group instead of failing.
    if (group && (*group < 0 || *group >= static_cast<int>(m_vGroups.size())))
        group.reset();
    m_nOpen = group;
    fn_vRebuildRows();
}

ChannelRow CChannelListBox::fn_cRowAt(int row) const {
    // Out of range gives the default pair {-1, -1}, which fn_vActivateRow ignores because its
    // group is negative.
    if (row < 0 || row >= static_cast<int>(m_vRows.size()))
        return {};
    return m_vRows[static_cast<size_t>(row)];
}

void CChannelListBox::fn_vActivateRow(int row) {
    const ChannelRow at = fn_cRowAt(row);
    if (at.nGroup < 0)
        return;
    // A title toggles its group, and then the title row is selected again, because the rebuild
    // cleared the selection and the title's row can move. For example, with group 0 open on three
    // items, group 2's title is at row 5; once group 0 closes it is at row 2.
    if (at.nItem < 0) {
        fn_vOpenGroup(m_nOpen == at.nGroup ? std::nullopt : std::optional(at.nGroup));
        for (int r = 0; r < static_cast<int>(m_vRows.size()); ++r)
            if (m_vRows[size_t(r)] == at)
                setCurrentRow(r);
    }
    emit entryActivated(m_nControlId, at.nGroup, at.nItem);
}

void CChannelListBox::fn_vRebuildRows() {
    // Signals are blocked so that clearing and refilling fire nothing for the half-built list; the
    // earlier blocking state is put back afterwards.
    const bool blocked = blockSignals(true);
    clear();
    m_vRows.clear();
    QFont bold = font();
    bold.setBold(true);
    for (int g = 0; g < static_cast<int>(m_vGroups.size()); ++g) {
        const ChannelGroup& group = m_vGroups[size_t(g)];
        auto* title = new QListWidgetItem(QString::fromStdString(group.sTitle), this);
        title->setFont(bold);
        title->setSizeHint(QSize(0, TITLE_HEIGHT));
        title->setBackground(QColor(214, 220, 240));
        // One entry per widget item, in the same order, so widget row r is m_vRows[r].
        m_vRows.push_back({g, -1});
        if (m_nOpen != g)
            continue;
        for (int i = 0; i < static_cast<int>(group.vItems.size()); ++i) {
            auto* item = new QListWidgetItem(
                QStringLiteral("    ") + QString::fromStdString(group.vItems[size_t(i)]), this);
            item->setSizeHint(QSize(0, ITEM_HEIGHT));
            m_vRows.push_back({g, i});
        }
    }
    blockSignals(blocked);
}
