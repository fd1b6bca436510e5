#include "ScreenPicture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

// Grabs window 0 of the primary screen, which is the whole screen, and returns the image only when
// both the grab and the PNG save succeed.
QImage fn_cSaveScreen(const QString& path) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage shot = screen ? screen->grabWindow(0).toImage() : QImage();
    if (shot.isNull() || !shot.save(path, "PNG"))
        return QImage();
    return shot;
}
