/*
 * Computes SHA-1 through OpenSSL's EVP interface: the constructor creates a context and fetches
 * the algorithm, aborting the process if either fails, then starts a digest. Callers feed bytes
 * with fn_vUpdate, take 20 bytes with fn_vFinal, and call fn_vInit before the next message.
 */
#include "CSha1.h"

#include <cstdlib>
#include <openssl/evp.h>

CSha1::CSha1() : m_pContext(EVP_MD_CTX_new()), m_pMethod(EVP_MD_fetch(nullptr, "SHA1", nullptr)) {
    // Without a context or the digest the process cannot identify any torrent.
    if (!m_pContext || !m_pMethod)
        std::abort();
    fn_vInit();
}

CSha1::~CSha1() {
    EVP_MD_free(m_pMethod);
    EVP_MD_CTX_free(m_pContext);
}

void CSha1::fn_vInit() {
    EVP_DigestInit_ex(m_pContext, m_pMethod, nullptr);
}

void CSha1::fn_vUpdate(const void* data, size_t n) {
    // A zero-length update is skipped, since it would not change the digest.
    if (n)
        EVP_DigestUpdate(m_pContext, data, n);
}

void CSha1::fn_vFinal(uint8_t out[DIGEST_SIZE]) {
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_pContext, out, &length);
}

void CSha1::fn_vDigest(const void* data, size_t n, uint8_t out[DIGEST_SIZE]) {
    CSha1 sha;
    sha.fn_vUpdate(data, n);
    sha.fn_vFinal(out);
}
