/*
 * Maps each media type to its settings flag through a table of member pointers, so one loop over
 * the table builds a search's extension list; file names are reduced to lower-case extensions to
 * compare against that list.
 */
#include "MediaExtensions.h"

#include <array>

namespace {
struct TypeFlag {
    const char* sExtension;
    bool LarkspurSettings::*pFlag;
};
using S = LarkspurSettings;
// Table order is the order fn_vSearchExtensions returns, with jpg, bmp and gif last in that
// sequence.
constexpr std::array TYPES{
    TypeFlag{"avi", &S::bAVI}, TypeFlag{"mpg", &S::bMPG}, TypeFlag{"mpeg", &S::bMPEG},
    TypeFlag{"asf", &S::bASF}, TypeFlag{"wmv", &S::bWMV}, TypeFlag{"rmvb", &S::bRMVB},
    TypeFlag{"rm", &S::bRM},   TypeFlag{"mov", &S::bMOV}, TypeFlag{"swf", &S::bSWF},
    TypeFlag{"flv", &S::bFLV}, TypeFlag{"mp3", &S::bMP3}, TypeFlag{"wma", &S::bWMA},
    TypeFlag{"ra", &S::bRA},   TypeFlag{"wav", &S::bWAV}, TypeFlag{"mid", &S::bMID},
    TypeFlag{"jpg", &S::bJPG}, TypeFlag{"bmp", &S::bBMP}, TypeFlag{"gif", &S::bGIF},
};
} // namespace

std::vector<std::string> fn_vSearchExtensions(const LarkspurSettings& settings) {
    std::vector<std::string> extensions;
    for (const TypeFlag& type : TYPES)
        if (settings.*type.pFlag)
            extensions.emplace_back(type.sExtension);
    return extensions;
}

std::string fn_sLowerExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return {};
    // Only ASCII A to Z are lowered, so "Clip.AVI" gives "avi". A name ending in '.' also gives an
    // empty extension.
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}
