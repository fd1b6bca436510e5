/*
 * Shows a notification as a tool-tip label whose window opacity is driven by one sequential
 * animation group: fade in, pause, fade out, then hide when the group finishes. fn_vShow sets the
 * text, resizes, places the window 8 pixels in from the lower right corner of the available screen
 * area and restarts the group from zero opacity. fn_eStage reads the group's current time through
 * fn_eStageAt, so both use the same three durations.
 */
#include "CPopupNotifier.h"

#include <QGuiApplication>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QScreen>

CPopupNotifier::CPopupNotifier(QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle("Larkspur通知");
    setMargin(12);
    setWordWrap(true);
    setMinimumWidth(220);
    setStyleSheet("background: #fffbe6; border: 1px solid #c8b560;");
    auto* fadeIn = new QPropertyAnimation(this, "windowOpacity", &m_cFade);
    fadeIn->setDuration(FADE_IN_MS);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    m_cFade.addAnimation(fadeIn);
    m_cFade.addPause(SHOWN_MS);
    auto* fadeOut = new QPropertyAnimation(this, "windowOpacity", &m_cFade);
    fadeOut->setDuration(FADE_OUT_MS);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    m_cFade.addAnimation(fadeOut);
    // Hiding on finish keeps fn_eStage at Hidden once the fade-out ends, because the window is no
    // longer visible.
    connect(&m_cFade, &QAbstractAnimation::finished, this, &QWidget::hide);
}

void CPopupNotifier::fn_vShow(const QString& text) {
    setText(text);
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.right() - width() - 8, area.bottom() - height() - 8);
    }
    // Stopping first makes a second call start the sequence from its beginning, and setting
    // opacity to 0 before show keeps the window from appearing at full opacity for a moment.
    m_cFade.stop();
    setWindowOpacity(0.0);
    show();
    m_cFade.start();
}

ENotifierStage CPopupNotifier::fn_eStageAt(int elapsedMs) {
    if (elapsedMs < 0)
        return ENotifierStage::Hidden;
    if (elapsedMs < FADE_IN_MS)
        return ENotifierStage::FadingIn;
    // With 500, 3000 and 500 ms: 2000 gives Shown, 3999 gives FadingOut and 4000 gives Hidden.
    if (elapsedMs < FADE_IN_MS + SHOWN_MS)
        return ENotifierStage::Shown;
    if (elapsedMs < FADE_IN_MS + SHOWN_MS + FADE_OUT_MS)
        return ENotifierStage::FadingOut;
    return ENotifierStage::Hidden;
}

ENotifierStage CPopupNotifier::fn_eStage() const {
    if (!isVisible() || m_cFade.state() != QAbstractAnimation::Running)
        return ENotifierStage::Hidden;
    return fn_eStageAt(m_cFade.currentTime());
}
