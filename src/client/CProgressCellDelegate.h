// Draws a task's completion as a bar behind the "下载进度" cell's text. The
// completion in percent is the item's PROGRESS_ROLE data.
#pragma once

#include <QStyledItemDelegate>

inline constexpr int PROGRESS_ROLE = Qt::UserRole + 1;

class CProgressCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
