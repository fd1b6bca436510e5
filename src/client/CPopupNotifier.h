// The pop-up notification: a small frameless window in the lower right corner of
// the screen that fades in for 500 ms, stays 3000 ms and fades out for 500 ms.
#pragma once

#include <QLabel>
#include <QSequentialAnimationGroup>

class CPopupNotifier : public QLabel {
    Q_OBJECT
public:
    static constexpr int FADE_IN_MS = 500;
    static constexpr int SHOWN_MS = 3000;
    static constexpr int FADE_OUT_MS = 500;

    explicit CPopupNotifier(QWidget* parent = nullptr);
    // Shows `text`, restarting the fade when a notification is on screen.
    void fn_vShow(const QString& text);

private:
    QSequentialAnimationGroup m_cFade;
};
