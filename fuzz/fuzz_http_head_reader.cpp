// Feeds a response to the HTTP fetcher's head reader in pieces whose sizes come
// from the input, and checks it against a one-piece reading of the same bytes.
#include "CHttpHeadReader.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes set up the run: a head limit of 16 to 79 bytes and an odd seed for the
    // piece sizes. The remaining bytes are the response.
    const size_t maxHead = 16 + data[0] % 64;
    const uint8_t cutSeed = data[1] | 1;
    std::string_view response(reinterpret_cast<const char*>(data + 2), size - 2);

    CHttpHeadReader reader(maxHead);
    std::string body;
    size_t at = 0;
    size_t piece = 0;
    while (at < response.size()) {
        // Piece sizes vary between 1 and 7 bytes: with seed 3, the first piece is 1 + 9 % 7 = 3
        // bytes.
        size_t length = 1 + (cutSeed * (piece + 3)) % 7;
        length = std::min(length, response.size() - at);
        size_t taken = reader.fn_nTake(data + 2 + at, length);
        check(taken <= length);
        // Bytes the reader did not take from a piece count as body, unless the head overflowed.
        if (!reader.fn_bOverflow())
            body.append(response.substr(at + taken, length - taken));
        at += length;
        ++piece;
    }

    const size_t blank = response.find("\r\n\r\n");
    // The expected outcome comes from one search of the whole response: the head is complete only
    // if its blank line ends within the limit.
    const bool fits = blank != std::string_view::npos && blank + 4 <= maxHead;
    if (fits) {
        check(reader.fn_bComplete() && !reader.fn_bOverflow());
        check(reader.fn_sHead() == response.substr(0, blank + 4));
        check(body == response.substr(blank + 4));
    } else {
        check(!reader.fn_bComplete());
        check(reader.fn_sHead().size() <= maxHead);
        // Without a fitting head, overflow must be reported exactly when the response is longer
        // than the limit.
        check(reader.fn_bOverflow() == (response.size() > maxHead));
    }
    check(!reader.fn_bIsOk() || reader.fn_sHead().compare(0, 4, "HTTP") == 0);
    return 0;
}
