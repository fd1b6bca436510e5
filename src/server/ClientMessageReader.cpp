/*
 * Decodes client message payloads: length-prefixed texts, big-endian integers, program change
 * lists, reports and torrent replies. Each function walks the payload with a PayloadReader, and
 * MESSAGE_BAD means the fixed framing was cut short. Returned string_views point into the payload,
 * so they are valid only while it is. The change list reader keeps what it could decode and drops
 * entries with unknown codes or kinds.
 */
#include "ClientMessageReader.h"

#include "ServerLimits.h"
#include "ServerText.h"

#include <algorithm>
#include <cstring>

namespace {
// Reads big-endian integers and byte runs off the front of a payload; every read
// fails once the payload has too few bytes left.
class PayloadReader {
public:
    PayloadReader(const uint8_t* data, size_t size) : m_pData(data), m_nLeft(size) {}

    // Big-endian: bytes 00 00 01 02 give 258.
    [[nodiscard]] bool fn_bReadU32(uint32_t& value) {
        std::string_view bytes;
        if (!fn_bReadBytes(4, bytes))
            return false;
        value = 0;
        for (char c : bytes)
            value = value << 8 | static_cast<unsigned char>(c);
        return true;
    }
    [[nodiscard]] bool fn_bReadBytes(size_t n, std::string_view& bytes) {
        if (n > m_nLeft)
            return false;
        // A view into the payload, not a copy.
        bytes = std::string_view(reinterpret_cast<const char*>(m_pData), n);
        m_pData += n;
        m_nLeft -= n;
        return true;
    }
    size_t fn_nLeft() const { return m_nLeft; }

private:
    const uint8_t* m_pData;
    size_t m_nLeft;
};

bool isKnownChange(uint8_t code) {
    return code >= CHANGE_ADDED && code <= CHANGE_REMOVED;
}
} // namespace

MessageRead fn_eReadLocalAddress(const uint8_t* payload, size_t size, ClientLocalAddress& address) {
    PayloadReader reader(payload, size);
    uint32_t length = 0;
    std::string_view text;
    std::string_view port;
    if (!reader.fn_bReadU32(length) || !reader.fn_bReadBytes(length, text) ||
        !reader.fn_bReadBytes(2, port))
        return MESSAGE_BAD;
    // The raw text is reduced by fn_sCleanText to at most PROG_ADDRESS_TEXT_MAX before it is kept.
    address.sAddress = fn_sCleanText(text, PROG_ADDRESS_TEXT_MAX);
    // Two big-endian bytes: 1F 90 give port 8080.
    address.usPort = static_cast<uint16_t>(static_cast<unsigned char>(port[0]) << 8 |
                                           static_cast<unsigned char>(port[1]));
    return MESSAGE_OK;
}

MessageRead fn_eReadChanges(const uint8_t* payload, size_t size,
                            std::vector<ProgramChange>& changes) {
    PayloadReader reader(payload, size);
    uint32_t count = 0;
    if (!reader.fn_bReadU32(count))
        return MESSAGE_BAD;
    changes.clear();
    // Stops at the claimed count or at PROG_CHANGES_MAX kept entries, whichever comes first. A
    // huge count cannot grow the list past the cap.
    for (uint32_t i = 0; i < count && changes.size() < PROG_CHANGES_MAX; ++i) {
        std::string_view code;
        // A truncated entry ends the list but keeps the entries already read, and the result is
        // still MESSAGE_OK.
        if (!reader.fn_bReadBytes(1, code))
            break;
        ProgramChange change;
        change.nCode = static_cast<uint8_t>(code[0]);
        // RESTART is just its code byte, with no name, id or kind after it.
        if (change.nCode == CHANGE_RESTART) {
            changes.push_back(change);
            continue;
        }
        uint32_t nameLength = 0;
        std::string_view name;
        std::string_view id;
        uint32_t kind = 0;
        if (!reader.fn_bReadU32(nameLength) || !reader.fn_bReadBytes(nameLength, name) ||
            !reader.fn_bReadBytes(sizeof(change.cRecord.aId), id) || !reader.fn_bReadU32(kind))
            break;
        // Checked after the whole entry has been read, so a skipped entry still consumes its bytes
        // and the next entry starts aligned.
        if (!isKnownChange(change.nCode) || (kind != PROGRAM_KIND_VOD && kind != PROGRAM_KIND_LIVE))
            continue;
        fn_vSetProgramName(change.cRecord, fn_sCleanText(name, PROGRAM_NAME_MAX));
        std::memcpy(change.cRecord.aId, id.data(), id.size());
        change.cRecord.nKind = static_cast<int32_t>(kind);
        changes.push_back(change);
    }
    return MESSAGE_OK;
}

MessageRead fn_eReadReport(const uint8_t* payload, size_t size, std::string_view& text) {
    PayloadReader reader(payload, size);
    uint32_t length = 0;
    if (!reader.fn_bReadU32(length))
        return MESSAGE_BAD;
    // The length is clipped to what is left, so this read cannot fail. Example: length 100 with 40
    // bytes left gives 40 bytes. Only a missing length prefix gives MESSAGE_BAD.
    const bool whole = reader.fn_bReadBytes(std::min<size_t>(length, reader.fn_nLeft()), text);
    return whole ? MESSAGE_OK : MESSAGE_BAD;
}

MessageRead fn_eReadTorrentReply(const uint8_t* payload, size_t size, ProgramId& id,
                                 std::string_view& torrent) {
    PayloadReader reader(payload, size);
    std::string_view idBytes;
    // The torrent is everything after the id, so it may be empty. Only a payload shorter than an
    // id is rejected.
    if (!reader.fn_bReadBytes(id.size(), idBytes) ||
        !reader.fn_bReadBytes(reader.fn_nLeft(), torrent))
        return MESSAGE_BAD;
    std::memcpy(id.data(), idBytes.data(), id.size());
    return MESSAGE_OK;
}
