// The two requests a source node sends to its origin stream server: the describe
// request (the stream header) and the play request (the stream).
#pragma once

#include <cstdint>
#include <string>

// "Host: " followed by the host, ":" and the port in decimal.
std::string fn_sOriginHostLine(const std::string& host, uint16_t port);
std::string fn_sDescribeRequest(const std::string& path, const std::string& hostLine);
std::string fn_sPlayRequest(const std::string& path, const std::string& hostLine);
