/*
 * Lays out the player controls in one horizontal row and turns their clicks, toggles, seek-bar
 * releases and volume changes into the bar's own signals, leaving every decision to whoever
 * listens. The owner pushes state back in through the three setters. Each setter blocks the
 * affected widget's signals while it writes, so a value set from outside is never reported back as
 * if the user had changed it.
 */
#include "CPlayerControlBar.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <climits>

namespace {

// Buttons take no keyboard focus, so a key press reaches the enclosing widgets instead of clicking
// a button. The width is fixed at the text's horizontal advance plus 20 pixels, so the layout
// never stretches the buttons.
QPushButton* fn_pButton(QWidget* parent, const QString& text, const char* name) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(button->fontMetrics().horizontalAdvance(text) + 20);
    return button;
}

// QSlider works in int, so milliseconds are clamped into 0..INT_MAX. For example, -5 becomes 0 and
// 3,000,000,000 becomes 2,147,483,647; a negative duration gives the empty range 0..0.
int fn_nSliderMs(int64_t ms) {
    return static_cast<int>(std::clamp<int64_t>(ms, 0, INT_MAX));
}

} // namespace

CPlayerControlBar::CPlayerControlBar(QWidget* parent) : QWidget(parent) {
    setObjectName("playerControlBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    QPushButton* play = fn_pButton(this, "播放", "playButton");
    QPushButton* pause = fn_pButton(this, "暂停", "pauseButton");
    QPushButton* stop = fn_pButton(this, "停止", "stopButton");
    m_pSeek = new QSlider(Qt::Horizontal, this);
    m_pSeek->setObjectName("seekBar");
    m_pSeek->setFocusPolicy(Qt::NoFocus);
    // The seek bar stays an empty range until fn_vSetSeekBar supplies a duration.
    m_pSeek->setRange(0, 0);
    m_pMute = fn_pButton(this, "静音", "muteButton");
    m_pMute->setCheckable(true);
    m_pVolume = new QSlider(Qt::Horizontal, this);
    m_pVolume->setObjectName("volumeBar");
    m_pVolume->setFocusPolicy(Qt::NoFocus);
    m_pVolume->setRange(0, 100);
    m_pVolume->setMaximumWidth(90);
    QPushButton* full = fn_pButton(this, "全屏", "fullScreenButton");
    m_pCompact = fn_pButton(this, "精简", "compactLayoutButton");
    m_pCompact->setCheckable(true);
    for (QWidget* widget :
         {static_cast<QWidget*>(play), static_cast<QWidget*>(pause), static_cast<QWidget*>(stop)})
        layout->addWidget(widget);
    // Stretch factor 1 gives the seek bar all the spare width in the row.
    layout->addWidget(m_pSeek, 1);
    for (QWidget* widget : {static_cast<QWidget*>(m_pMute), static_cast<QWidget*>(m_pVolume),
                            static_cast<QWidget*>(full), static_cast<QWidget*>(m_pCompact)})
        layout->addWidget(widget);

    connect(play, &QPushButton::clicked, this, &CPlayerControlBar::playClicked);
    connect(pause, &QPushButton::clicked, this, &CPlayerControlBar::pauseClicked);
    connect(stop, &QPushButton::clicked, this, &CPlayerControlBar::stopClicked);
    connect(full, &QPushButton::clicked, this, &CPlayerControlBar::fullScreenClicked);
    connect(m_pCompact, &QPushButton::toggled, this, &CPlayerControlBar::compactLayoutToggled);
    // A seek is requested only when the handle is released, not on every value change during a
    // drag, so one drag yields one seek. The value is in milliseconds because the range is set in
    // milliseconds.
    connect(m_pSeek, &QSlider::sliderReleased, this,
            [this] { emit seekRequested(m_pSeek->value()); });
    // The volume slider and the mute toggle both emit the full pair, so the receiver always gets
    // the current volume and mute state together.
    auto volume = [this] { emit volumeChanged(m_pVolume->value(), m_pMute->isChecked()); };
    connect(m_pVolume, &QSlider::valueChanged, this, volume);
    connect(m_pMute, &QPushButton::toggled, this, volume);
}

void CPlayerControlBar::fn_vSetSeekBar(int64_t positionMs, int64_t durationMs) {
    // While the user holds the handle, playback updates are dropped so the handle does not jump
    // away from the pointer.
    if (m_pSeek->isSliderDown())
        return;
    QSignalBlocker quiet(m_pSeek);
    m_pSeek->setRange(0, fn_nSliderMs(durationMs));
    m_pSeek->setValue(fn_nSliderMs(positionMs));
}

void CPlayerControlBar::fn_vSetVolume(int volume, bool muted) {
    // Both widgets are blocked, so writing one never emits volumeChanged carrying the other's
    // stale value.
    QSignalBlocker quietVolume(m_pVolume);
    QSignalBlocker quietMute(m_pMute);
    m_pVolume->setValue(volume);
    m_pMute->setChecked(muted);
}

void CPlayerControlBar::fn_vSetCompactChecked(bool checked) {
    QSignalBlocker quiet(m_pCompact);
    m_pCompact->setChecked(checked);
}
