#include "CADWnd.h"

#include "AdScroll.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

CADWnd::CADWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("textAdStrip");
    setFixedHeight(fontMetrics().height() + 2 * AD_TEXT_INSET_PX);
    m_cScroll.setInterval(AD_SCROLL_STEP_MS);
    connect(&m_cScroll, &QTimer::timeout, this, &CADWnd::fn_vStep);
}

void CADWnd::fn_vSetText(const QString& text) {
    m_sText = text;
    m_nTextWidth = fontMetrics().horizontalAdvance(text);
    fn_vUpdateTimer();
    update();
}

void CADWnd::fn_vStartScroll() {
    m_nOffset = width() - 2 * AD_TEXT_INSET_PX;
    m_bStarted = true;
    fn_vUpdateTimer();
}

void CADWnd::fn_vUpdateTimer() {
    const QWidget* panel = window();
    const bool seen = isVisible() && !panel->isMinimized();
    if (m_bStarted && seen && !m_sText.isEmpty()) {
        if (!m_cScroll.isActive())
            m_cScroll.start();
    } else {
        m_cScroll.stop();
    }
}

void CADWnd::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The panel's minimising does not hide its children: watch its state.
    window()->installEventFilter(this);
    fn_vUpdateTimer();
}

void CADWnd::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_cScroll.stop();
}

bool CADWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        fn_vUpdateTimer();
    return QWidget::eventFilter(watched, event);
}

void CADWnd::fn_vStep() {
    m_nOffset = fn_nNextAdOffset(m_nOffset, m_nTextWidth);
    update();
}

void CADWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x2b, 0x3a, 0x55));
    const QRect inner =
        rect().adjusted(AD_TEXT_INSET_PX, AD_TEXT_INSET_PX, -AD_TEXT_INSET_PX, -AD_TEXT_INSET_PX);
    painter.setClipRect(inner);
    painter.setPen(Qt::white);
    const int baseline = inner.top() + fontMetrics().ascent();
    for (int x : fn_vAdCopyEdges(m_nOffset, m_nTextWidth, inner.width()))
        painter.drawText(inner.left() + x, baseline, m_sText);
}
