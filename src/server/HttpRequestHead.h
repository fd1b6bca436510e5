// The head of one HTTP/1.x request (request line and header fields) read strictly
// from the start of a connection's input: CRLF line ends, token methods and field
// names, visible request targets, no folded lines, bounded sizes. What the portal's
// front end needs to answer a request or hand it on: method, target, version,
// whether the connection stays open, whether a body follows, and the head's length.
#pragma once

#include <cstddef>
#include <string_view>

enum class HeadParse {
    COMPLETE,   // `head` describes the request whose head ends at head.nLength
    INCOMPLETE, // more bytes are needed
    MALFORMED,  // not a valid request head: answer 400 and close
    TOO_LARGE,  // head or field count beyond the limits: answer 431 and close
};

enum class HttpVersion { HTTP_1_0, HTTP_1_1 };

struct HttpHeadLimits {
    size_t nHeadMax = 8192;
    size_t nFieldsMax = 64;
};

struct HttpRequestHead {
    // Views into the parsed input: valid while it is.
    std::string_view sMethod;
    std::string_view sTarget;
    HttpVersion eVersion = HttpVersion::HTTP_1_1;
    bool bKeepAlive = false;
    // A Content-Length above 0 or any Transfer-Encoding.
    bool bHasBody = false;
    // Bytes of the head, its blank line included.
    size_t nLength = 0;
};

[[nodiscard]] HeadParse fn_eParseRequestHead(std::string_view input, HttpRequestHead& head,
                                             const HttpHeadLimits& limits = {});
