/*
 * Builds a row of two labels, status left and time right, and sets either text only when it
 * differs from what is shown.
 */
#include "CPlayerStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>

CPlayerStatusBar::CPlayerStatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName("playerStatusBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 2);
    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName("statusText");
    m_pTime = new QLabel(this);
    m_pTime->setObjectName("timeText");
    // Stretch 1 gives the status label all spare width, which keeps the time at the right edge.
    layout->addWidget(m_pStatus, 1);
    layout->addWidget(m_pTime);
}

void CPlayerStatusBar::fn_vSetStatus(const QString& status) {
    if (m_pStatus->text() != status)
        m_pStatus->setText(status);
}

void CPlayerStatusBar::fn_vSetTime(const QString& time) {
    if (m_pTime->text() != time)
        m_pTime->setText(time);
}
