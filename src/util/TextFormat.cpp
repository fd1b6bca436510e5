/*
 * Formats into a 512-byte stack buffer first, and only when the text does not fit formats again
 * into a string sized by the first call's length.
 */
#include "TextFormat.h"

#include <cstdarg>
#include <cstdio>

std::string fn_sFormat(const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    if (length < 0)
        return {};
    if (static_cast<size_t>(length) < sizeof(small))
        return std::string(small, static_cast<size_t>(length));
    // One more byte for the terminator that vsnprintf writes; the resize below drops it.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(static_cast<size_t>(length));
    return text;
}
