// The controls under the video: play, pause, stop, the seek bar, volume and mute,
// full screen and the compact-layout check button. It only reports what the user
// did; the frame decides.
#pragma once

#include <QWidget>

class QPushButton;
class QSlider;

class CPlayerControlBar : public QWidget {
    Q_OBJECT
public:
    explicit CPlayerControlBar(QWidget* parent);

    // The seek bar follows playback unless the user is dragging it.
    void fn_vSetSeekBar(int64_t positionMs, int64_t durationMs);
    void fn_vSetVolume(int volume, bool muted);
    void fn_vSetCompactChecked(bool checked);

signals:
    void playClicked();
    void pauseClicked();
    void stopClicked();
    void seekRequested(qint64 ms);
    void volumeChanged(int volume, bool muted);
    void fullScreenClicked();
    void compactLayoutToggled(bool on);

private:
    QPushButton* m_pMute;
    QPushButton* m_pCompact;
    QSlider* m_pSeek;
    QSlider* m_pVolume;
};
