/*
 * Paints a dark top-to-bottom gradient over the whole widget with a light music note centred on
 * it, sized from the widget's current size on each repaint.
 */
#include "CAudioOnlyPicture.h"

#include <QLinearGradient>
#include <QPainter>

CAudioOnlyPicture::CAudioOnlyPicture(QWidget* parent) : QWidget(parent) {
    setObjectName("audioOnlyPicture");
}

void CAudioOnlyPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomLeft());
    gradient.setColorAt(0, QColor(24, 40, 72));
    gradient.setColorAt(1, QColor(8, 12, 24));
    painter.fillRect(rect(), gradient);
    QFont font = painter.font();
    // The glyph is a third of the shorter side, never under 16 px: a 300×120 widget gets 40 px,
    // and a 30×30 widget gets 16.
    font.setPixelSize(std::max(16, std::min(width(), height()) / 3));
    painter.setFont(font);
    painter.setPen(QColor(200, 215, 240));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("♫"));
}
