// The address rule of the program list page, its torrent links and the HTTP
// fetcher: the host and port of an absolute "http://" URL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Finds "http://" in the text and takes the authority after it, up to the next '/',
// which must exist: "host" (port 80) or "host:port" with a decimal port of 1 to
// 65535. Fails on an empty host, a bad port, or a blank or control character
// anywhere in the URL (it goes into the request line as it stands).
[[nodiscard]] bool fn_bSplitHttpUrl(std::string_view url, std::string& host, uint16_t& port);
