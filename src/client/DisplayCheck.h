// Whether this process can open a window: a display server or a Qt platform plugin
// that needs none is named in the environment.
#pragma once

enum class EDisplay {
    Available,
    Missing,
};

[[nodiscard]] EDisplay fn_eDisplayOfProcess();

inline constexpr const char* NO_DISPLAY_TEXT =
    "larkspur: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
    "set).\nStart it from a desktop session, or on a virtual display: xvfb-run -a larkspur\n";
