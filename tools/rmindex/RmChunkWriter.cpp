/*
 * Appends RealMedia structures to one growing byte vector. The numeric helpers write big-endian
 * values through fn_vBytes, and each chunk method writes its fixed fields in order, with a size
 * computed from the layout it is about to write. Callers append chunks in file order. They can
 * later overwrite a 32-bit field at an absolute offset with fn_vPatchU32, using the header's
 * offset constants. Packet payloads are filler bytes.
 */
#include "RmChunkWriter.h"

#include "ByteOrder.h"

#include <cstring>
#include <stdexcept>

void CRmChunkWriter::fn_vU16(uint16_t v) {
    uint8_t bytes[2];
    fn_vWriteU16BE(bytes, v);
    fn_vBytes(bytes, sizeof bytes);
}

void CRmChunkWriter::fn_vU32(uint32_t v) {
    uint8_t bytes[4];
    fn_vWriteU32BE(bytes, v);
    fn_vBytes(bytes, sizeof bytes);
}

void CRmChunkWriter::fn_vId(const char* fourcc) {
    fn_vBytes(fourcc, 4);
}

void CRmChunkWriter::fn_vBytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    m_vBytes.insert(m_vBytes.end(), p, p + n);
}

// The size is compared first so that size - at cannot wrap; with 20 bytes, at 16 is accepted and
// at 17 throws.
void CRmChunkWriter::fn_vPatchU32(size_t at, uint32_t v) {
    if (at > m_vBytes.size() || m_vBytes.size() - at < 4)
        throw std::out_of_range("CRmChunkWriter::fn_vPatchU32");
    fn_vWriteU32BE(m_vBytes.data() + at, v);
}

void CRmChunkWriter::fn_vFileHeader(uint32_t headerCount) {
    fn_vId(".RMF");
    fn_vU32(FILE_HEADER_SIZE);
    fn_vU16(0);
    fn_vU32(0);
    fn_vU32(headerCount);
}

void CRmChunkWriter::fn_vProp(uint32_t avgBitRate, uint32_t indexOffset, uint32_t dataOffset,
                              uint16_t streamCount) {
    fn_vId("PROP");
    // The 10-byte id, size and version, nine 32-bit fields and two 16-bit fields make 50;
    // indexOffset lands at 10 + 7 * 4 = 38.
    fn_vU32(50);
    fn_vU16(0);
    fn_vU32(avgBitRate); // maximum bit rate
    fn_vU32(avgBitRate);
    fn_vU32(1000); // maximum packet size
    fn_vU32(500);  // average packet size
    fn_vU32(0);    // packet count
    fn_vU32(0);    // duration
    fn_vU32(0);    // preroll
    fn_vU32(indexOffset);
    fn_vU32(dataOffset);
    fn_vU16(streamCount);
    fn_vU16(0);
}

void CRmChunkWriter::fn_vCont(const std::string& title) {
    fn_vId("CONT");
    // The title's length prefix plus three zero 16-bit lengths add 8 bytes, so a 5-byte title
    // gives 23.
    fn_vU32(static_cast<uint32_t>(10 + 8 + title.size()));
    fn_vU16(0);
    fn_vU16(static_cast<uint16_t>(title.size()));
    fn_vBytes(title.data(), title.size());
    for (int i = 0; i < 3; ++i)
        fn_vU16(0);
}

void CRmChunkWriter::fn_vMdpr(const RmStreamSpec& stream) {
    fn_vId("MDPR");
    // Counted in write order: 10-byte chunk header, stream number, seven 32-bit fields, each
    // string after its one-byte length, then the 4-byte type-specific length and its data.
    fn_vU32(static_cast<uint32_t>(10 + 2 + 28 + 1 + stream.sName.size() + 1 +
                                  stream.sMimeType.size() + 4 + stream.vTypeSpecific.size()));
    fn_vU16(0);
    fn_vU16(stream.nNumber);
    fn_vU32(stream.nAvgBitRate); // maximum bit rate
    fn_vU32(stream.nAvgBitRate);
    for (int i = 0; i < 5; ++i) // packet sizes, start time, preroll, duration
        fn_vU32(0);
    fn_vU8(static_cast<uint8_t>(stream.sName.size()));
    fn_vBytes(stream.sName.data(), stream.sName.size());
    fn_vU8(static_cast<uint8_t>(stream.sMimeType.size()));
    fn_vBytes(stream.sMimeType.data(), stream.sMimeType.size());
    fn_vU32(static_cast<uint32_t>(stream.vTypeSpecific.size()));
    fn_vBytes(stream.vTypeSpecific.data(), stream.vTypeSpecific.size());
}

void CRmChunkWriter::fn_vDataHeader(uint32_t packetCount) {
    fn_vId("DATA");
    fn_vU32(DATA_HEADER_SIZE);
    fn_vU16(0);
    fn_vU32(packetCount);
    fn_vU32(0);
}

void CRmChunkWriter::fn_vPacket(uint16_t stream, uint32_t timestamp, uint8_t flags,
                                size_t payloadSize) {
    fn_vU16(0);
    // The length includes the 12-byte header, so a 100-byte payload records 112.
    fn_vU16(static_cast<uint16_t>(PACKET_HEADER_SIZE + payloadSize));
    fn_vU16(stream);
    fn_vU32(timestamp);
    fn_vU8(0);
    fn_vU8(flags);
    // Each payload byte is the low byte of the timestamp, for example 0x34 for timestamp 0x1234.
    m_vBytes.insert(m_vBytes.end(), payloadSize, static_cast<uint8_t>(timestamp));
}

void CRmChunkWriter::fn_vIndx(uint16_t stream, const std::vector<RmIndexPoint>& entries,
                              uint32_t next) {
    fn_vId("INDX");
    // A 20-byte header plus 14 bytes per entry, so three entries give 62; next is the absolute
    // offset of the following INDX chunk, or 0.
    fn_vU32(static_cast<uint32_t>(INDX_HEADER_SIZE + INDX_ENTRY_SIZE * entries.size()));
    fn_vU16(0);
    fn_vU32(static_cast<uint32_t>(entries.size()));
    fn_vU16(stream);
    fn_vU32(next);
    for (const RmIndexPoint& e : entries) {
        fn_vU16(0);
        fn_vU32(e.nTimestamp);
        fn_vU32(e.nPosition);
        fn_vU32(e.nPacketNumber);
    }
}

std::vector<uint8_t> CRmChunkWriter::fn_vVideoTypeSpecific() {
    // Bytes 0 to 3 hold a big-endian 34 that matches the vector size, the eight ASCII bytes follow
    // at offset 4, and the rest stays zero.
    std::vector<uint8_t> data(34, 0);
    data[3] = 34;
    std::memcpy(data.data() + 4, "VIDORV20", 8);
    return data;
}

std::vector<uint8_t> CRmChunkWriter::fn_vAudioTypeSpecific(uint16_t version, size_t size) {
    std::vector<uint8_t> data(size, 0);
    const uint8_t magic[] = {0x2E, 0x72, 0x61, 0xFD};
    std::memcpy(data.data(), magic, sizeof magic);
    fn_vWriteU16BE(data.data() + 4, version);
    return data;
}
