// Reader of the headers and seek indexes of RealMedia files (.rm, .rmvb), also of
// files that are still being downloaded. Numbers in the file are big-endian; in
// these records they are host numbers. Only headers and indexes are read, never
// packet data. Every operation sets the calling thread's last error code and text.
#pragma once

#include "CFileHolder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum : int {
    RMFF_ERR_OK = 0,
    RMFF_ERR_NOT_RMFF = -1,
    RMFF_ERR_DATA = -2,
    RMFF_ERR_EOF = -3,
    RMFF_ERR_IO = -4,
    RMFF_ERR_PARAMETERS = -5,
    RMFF_ERR_NO_MEMORY = -6,
};

enum : int {
    RMFF_TRACK_TYPE_UNKNOWN = 0,
    RMFF_TRACK_TYPE_AUDIO = 1,
    RMFF_TRACK_TYPE_VIDEO = 2,
};

struct RmffIndexEntry {
    uint32_t nTimestamp = 0; // milliseconds
    uint32_t nPosition = 0;  // byte position of the packet in the file
    uint32_t nPacketNumber = 0;
};

struct RmffTrack {
    uint16_t nId = 0; // the stream number
    int nType = RMFF_TRACK_TYPE_UNKNOWN;
    uint32_t nMaxBitRate = 0;
    uint32_t nAvgBitRate = 0;
    uint32_t nMaxPacketSize = 0;
    uint32_t nAvgPacketSize = 0;
    uint32_t nStartTime = 0;
    uint32_t nPreroll = 0;
    uint32_t nDuration = 0;
    std::string sName;
    std::string sMimeType;
    std::vector<uint8_t> vTypeSpecific;
    std::vector<RmffIndexEntry> vIndex; // in file order
};

struct RmffFileHeader {
    uint32_t nObjectId = 0;
    uint32_t nSize = 0;
    uint16_t nObjectVersion = 0;
    uint32_t nFileVersion = 0;
    uint32_t nHeaderCount = 0;
};

struct RmffPropHeader {
    uint32_t nSize = 0;
    uint16_t nObjectVersion = 0;
    uint32_t nMaxBitRate = 0;
    uint32_t nAvgBitRate = 0;
    uint32_t nMaxPacketSize = 0;
    uint32_t nAvgPacketSize = 0;
    uint32_t nPacketCount = 0;
    uint32_t nDuration = 0;
    uint32_t nPreroll = 0;
    uint32_t nIndexOffset = 0;
    uint32_t nDataOffset = 0;
    uint16_t nStreamCount = 0;
    uint16_t nFlags = 0;
    bool bFound = false;
};

struct RmffContHeader {
    std::string sTitle;
    std::string sAuthor;
    std::string sCopyright;
    std::string sComment;
    bool bFound = false;
};

struct RmffDataHeader {
    uint64_t nStart = 0; // position of the DATA object header
    uint32_t nPacketCount = 0;
    uint32_t nNextDataHeader = 0;
    bool bFound = false;
};

struct RmffFile {
    CFileHolder cHandle;
    std::string sName;
    uint64_t nSize = 0; // at open
    RmffFileHeader cFileHeader;
    RmffPropHeader cProp;
    RmffContHeader cCont;
    std::vector<RmffTrack> vTracks; // in file order
    RmffDataHeader cData;
    bool bHeadersRead = false;
};

// Opens a file for reading; null (and the error set) unless it starts with ".RMF".
RmffFile* RmffOpen(const char* path);
// Reads every header up to the DATA chunk, then the index when PROP names one.
int RmffReadHeaders(RmffFile* file);
// Reads the chain of INDX chunks that starts at offset into the tracks' indexes.
int RmffReadIndex(RmffFile* file, uint32_t offset);
RmffTrack* RmffFindTrack(RmffFile* file, uint16_t id);
void RmffClose(RmffFile* file);

int RmffGetLastError();
const char* RmffGetLastErrorText();
