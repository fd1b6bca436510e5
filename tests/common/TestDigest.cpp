/*
 * Computes SHA-1 with OpenSSL's one-shot EVP_Digest and turns bytes into lower-case hexadecimal.
 * Each string_view overload forwards to its pointer form.
 */
#include "TestDigest.h"

#include <openssl/evp.h>

std::string fn_sSha1(const uint8_t* bytes, size_t n) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // length receives the digest size, 20 for SHA-1, which sets the size of the returned string.
    EVP_Digest(bytes, n, digest, &length, EVP_sha1(), nullptr);
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string fn_sSha1(std::string_view bytes) {
    return fn_sSha1(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string fn_sHex(const uint8_t* bytes, size_t n) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // High nibble first, so the byte 0xA7 becomes "a7".
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 15];
    }
    return out;
}

std::string fn_sHex(std::string_view bytes) {
    return fn_sHex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
