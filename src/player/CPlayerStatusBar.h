// The status bar under the controls: the status line on the left, the time text on
// the right.
#pragma once

#include <QWidget>

class QLabel;

class CPlayerStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit CPlayerStatusBar(QWidget* parent);

    void fn_vSetStatus(const QString& status);
    void fn_vSetTime(const QString& time);

private:
    QLabel* m_pStatus;
    QLabel* m_pTime;
};
