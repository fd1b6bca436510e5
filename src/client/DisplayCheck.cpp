/*
 * Decides from environment variables alone whether a window can open: a non-empty display server
 * variable counts, and so does a Qt platform name that starts with neither "xcb" nor "wayland".
 */
#include "DisplayCheck.h"

#include <cstdlib>
#include <cstring>

namespace {
bool fn_bSet(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set to the empty string counts as unset.
    return value && *value;
}
} // namespace

EDisplay fn_eDisplayOfProcess() {
    if (fn_bSet("DISPLAY") || fn_bSet("WAYLAND_DISPLAY"))
        return EDisplay::Available;
    // Platforms that draw without a display server (offscreen, framebuffers, VNC).
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 &&
        std::strncmp(platform, "wayland", 7) != 0)
        return EDisplay::Available;
    return EDisplay::Missing;
}
