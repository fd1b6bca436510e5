// Container of the local stream server's messages: the message kind and its bytes,
// stored exactly as they travel.
#pragma once

#include "CPacket.h"
#include "MMSFrameReader.h"

class MMSPacketCont : public CPacketCont {
public:
    MMSMessageKind m_eKind = MMS_HEADER_REQUEST;
};

using MMSPacket = CPacket<MMSPacketCont>;
