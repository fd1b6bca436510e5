// Independent digests and hexadecimal texts for checking what the code under test
// produced: OpenSSL's one-shot SHA-1, not the code's own hashing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The 20-byte SHA-1 of the bytes.
std::string fn_sSha1(std::string_view bytes);
std::string fn_sSha1(const uint8_t* bytes, size_t n);
// Two lower-case hexadecimal digits per byte.
std::string fn_sHex(std::string_view bytes);
std::string fn_sHex(const uint8_t* bytes, size_t n);
