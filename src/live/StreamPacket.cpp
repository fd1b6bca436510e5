#include "StreamPacket.h"

#include <algorithm>
#include <cstring>

StreamPacket& StreamPacket::operator=(const StreamPacket& other) {
    if (this == &other)
        return *this;
    if (other.m_pData) {
        fn_vEnsureCapacity(other.m_nLength);
        if (other.m_nLength > 0)
            std::memcpy(m_pData.get(), other.m_pData.get(), other.m_nLength);
    }
    m_nKind = other.m_nKind;
    // A source without data copies its length only as far as this array reaches.
    m_nLength = other.m_pData ? other.m_nLength : std::min(other.m_nLength, m_nCapacity);
    m_nSendTime = other.m_nSendTime;
    m_nSeq = other.m_nSeq;
    return *this;
}

void StreamPacket::SetLength(uint32_t length) {
    m_nLength = std::min(length, m_nCapacity);
}

void StreamPacket::SetPayload(const uint8_t* bytes, uint32_t length) {
    fn_vEnsureCapacity(length);
    if (length > 0)
        std::memcpy(m_pData.get(), bytes, length);
    m_nLength = length;
}

void StreamPacket::fn_vEnsureCapacity(uint32_t length) {
    if (m_pData && m_nCapacity >= length)
        return;
    // At least one byte, so that a packet that was given data keeps an array.
    uint32_t size = std::max<uint32_t>(length, 1);
    m_pData = std::make_unique<uint8_t[]>(size);
    m_nCapacity = size;
}
