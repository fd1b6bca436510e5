// SHA-1 through OpenSSL's EVP interface: info-hashes and piece hashes.
#pragma once

#include <cstddef>
#include <cstdint>

struct evp_md_ctx_st;
struct evp_md_st;

class CSha1 {
public:
    static constexpr size_t DIGEST_SIZE = 20;

    CSha1();
    ~CSha1();
    CSha1(const CSha1&) = delete;
    CSha1& operator=(const CSha1&) = delete;

    // Starts a new digest; Update and Final may then be called.
    void fn_vInit();
    void fn_vUpdate(const void* data, size_t n);
    void fn_vFinal(uint8_t out[DIGEST_SIZE]);

    // The digest of one block of bytes.
    static void fn_vDigest(const void* data, size_t n, uint8_t out[DIGEST_SIZE]);

private:
    evp_md_ctx_st* m_pContext;
    evp_md_st* m_pMethod;
};
