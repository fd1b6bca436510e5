// The pop-up notification: a small frameless window in the lower right corner of
// the screen that fades in for 500 ms, stays 3000 ms and fades out for 500 ms.
#pragma once

#include <QLabel>
#include <QSequentialAnimationGroup>

enum class ENotifierStage {
    Hidden,
    FadingIn,
    Shown,
    FadingOut,
};

class CPopupNotifier : public QLabel {
    Q_OBJECT
public:
    static constexpr int FADE_IN_MS = 500;
    static constexpr int SHOWN_MS = 3000;
    static constexpr int FADE_OUT_MS = 500;

    explicit CPopupNotifier(QWidget* parent = nullptr);
    // Shows `text`, restarting the fade when a notification is on screen.
    void fn_vShow(const QString& text);
    // Where the notification stands now.
    [[nodiscard]] ENotifierStage fn_eStage() const;
    // The stage `elapsedMs` after a notification started.
    [[nodiscard]] static ENotifierStage fn_eStageAt(int elapsedMs);

private:
    QSequentialAnimationGroup m_cFade;
};
