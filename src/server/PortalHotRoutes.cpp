/*
 * Answers the text advertisement from four strings built once per text, one per method and
 * connection choice, so a hot request costs only an append. Methods other than GET and HEAD, any
 * request with a body, and every other path are handed over.
 */
#include "PortalHotRoutes.h"

#include "PortalRoutes.h"

namespace {
std::string answerHead(size_t bodyLength, const char* connection) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(bodyLength) + "\r\nConnection: " + connection + "\r\n\r\n";
}
} // namespace

HotAnswers fn_cBuildHotAnswers(std::string_view textAd) {
    HotAnswers answers;
    answers.sHeadKeepAlive = answerHead(textAd.size(), "keep-alive");
    answers.sHeadClose = answerHead(textAd.size(), "close");
    answers.sGetKeepAlive = answers.sHeadKeepAlive + std::string(textAd);
    answers.sGetClose = answers.sHeadClose + std::string(textAd);
    return answers;
}

FrontRoute fn_eRouteHotRequest(const HotAnswers& answers, const HttpRequestHead& head,
                               std::string& output) {
    const bool get = head.sMethod == "GET";
    if ((!get && head.sMethod != "HEAD") || head.bHasBody)
        return FrontRoute::HAND_OVER;
    ProgramId unused{};
    // The query is cut before routing, so "/ad/text_ad.txt?x=1" still matches; the id that routing
    // fills is not used.
    const std::string_view path = head.sTarget.substr(0, head.sTarget.find('?'));
    if (fn_ePortalRoute(path, unused) != PortalRoute::TEXT_AD)
        return FrontRoute::HAND_OVER;
    if (get)
        output += head.bKeepAlive ? answers.sGetKeepAlive : answers.sGetClose;
    else
        output += head.bKeepAlive ? answers.sHeadKeepAlive : answers.sHeadClose;
    return FrontRoute::ANSWERED;
}
