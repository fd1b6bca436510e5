// A whole HTTP response as the program list page and its torrent downloads read
// it once the server closed the connection.
#pragma once

#include <string_view>

struct HttpResponse {
    int nStatus = 0;
    // After the first "\r\n\r\n", or else after the first "\n\n".
    std::string_view body;
    bool bHasBody = false;
};

// False (a parse error) for an empty response, one that does not begin with
// "HTTP", a status that is no number followed by a blank, or a head longer than
// `maxHead` bytes.
[[nodiscard]] bool fn_bParseHttpResponse(std::string_view bytes, size_t maxHead,
                                         HttpResponse& response);
