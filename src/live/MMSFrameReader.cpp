/*
 * Identifies a message by its first bytes. A known two-byte tag means a frame, whose length comes
 * from the next two bytes; a request start or a response start means an HTTP head; anything else
 * is unknown. Request and response heads are then sorted into kinds by substrings found in the
 * head.
 */
#include "MMSFrameReader.h"

#include <string_view>

namespace {
constexpr std::string_view BLANK_LINE = "\r\n\r\n";

bool frameKind(uint16_t tag, MMSMessageKind& kind) {
    switch (tag) {
    case 0x4324:
        kind = MMS_CHANGE_FRAME;
        return true;
    case 0x4424:
    case 0x44A4:
        kind = MMS_DATA_FRAME;
        return true;
    case 0x4524:
        kind = MMS_END_FRAME;
        return true;
    case 0x4824:
        kind = MMS_HEADER_FRAME;
        return true;
    case 0x4D24:
        kind = MMS_META_FRAME;
        return true;
    case 0x5024:
        kind = MMS_PAD_FRAME;
        return true;
    default:
        return false;
    }
}

bool contains(std::string_view head, std::string_view part) {
    return head.find(part) != std::string_view::npos;
}

// The head up to and including its blank line; incomplete or oversized otherwise.
MMSReadResult readHead(std::string_view text) {
    MMSReadResult result;
    std::string_view window = text.substr(0, MMS_HEAD_MAX);
    size_t blank = window.find(BLANK_LINE);
    if (blank == std::string_view::npos) {
        // A head with no blank line counts as oversized only once 16 KiB have arrived; until then,
        // more bytes may complete it.
        result.eStatus = text.size() >= MMS_HEAD_MAX ? MMS_READ_OVERSIZED : MMS_READ_INCOMPLETE;
        return result;
    }
    result.eStatus = MMS_READ_MESSAGE;
    result.nLength = blank + BLANK_LINE.size();
    return result;
}

bool isRequestStart(uint8_t first, uint8_t second) {
    // Requests are taken whatever the case of their method name.
    return (first == 'G' || first == 'g') && (second == 'E' || second == 'e');
}
} // namespace

MMSReadResult fn_cReadMMSMessage(const uint8_t* data, size_t size) {
    MMSReadResult result;
    // Four or fewer bytes always count as incomplete, before any tag is examined.
    if (size <= 4)
        return result;
    uint16_t tag = static_cast<uint16_t>(data[0] | data[1] << 8);
    MMSMessageKind kind;
    if (frameKind(tag, kind)) {
        // The length field excludes the four-byte prefix, so a field of 100 needs 104 bytes before
        // the frame is returned.
        size_t total = 4 + size_t{static_cast<uint16_t>(data[2] | data[3] << 8)};
        if (size < total)
            return result;
        result.eStatus = MMS_READ_MESSAGE;
        result.eKind = kind;
        result.nLength = total;
        return result;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (isRequestStart(data[0], data[1])) {
        result = readHead(text);
        // While the head is incomplete nLength is 0, so the head is empty and the kind falls to
        // the default; fn_pDecodePacket ignores the kind unless a message was read.
        std::string_view head = text.substr(0, result.nLength);
        // The order matters: request-context=1 wins over the stream markers, and a head with none
        // of them is a header request.
        if (contains(head, "request-context=1"))
            result.eKind = MMS_HEADER_REQUEST;
        else if (contains(head, "stream-switch-count=2") || contains(head, "stream-switch-entry") ||
                 contains(head, "request-context=2"))
            result.eKind = MMS_STREAM_REQUEST;
        else
            result.eKind = MMS_HEADER_REQUEST;
        return result;
    }
    if (tag == 0x5448) {
        result = readHead(text);
        std::string_view head = text.substr(0, result.nLength);
        if (contains(head, "application/vnd.ms.wms-hdr.asfv1"))
            result.eKind = MMS_DESCRIBE_RESPONSE;
        else if (contains(head, "application/x-mms-framed"))
            result.eKind = MMS_FRAMED_RESPONSE;
        else
            result.eKind = MMS_OTHER_RESPONSE;
        return result;
    }
    result.eStatus = MMS_READ_UNKNOWN;
    return result;
}
