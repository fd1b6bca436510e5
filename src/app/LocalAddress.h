// The host's default IPv4 address and the check a stored "LocalIP" must pass.
#pragma once

#include <string>

inline constexpr const char* ANY_ADDRESS = "0.0.0.0";

// The first IPv4 address of `hostName` in dotted form, or "0.0.0.0" when the name
// does not resolve to one.
[[nodiscard]] std::string fn_sFirstIPv4Address(const std::string& hostName);
// The same for this host's name; "0.0.0.0" when the name cannot be read.
[[nodiscard]] std::string fn_sHostDefaultAddress();

// True when `text`, converted to a 32-bit IPv4 address and printed back in dotted
// form, is unchanged. A text that does not convert prints as 255.255.255.255.
[[nodiscard]] bool fn_bPrintsBackUnchanged(const std::string& text);
