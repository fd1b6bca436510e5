// A picture of the whole screen saved as PNG, for the client's scripted checks.
// A grab of the screen shows the video, which a widget's own grab leaves black.
#pragma once

#include <QImage>
#include <QString>

// The picture saved at `path`; a null image when there is no screen or it was not saved.
[[nodiscard]] QImage fn_cSaveScreen(const QString& path);
