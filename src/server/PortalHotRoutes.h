// The requests the portal's front end answers itself, from answers built once per
// catalogue snapshot: the text advertisement, which every client asks for about
// once a second. Everything else goes on to the full handlers.
#pragma once

#include "HttpRequestHead.h"

#include <string>
#include <string_view>

enum class FrontRoute {
    ANSWERED,  // the whole answer was appended to the output
    HAND_OVER, // the request (and the connection) go to the full handlers
};

// Whole answers, status line to body, to a GET or HEAD of the text advertisement.
struct HotAnswers {
    std::string sGetKeepAlive;
    std::string sGetClose;
    std::string sHeadKeepAlive;
    std::string sHeadClose;
};

[[nodiscard]] HotAnswers fn_cBuildHotAnswers(std::string_view textAd);

// Appends the answer to `head` when it is a hot request: GET or HEAD of the text
// advertisement without a body.
[[nodiscard]] FrontRoute fn_eRouteHotRequest(const HotAnswers& answers, const HttpRequestHead& head,
                                             std::string& output);

// The answers the front end gives to a head it refuses; each closes the connection.
inline constexpr std::string_view ANSWER_BAD_REQUEST =
    "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 12\r\nConnection: close\r\n\r\nbad request\n";
inline constexpr std::string_view ANSWER_HEAD_TOO_LARGE =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; charset=utf-8\r\n"
    "Content-Length: 24\r\nConnection: close\r\n\r\nrequest head too large.\n";
