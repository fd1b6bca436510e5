// Cuts messages off the input as a stream-server connection does and checks every
// cut: within the bytes, frames exactly 4 + their length field, heads ending with
// their blank line and within the head bound.
#include "FuzzCheck.h"
#include "MMSFrameReader.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at < size) {
        const uint8_t* rest = data + at;
        const size_t left = size - at;
        MMSReadResult read = fn_cReadMMSMessage(rest, left);
        if (read.eStatus != MMS_READ_MESSAGE) {
            check(read.eStatus != MMS_READ_OVERSIZED || left >= MMS_HEAD_MAX);
            break;
        }
        check(read.nLength > 0 && read.nLength <= left);
        if (read.eKind >= MMS_HEADER_FRAME && read.eKind <= MMS_PAD_FRAME) {
            check(rest[0] == '$' || rest[0] == 0xA4);
            check(read.nLength == 4 + size_t{static_cast<uint16_t>(rest[2] | rest[3] << 8)});
        } else {
            std::string_view head(reinterpret_cast<const char*>(rest), read.nLength);
            check(read.nLength <= MMS_HEAD_MAX);
            check(head.size() >= 4 && head.substr(head.size() - 4) == "\r\n\r\n");
            check(head.find("\r\n\r\n") == head.size() - 4);
        }
        at += read.nLength;
    }
    return 0;
}
