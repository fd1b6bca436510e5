/*
 * Draws the scrolling text-advertisement strip. The text is laid out once into a pixmap, and a
 * timer step moves only the offset through fn_nNextAdOffset. paintEvent draws every copy that
 * fn_vAdCopyEdges reports inside the inset rectangle. fn_vUpdateTimer is the single place that
 * starts or stops the timer; it is called on text, start, show and window-state changes.
 */
#include "CADWnd.h"

#include "AdScroll.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
const QColor AD_BACKGROUND(0x2b, 0x3a, 0x55);
}

CADWnd::CADWnd(QWidget* parent) : QWidget(parent) {
    setObjectName("textAdStrip");
    // The height fits one line of text plus the inset above and below.
    setFixedHeight(fontMetrics().height() + 2 * AD_TEXT_INSET_PX);
    // Every pixel is painted at each step: nothing beneath the strip needs repainting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_cScroll.setInterval(AD_SCROLL_STEP_MS);
    connect(&m_cScroll, &QTimer::timeout, this, &CADWnd::fn_vStep);
}

void CADWnd::fn_vSetText(const QString& text) {
    m_sText = text;
    fn_vDrawTextImage();
    // The offset is kept; only the timer is rechecked, because the text may have become empty or
    // non-empty.
    fn_vUpdateTimer();
    update();
}

void CADWnd::fn_vDrawTextImage() {
    m_nTextWidth = fontMetrics().horizontalAdvance(m_sText);
    // The old picture is cleared first, so empty or overly wide text falls back to drawText in
    // paintEvent.
    m_cTextImage = QPixmap();
    if (m_nTextWidth <= 0 || m_nTextWidth > AD_IMAGE_MAX_PX)
        return;
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels, and its ratio is then set so it draws at logical size
    // without blurring.
    m_cTextImage = QPixmap(QSize(m_nTextWidth, fontMetrics().height()) * ratio);
    m_cTextImage.setDevicePixelRatio(ratio);
    m_cTextImage.fill(AD_BACKGROUND);
    QPainter painter(&m_cTextImage);
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(0, fontMetrics().ascent(), m_sText);
}

void CADWnd::fn_vStartScroll() {
    // Offsets are relative to the inset rectangle, whose width is the widget width minus both
    // insets, so the text starts at its right edge.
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
    // m_bStarted is kept, so showing the strip again resumes the scroll.
    m_cScroll.stop();
}

bool CADWnd::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::WindowStateChange)
        fn_vUpdateTimer();
    return QWidget::eventFilter(watched, event);
}

void CADWnd::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fn_vDrawTextImage();
}

void CADWnd::fn_vStep() {
    m_nOffset = fn_nNextAdOffset(m_nOffset, m_nTextWidth);
    update();
}

void CADWnd::paintEvent(QPaintEvent*) {
    if (!m_cTextImage.isNull() && m_cTextImage.devicePixelRatio() != devicePixelRatioF())
        fn_vDrawTextImage(); // moved to a screen of another scale
    QPainter painter(this);
    painter.fillRect(rect(), AD_BACKGROUND);
    const QRect inner =
        rect().adjusted(AD_TEXT_INSET_PX, AD_TEXT_INSET_PX, -AD_TEXT_INSET_PX, -AD_TEXT_INSET_PX);
    // The clip keeps copies that are partly outside from painting over the inset border.
    painter.setClipRect(inner);
    painter.setPen(Qt::white);
    const int baseline = inner.top() + fontMetrics().ascent();
    for (int x : fn_vAdCopyEdges(m_nOffset, m_nTextWidth, inner.width())) {
        if (m_cTextImage.isNull())
            painter.drawText(inner.left() + x, baseline, m_sText);
        else
            painter.drawPixmap(inner.left() + x, inner.top(), m_cTextImage);
    }
}
