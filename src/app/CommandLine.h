// The command line: arguments collected, split into plain arguments, three argument
// lists and a switch bit set; and the raw text that a second launch hands over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Switch bits ('/' or '-' and the name, any case).
enum CommandLineSwitch : uint32_t {
    SWITCH_OPEN = 0x1,       // the next media opened does not start by itself
    SWITCH_PLAY = 0x2,       // recorded only
    SWITCH_CLOSE = 0x4,      // with no plain argument: end at start-up
    SWITCH_FULLSCREEN = 0x8, // the next media opened goes to full screen
    SWITCH_NEW = 0x10,
    SWITCH_HELP = 0x20, // also every unknown switch
    SWITCH_DVD = 0x40,
    SWITCH_CD = 0x80,
    SWITCH_ADD = 0x100,
    SWITCH_SHUTDOWN = 0x200,
    SWITCH_MINIMIZED = 0x400,
    SWITCH_REGVID = 0x800,
    SWITCH_REGAUD = 0x1000,
    SWITCH_UNREGVID = 0x2000,
    SWITCH_UNREGAUD = 0x4000,
};

// File-type registration: end at start-up without a window.
inline constexpr uint32_t SWITCHES_REGISTRATION =
    SWITCH_REGVID | SWITCH_REGAUD | SWITCH_UNREGVID | SWITCH_UNREGAUD;

struct CommandLine {
    std::vector<std::string> vFiles; // plain arguments, in order
    std::vector<std::string> vDubs;
    std::vector<std::string> vSubs;
    std::vector<std::string> vFilters;
    uint32_t nSwitches = 0;

    [[nodiscard]] bool fn_bHas(uint32_t bits) const { return (nSwitches & bits) != 0; }
};

// Longest absolute path a relative argument may become; a longer one stays as typed.
inline constexpr size_t FULL_PATH_MAX_CHARS = 4095;

// The arguments after the program name: spaces and double quotes trimmed from both
// ends; an argument that starts with neither '/' nor '-' and holds no ':' is a
// relative path and is made absolute against `workingFolder` (an absolute folder).
[[nodiscard]] std::vector<std::string> fn_vCollectArguments(const std::vector<std::string>& argv,
                                                            const std::string& workingFolder);

// Splits collected arguments. An argument of at least two characters that starts
// with '-' or '/' is a switch, except that an argument starting with '/' is a plain
// path when the rest holds another '/', or when its name is no switch and it names
// an existing file or folder (absolute paths start with '/' here).
[[nodiscard]] CommandLine fn_cParseCommandLine(const std::vector<std::string>& args);

// The raw command line: the arguments joined by single blanks, each one holding a
// blank wrapped in double quotes. Empty arguments are left out.
[[nodiscard]] std::string fn_sRawCommandLine(const std::vector<std::string>& args);

// The usage text, ending with a line feed.
[[nodiscard]] const char* fn_sUsageText();
