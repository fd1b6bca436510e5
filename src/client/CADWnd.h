// The text-advertisement strip: white text scrolling right to left on a dark band.
// A new text replaces the old one without restarting the scroll.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class CADWnd : public QWidget {
    Q_OBJECT
public:
    explicit CADWnd(QWidget* parent = nullptr);

    void fn_vSetText(const QString& text);
    // Puts the text at the right edge and starts moving it.
    void fn_vStartScroll();
    // One scrolling step (the timer's work).
    void fn_vStep();

    [[nodiscard]] const QString& fn_sText() const { return m_sText; }
    [[nodiscard]] int fn_nOffset() const { return m_nOffset; }
    [[nodiscard]] int fn_nTextWidth() const { return m_nTextWidth; }

    [[nodiscard]] bool fn_bScrolling() const { return m_cScroll.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // The scroll pauses while the strip cannot be seen (the panel hidden in the
    // notification area or minimised) and while there is no text: a step then
    // would only cost a repaint.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the step timer exactly while the moving text can be seen.
    void fn_vUpdateTimer();

    QString m_sText;
    int m_nTextWidth = 0;
    int m_nOffset = 0;
    bool m_bStarted = false;
    QTimer m_cScroll;
};
