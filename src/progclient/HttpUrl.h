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
// RFC 3986 percent-encoding for a query value: unreserved characters (letters,
// digits, '-', '.', '_', '~') stay, every other byte becomes '%' and two upper-case
// hexadecimal digits.
[[nodiscard]] std::string fn_sPercentEncode(std::string_view text);
// The reverse for a value taken from a link: each '%' with two hexadecimal digits
// becomes that byte; any other '%' stays as it is.
[[nodiscard]] std::string fn_sPercentDecode(std::string_view text);
