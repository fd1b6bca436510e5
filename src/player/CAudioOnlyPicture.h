// The still picture shown in place of the video while a medium has no video.
#pragma once

#include <QWidget>

class CAudioOnlyPicture : public QWidget {
    Q_OBJECT
public:
    explicit CAudioOnlyPicture(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};
