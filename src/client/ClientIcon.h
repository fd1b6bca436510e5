// The program's icon for the window and the notification area, drawn at run time
// (the desktop files install the same picture as data/larkspur.svg).
#pragma once

#include <QIcon>

[[nodiscard]] QIcon fn_cClientIcon();
