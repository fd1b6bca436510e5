/*
 * Shows the engine's task rows in a read-only five-column table whose name column stretches.
 * fn_vRefresh resizes the table to the given rows and rewrites only the cells whose text changed.
 */
#include "CTaskListPage.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
enum Column { NAME, STATE, PERCENT, DOWN, UP, COLUMN_COUNT };

// Divides by 1000, not 1024: 2048 bytes per second shows as "2.05KB/s".
QString fn_sSpeed(double bytesPerSec) {
    return QString::asprintf("%.2fKB/s", bytesPerSec * 0.001);
}
} // namespace

CTaskListPage::CTaskListPage(QWidget* parent)
    : QWidget(parent), m_pTable(new QTableWidget(0, COLUMN_COUNT, this)) {
    setObjectName("transfersPage");
    m_pTable->setHorizontalHeaderLabels({"名称", "状态", "进度", "下载速度", "上传速度"});
    m_pTable->horizontalHeader()->setSectionResizeMode(NAME, QHeaderView::Stretch);
    m_pTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_pTable);
}

void CTaskListPage::fn_vRefresh(const std::vector<TaskListRow>& rows) {
    // Extra rows are dropped; new rows start without items, which the loop creates.
    m_pTable->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TaskListRow& row = rows[static_cast<size_t>(r)];
        // The percent keeps one decimal: 12.34 shows as "12.3%".
        const QString cells[COLUMN_COUNT] = {
            QString::fromStdString(row.sName), QString::fromStdString(row.sState),
            QString::asprintf("%.1f%%", row.fPercent), fn_sSpeed(row.fDownBytesPerSec),
            fn_sSpeed(row.fUpBytesPerSec)};
        for (int c = 0; c < COLUMN_COUNT; ++c) {
            QTableWidgetItem* item = m_pTable->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                m_pTable->setItem(r, c, item);
            }
            // Text that has not changed is left alone, so a refresh does not touch cells that stay
            // the same.
            if (item->text() != cells[c])
                item->setText(cells[c]);
        }
    }
}
