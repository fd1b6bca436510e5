/*
 * Turns the program's arguments into a CommandLine. fn_vCollectArguments trims each argument and
 * makes relative paths absolute. fn_cParseCommandLine then sorts the collected arguments into
 * plain files, the dub, sub and filter lists, and switch bits. fn_sRawCommandLine joins the
 * collected arguments back into one line of text. Switch names are matched without regard to case
 * against a fixed table. An unknown switch, or a list switch with no value after it, sets the help
 * bit.
 */
#include "CommandLine.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

namespace {
struct SwitchName {
    std::string_view sName;
    uint32_t nBit;
};

// "h" and "?" are extra names for the help bit. Names are unique, so the order of the table does
// not affect lookups.
constexpr std::array SWITCH_NAMES{
    SwitchName{"open", SWITCH_OPEN},
    SwitchName{"play", SWITCH_PLAY},
    SwitchName{"close", SWITCH_CLOSE},
    SwitchName{"fullscreen", SWITCH_FULLSCREEN},
    SwitchName{"new", SWITCH_NEW},
    SwitchName{"help", SWITCH_HELP},
    SwitchName{"h", SWITCH_HELP},
    SwitchName{"?", SWITCH_HELP},
    SwitchName{"dvd", SWITCH_DVD},
    SwitchName{"cd", SWITCH_CD},
    SwitchName{"add", SWITCH_ADD},
    SwitchName{"shutdown", SWITCH_SHUTDOWN},
    SwitchName{"minimized", SWITCH_MINIMIZED},
    SwitchName{"regvid", SWITCH_REGVID},
    SwitchName{"regaud", SWITCH_REGAUD},
    SwitchName{"unregvid", SWITCH_UNREGVID},
    SwitchName{"unregaud", SWITCH_UNREGAUD},
};

// Strips every leading and trailing space or double quote but keeps inner ones. For example, "\" a
// b\"" becomes "a b".
std::string_view trimmed(std::string_view text) {
    const auto isTrimmed = [](char c) { return c == ' ' || c == '"'; };
    while (!text.empty() && isTrimmed(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmed(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

const SwitchName* findSwitch(std::string_view name) {
    for (const SwitchName& entry : SWITCH_NAMES) {
        if (entry.sName == name)
            return &entry;
    }
    return nullptr;
}

// Example: workingFolder "/home/u/videos/" and relative "../a.mkv" give "/home/u/a.mkv".
std::string fullPath(const std::string& relative, const std::string& workingFolder) {
    const std::filesystem::path full =
        (std::filesystem::path(workingFolder) / relative).lexically_normal();
    std::string text = full.string();
    // The relative text is kept as typed in three cases: the folder is empty, the folder is not
    // absolute, or the joined path is longer than FULL_PATH_MAX_CHARS.
    if (workingFolder.empty() || workingFolder.front() != '/' || text.size() > FULL_PATH_MAX_CHARS)
        return relative;
    return text;
}

bool isPlainSlashArgument(const std::string& arg, std::string_view name) {
    // The search starts at index 1 to skip the leading '/'. Any further '/' means a path, for
    // example "/usr/x.mkv".
    if (arg.find('/', 1) != std::string::npos)
        return true;
    // "dub", "sub" and "filter" are not in the table but count as switch names here. So "/dub" is
    // a switch even when a file named "/dub" exists.
    if (findSwitch(name) || name == "dub" || name == "sub" || name == "filter")
        return false;
    std::error_code error;
    // The error_code overload returns false instead of throwing when the check itself fails.
    return std::filesystem::exists(arg, error);
}
} // namespace

std::vector<std::string> fn_vCollectArguments(const std::vector<std::string>& argv,
                                              const std::string& workingFolder) {
    std::vector<std::string> args;
    args.reserve(argv.size());
    for (const std::string& raw : argv) {
        std::string arg(trimmed(raw));
        if (!arg.empty() && arg.front() != '/' && arg.front() != '-' &&
            arg.find(':') == std::string::npos)
            arg = fullPath(arg, workingFolder);
        args.push_back(std::move(arg));
    }
    return args;
}

CommandLine fn_cParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty())
            continue;
        // A lone "-" or "/" is a plain argument, since a switch needs at least one name character.
        if ((arg.front() != '-' && arg.front() != '/') || arg.size() < 2) {
            line.vFiles.push_back(arg);
            continue;
        }
        // The name is lowercased, so "/PLAY" and "-Play" both match "play".
        const std::string name = lowerCase(std::string_view(arg).substr(1));
        // Only '/' arguments can be paths; an argument starting with '-' is always a switch.
        if (arg.front() == '/' && isPlainSlashArgument(arg, name)) {
            line.vFiles.push_back(arg);
            continue;
        }
        // A list switch takes the next argument whatever it looks like. For example, "/sub /play"
        // stores "/play" as a subtitle.
        std::vector<std::string>* list = name == "dub"      ? &line.vDubs
                                         : name == "sub"    ? &line.vSubs
                                         : name == "filter" ? &line.vFilters
                                                            : nullptr;
        if (list) {
            if (i + 1 < args.size())
                list->push_back(args[++i]);
            else
                line.nSwitches |= SWITCH_HELP;
            continue;
        }
        const SwitchName* entry = findSwitch(name);
        // An unknown name also sets the help bit.
        line.nSwitches |= entry ? entry->nBit : SWITCH_HELP;
    }
    return line;
}

// Example: {"/m/a b.mkv", "", "/play"} gives "\"/m/a b.mkv\" /play".
std::string fn_sRawCommandLine(const std::vector<std::string>& args) {
    std::string raw;
    for (const std::string& arg : args) {
        if (arg.empty())
            continue;
        if (!raw.empty())
            raw += ' ';
        if (arg.find(' ') != std::string::npos)
            raw += '"' + arg + '"';
        else
            raw += arg;
    }
    return raw;
}

const char* fn_sUsageText() {
    return "Usage: lkplayer.exe \"pathname\" [switches]\n"
           "\n"
           "\"pathname\"\tThe main file or directory to be loaded. (wildcards allowed)\n"
           "/dub \"dubname\"\tLoad an additional audio file.\n"
           "/sub \"subname\"\tLoad an additional subtitle file.\n"
           "/filter \"filtername\"\tLoad DirectShow filters from a dynamic link library. "
           "(wildcards allowed)\n"
           "/dvd\t\tRun in dvd mode, \"pathname\" means the dvd folder (optional).\n"
           "/cd\t\tLoad all the tracks of an audio cd or (s)vcd, \"pathname\" means the drive "
           "path (optional).\n"
           "/open\t\tOpen the file, don't automatically start playing.\n"
           "/play\t\tStart playing the file as soon the player is launched.\n"
           "/close\t\tClose the player after playback (only works when used with /play).\n"
           "/shutdown\tShutdown the operating system after playback\n"
           "/fullscreen\tStart in full-screen mode.\n"
           "/minimized\tStart in minimized mode.\n"
           "/new\t\tUse a new instance of the player.\n"
           "/add\t\tAdd \"pathname\" to playlist, can be combined with /open and /play.\n"
           "/help /h /?\tShow help about command line switches. (this message box)\n";
}
