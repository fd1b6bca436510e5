// Cutting and writing the length-framed messages of the distribution and gossip
// connections: a length field of 0 or above the bound closes the connection.
#pragma once

#include "CByteBuffer.h"
#include "CConnection.h"
#include "CPacket.h"
#include "Diagnostics.h"
#include "DiveWire.h"

// `Packet`: a CPacket whose container has the message type in m_nType.
template <class Packet> bool fn_bEncodeFramedMessage(CByteBuffer& out, CIntfPacket* packet) {
    auto* message = static_cast<Packet*>(packet);
    const CByteBuffer* content = message->fn_pContent();
    return fn_bAppendDiveFrame(out, message->fn_rCont().m_nType, content->fn_pData(),
                               content->fn_nLength());
}

// The next whole message of `in` as a new packet; null while none is whole. `what`
// names the connection in the diagnostic of a bad length.
template <class Packet>
CIntfPacket* fn_pDecodeFramedMessage(CConnection& connection, CByteBuffer& in, const char* what) {
    const DiveFrame frame = fn_cReadDiveFrame(in.fn_pData(), in.fn_nLength());
    if (frame.eStatus == DIVE_FRAME_INCOMPLETE)
        return nullptr;
    if (frame.eStatus == DIVE_FRAME_INVALID) {
        fn_vPrintDiag(DIAG_SOCKET_ERROR,
                      "%s connection closed: a message length of 0 or above %u\n", what,
                      DIVE_FRAME_MAX);
        in.fn_vClear();
        connection.fn_vClose();
        return nullptr;
    }
    Packet* packet = Packet::fn_pCreate();
    if (!packet)
        return nullptr;
    packet->fn_rCont().m_nType = frame.nType;
    if (!packet->fn_pContent()->fn_bAppendBytes(in.fn_pData() + frame.nPayloadOffset,
                                                frame.nPayloadLength) ||
        !in.fn_bDiscard(frame.nTotal)) {
        packet->fn_vRelease();
        return nullptr;
    }
    return packet;
}
