/*
 * Builds and reads the program server's framed messages: the append functions fill a CByteBuffer
 * payload that fn_bAppendProgFrame wraps, while fn_eReadProgFrameHead checks received bytes and
 * fn_vReadTorrentRequest takes ids from a payload.
 */
#include "ProgServerFrames.h"

#include "ByteOrder.h"
#include "CByteBuffer.h"

#include <algorithm>
#include <cstring>
#include <set>

ProgFrameState fn_eReadProgFrameHead(const uint8_t* data, size_t size, size_t maxFrame,
                                     uint8_t& type, uint32_t& payloadSize) {
    if (size < 4)
        return PROG_FRAME_INCOMPLETE;
    const uint32_t length = fn_nReadU32BE(data);
    // The length counts the type byte and payload but not its own 4 bytes; 0 would leave no type
    // byte.
    if (length == 0 || length > maxFrame)
        return PROG_FRAME_BAD;
    if (size - 4 < length)
        return PROG_FRAME_INCOMPLETE;
    // For 00 00 00 03, a type byte and two payload bytes, the frame is 7 bytes and payloadSize is
    // 2; the payload starts at data+5.
    type = data[4];
    payloadSize = length - 1;
    return PROG_FRAME_COMPLETE;
}

bool fn_bAppendProgFrame(CByteBuffer& out, uint8_t type, const CByteBuffer& payload) {
    return out.fn_bAppendU32BE(static_cast<uint32_t>(payload.fn_nLength() + 1)) &&
           out.fn_bAppendU8(type) && out.fn_bAppendBuffer(&payload);
}

bool fn_bAppendLocalAddress(CByteBuffer& payload, const std::string& address, uint16_t port) {
    return payload.fn_bAppendU32BE(static_cast<uint32_t>(address.size())) &&
           payload.fn_bAppendBytes(address.data(), address.size()) && payload.fn_bAppendU16BE(port);
}

bool fn_bAppendChanges(CByteBuffer& payload, const std::vector<ProgramChange>& changes) {
    bool ok = payload.fn_bAppendU32BE(static_cast<uint32_t>(changes.size()));
    for (const ProgramChange& change : changes) {
        // Each change starts with its code byte; a restart carries nothing more, others add the
        // name's length and bytes, the id and the kind.
        ok = ok && payload.fn_bAppendU8(change.nCode);
        if (change.nCode == CHANGE_RESTART)
            continue;
        const std::string_view name = fn_sProgramName(change.cRecord);
        ok = ok && payload.fn_bAppendU32BE(static_cast<uint32_t>(name.size())) &&
             payload.fn_bAppendBytes(name.data(), name.size()) &&
             payload.fn_bAppendBytes(change.cRecord.aId, sizeof(change.cRecord.aId)) &&
             payload.fn_bAppendU32BE(static_cast<uint32_t>(change.cRecord.nKind));
    }
    return ok;
}

bool fn_bAppendReport(CByteBuffer& payload, const std::string& report) {
    return payload.fn_bAppendU32BE(static_cast<uint32_t>(report.size())) &&
           payload.fn_bAppendBytes(report.data(), report.size());
}

std::vector<ProgramId> fn_vReadTorrentRequest(const uint8_t* payload, size_t size) {
    std::vector<ProgramId> ids;
    if (size < 4)
        return ids;
    std::set<ProgramId> seen;
    // The count is capped by the ids fully present: a 50-byte payload holds (50-4)/20 = 2, so a
    // declared count of 5 reads 2; the set drops repeats while the vector keeps first-seen order.
    const size_t present = (size - 4) / 20;
    const size_t count = std::min<size_t>(fn_nReadU32BE(payload), present);
    for (size_t i = 0; i < count; ++i) {
        ProgramId id;
        std::memcpy(id.data(), payload + 4 + i * 20, id.size());
        if (seen.insert(id).second)
            ids.push_back(id);
    }
    return ids;
}
