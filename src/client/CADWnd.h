// The text-advertisement strip: white text scrolling right to left on a dark band.
// A new text replaces the old one without restarting the scroll.
#pragma once

#include <QPixmap>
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
    void changeEvent(QEvent* event) override;

private:
    // Runs the step timer exactly while the moving text can be seen.
    void fn_vUpdateTimer();
    // Measures the text and, unless it is wider than AD_IMAGE_MAX_PX, draws it once on
    // the strip's colour, so that a step only moves a picture instead of laying out
    // and rasterising the text 25 times a second.
    void fn_vDrawTextImage();

    QString m_sText;
    QPixmap m_cTextImage; // null: the text is drawn at each paint
    int m_nTextWidth = 0;
    int m_nOffset = 0;
    bool m_bStarted = false;
    QTimer m_cScroll;
};
