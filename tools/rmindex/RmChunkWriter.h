// Builds RealMedia bytes: big-endian numbers and the chunks of the format (file
// header, PROP, CONT, MDPR, DATA with packets, INDX). Used by the index tool and by
// the tests and fuzz targets that need RealMedia files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RmIndexPoint {
    uint32_t nTimestamp = 0;
    uint32_t nPosition = 0;
    uint32_t nPacketNumber = 0;
};

struct RmStreamSpec {
    uint16_t nNumber = 0;
    uint32_t nAvgBitRate = 0;
    std::string sName;
    std::string sMimeType;
    std::vector<uint8_t> vTypeSpecific;
};

class CRmChunkWriter {
public:
    static constexpr size_t FILE_HEADER_SIZE = 18;
    static constexpr size_t DATA_HEADER_SIZE = 18;
    static constexpr size_t PACKET_HEADER_SIZE = 12;
    static constexpr size_t INDX_HEADER_SIZE = 20;
    static constexpr size_t INDX_ENTRY_SIZE = 14;
    // Offsets of patchable fields from the start of their chunk.
    static constexpr size_t PROP_INDEX_OFFSET_AT = 38;
    static constexpr size_t FILE_HEADER_COUNT_AT = 14;
    static constexpr size_t CHUNK_SIZE_AT = 4;
    static constexpr size_t DATA_PACKET_COUNT_AT = 10;

    void fn_vU8(uint8_t v) { m_vBytes.push_back(v); }
    void fn_vU16(uint16_t v);
    void fn_vU32(uint32_t v);
    void fn_vId(const char* fourcc);
    void fn_vBytes(const void* data, size_t n);
    void fn_vPatchU32(size_t at, uint32_t v);

    void fn_vFileHeader(uint32_t headerCount);
    void fn_vProp(uint32_t avgBitRate, uint32_t indexOffset, uint32_t dataOffset,
                  uint16_t streamCount);
    void fn_vCont(const std::string& title);
    void fn_vMdpr(const RmStreamSpec& stream);
    void fn_vDataHeader(uint32_t packetCount);
    // One version-0 packet; flags bit 1 marks a keyframe.
    void fn_vPacket(uint16_t stream, uint32_t timestamp, uint8_t flags, size_t payloadSize);
    void fn_vIndx(uint16_t stream, const std::vector<RmIndexPoint>& entries, uint32_t next);

    // Type-specific data that the reader classifies as video, respectively audio.
    static std::vector<uint8_t> fn_vVideoTypeSpecific();
    static std::vector<uint8_t> fn_vAudioTypeSpecific(uint16_t version, size_t size);

    size_t fn_nSize() const { return m_vBytes.size(); }
    std::vector<uint8_t>& fn_rBytes() { return m_vBytes; }

private:
    std::vector<uint8_t> m_vBytes;
};
