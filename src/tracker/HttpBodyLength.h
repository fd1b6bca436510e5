// Whether an HTTP body arrived whole: the body length a response head declares in
// its "Content-Length" header, compared with the bytes that came. Used by every
// HTTP exchange of the engines (tracker announces, the program list page, torrent
// downloads and the HTTP fetcher).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

enum class HttpBodyLength {
    UNDECLARED, // no Content-Length: only the close of the connection ends the body
    DECLARED,   // a valid Content-Length
    MALFORMED,  // a Content-Length that is no decimal number, or two that disagree
};

struct HttpDeclaredLength {
    HttpBodyLength eKind = HttpBodyLength::UNDECLARED;
    uint64_t nLength = 0;
};

// Reads the Content-Length of a response head (the status line and the header
// lines; the blank line and anything after it may be included). The header name
// is matched without regard to case.
[[nodiscard]] HttpDeclaredLength fn_cDeclaredBodyLength(std::string_view head);

// True when a body of `bodySize` bytes is complete for that head: no length is
// declared, or exactly that many bytes arrived.
[[nodiscard]] bool fn_bBodyIsWhole(std::string_view head, uint64_t bodySize);
