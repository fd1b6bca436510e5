// Parses player request heads of any shape: the path is never empty, never longer
// than its bound and never reaches past the request line.
#include "FuzzCheck.h"
#include "PlayerHttp.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view head(reinterpret_cast<const char*>(data), size);
    PlayerRequest request = fn_cParsePlayerRequest(head);
    check(!request.sPath.empty() && request.sPath.size() <= PLAYER_PATH_MAX);
    check(request.sPath.find("\r\n") == std::string::npos);
    check(request.bNSPlayer == (head.find("NSPlayer") != std::string_view::npos));
    const size_t lineEnd = head.find("\r\n");
    const std::string_view line = head.substr(0, lineEnd);
    check(request.sPath == "/" || line.find(request.sPath) == 4);
    return 0;
}
