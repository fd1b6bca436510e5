/*
 * Paints the task list's progress cell: a light track inset 1 px at the sides and 2 px at top and
 * bottom, a blue part covering the clamped percentage of that track, and then the default text
 * centred over both.
 */
#include "CProgressCellDelegate.h"

#include <QPainter>

#include <algorithm>

void CProgressCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const double percent = std::clamp(index.data(PROGRESS_ROLE).toDouble(), 0.0, 100.0);
    const QRect inner = option.rect.adjusted(1, 2, -1, -2);
    if (inner.width() > 0 && inner.height() > 0) {
        painter->save();
        painter->fillRect(inner, QColor(222, 226, 240));
        QRect done = inner;
        // Truncated: a 101-pixel track at 37.5 percent gives a 37-pixel bar.
        done.setWidth(static_cast<int>(inner.width() * percent / 100.0));
        painter->fillRect(done, QColor(120, 170, 240));
        painter->restore();
    }
    QStyleOptionViewItem text = option;
    text.displayAlignment = Qt::AlignCenter;
    QStyledItemDelegate::paint(painter, text, index);
}
