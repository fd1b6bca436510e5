/*
 * Draws the client icon at 16, 32 and 64 pixels: a filled circle with a white triangle placed on a
 * 64-unit grid and scaled by s. At 16 pixels the triangle's corners are (6, 4.5), (6, 11.5) and
 * (11.5, 8).
 */
#include "ClientIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon fn_cClientIcon() {
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x5b, 0x3f, 0xa8));
        painter.drawEllipse(QRectF(0, 0, size, size));
        painter.setBrush(Qt::white);
        const double s = size / 64.0;
        const QPointF play[] = {{24 * s, 18 * s}, {24 * s, 46 * s}, {46 * s, 32 * s}};
        painter.drawPolygon(play, 3);
        // Painting ends before the pixmap is added to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
