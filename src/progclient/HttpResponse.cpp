/*
 * Splits a complete HTTP response into its numeric status and a body view that points into the
 * given bytes.
 */
#include "HttpResponse.h"

bool fn_bParseHttpResponse(std::string_view bytes, size_t maxHead, HttpResponse& response) {
    if (!bytes.starts_with("HTTP"))
        return false;
    size_t bodyStart = bytes.find("\r\n\r\n");
    if (bodyStart != std::string_view::npos) {
        bodyStart += 4;
    } else if ((bodyStart = bytes.find("\n\n")) != std::string_view::npos) {
        bodyStart += 2;
    }
    // Without a blank line the whole response counts as head against maxHead.
    const size_t headSize = bodyStart == std::string_view::npos ? bytes.size() : bodyStart;
    if (headSize > maxHead)
        return false;
    size_t at = bytes.find(' ');
    if (at == std::string_view::npos)
        return false;
    ++at;
    const size_t digitsStart = at;
    int status = 0;
    // At most nine digits, so the status fits an int; "HTTP/1.1 200 OK" reads 200 and stops at the
    // blank.
    while (at < headSize && at - digitsStart < 9 && bytes[at] >= '0' && bytes[at] <= '9')
        status = status * 10 + (bytes[at++] - '0');
    if (at == digitsStart || at >= headSize || bytes[at] != ' ')
        return false;
    response.nStatus = status;
    response.bHasBody = bodyStart != std::string_view::npos;
    response.body = response.bHasBody ? bytes.substr(bodyStart) : std::string_view();
    return true;
}
