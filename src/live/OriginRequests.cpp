#include "OriginRequests.h"

namespace {
std::string requestStart(const std::string& path, const std::string& hostLine) {
    return "GET " + path + " HTTP/1.0\r\n" + "Accept: */*\r\n" +
           "User-Agent: NSPlayer/4.1.0.3856\r\n" + hostLine + "\r\n";
}
} // namespace

// requestStart appends the "\r\n" that ends this line, so the host line carries no line end of its
// own.
std::string fn_sOriginHostLine(const std::string& host, uint16_t port) {
    return "Host: " + host + ":" + std::to_string(port);
}

std::string fn_sDescribeRequest(const std::string& path, const std::string& hostLine) {
    return requestStart(path, hostLine) +
           "Pragma: no-cache,rate=1.000,stream-time=0,stream-offset=0:0,request-context=1,"
           "max-duration=0\r\n"
           "Pragma: xClientGUID={c77e7400-738a-11d2-9add-0020af0a3278}\r\n"
           "\r\n";
}

std::string fn_sPlayRequest(const std::string& path, const std::string& hostLine) {
    return requestStart(path, hostLine) +
           "Pragma: no-cache,rate=1.000,stream-time=0,stream-offset=4294967295:4294967295,"
           "request-context=2,max-duration=0\r\n"
           "Pragma: xPlayStrm=1\r\n"
           "Pragma: xClientGUID={c77e7400-738a-11d2-9add-0020af0a3278}\r\n"
           "Pragma: stream-switch-count=2\r\n"
           "Pragma: stream-switch-entry=ffff:1:0 ffff:2:0\r\n"
           "\r\n";
}
