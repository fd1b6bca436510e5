// Feeds the portal's request head parser and its hot routes. An input whose first
// byte is odd is taken as it is; otherwise its bytes become field lines after a
// valid request line (LF turned into CRLF, a blank line added), so that generated
// inputs reach the field checks. Checks: a whole head lies within the input and the
// bound and ends in a blank line, its views point into it, and a hot answer is one
// of the prebuilt ones.
#include "FuzzCheck.h"
#include "HttpRequestHead.h"
#include "PortalHotRoutes.h"

#include <cstdint>
#include <string>

namespace {
std::string fieldLines(const uint8_t* data, size_t size) {
    std::string head = (size > 0 && data[0] & 2) ? "GET /ad/text_ad.txt HTTP/1.1\r\n"
                                                 : "HEAD http://h/ad/text_ad.txt HTTP/1.0\r\n";
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == '\n')
            head += "\r\n";
        else
            head += static_cast<char>(data[i]);
    }
    return head + "\r\n\r\n";
}

bool within(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = (size > 0 && data[0] & 1)
                                  ? std::string(reinterpret_cast<const char*>(data), size)
                                  : fieldLines(data, size);
    static const HotAnswers answers = fn_cBuildHotAnswers("ad");
    for (const HttpHeadLimits limits : {HttpHeadLimits{}, HttpHeadLimits{96, 3}}) {
        HttpRequestHead head;
        if (fn_eParseRequestHead(input, head, limits) != HeadParse::COMPLETE)
            continue;
        check(head.nLength <= input.size() && head.nLength <= limits.nHeadMax);
        check(std::string_view(input).substr(0, head.nLength).ends_with("\r\n\r\n"));
        check(within(head.sMethod, input) && within(head.sTarget, input));
        check(!head.sMethod.empty() && !head.sTarget.empty());
        std::string output;
        if (fn_eRouteHotRequest(answers, head, output) == FrontRoute::ANSWERED)
            check(output == answers.sGetKeepAlive || output == answers.sGetClose ||
                  output == answers.sHeadKeepAlive || output == answers.sHeadClose);
        else
            check(output.empty());
    }
    return 0;
}
