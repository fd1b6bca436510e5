// Reads the lines of a record file one by one, with the byte offset of each, through
// a fixed buffer: a line longer than MAX_RECORD_LINE is reported, never stored whole.
#pragma once

#include "MediaRecordText.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class LineRead {
    Line,
    Overlong, // a line longer than MAX_RECORD_LINE was skipped
    End,      // end of file (a last line without a line feed is still a Line)
    Failed,
};

struct RecordLine {
    std::string sText; // without the line feed
    uint64_t nAt = 0;  // offset of its first byte
    uint64_t nEnd = 0; // offset just after its line feed
};

class CRecordLineReader {
public:
    // Reads `file` from its current position, which is byte `offset` of the file.
    CRecordLineReader(std::FILE* file, uint64_t offset);

    [[nodiscard]] LineRead fn_eNext(RecordLine& line);
    // The offset of the next byte the reader hands out.
    [[nodiscard]] uint64_t fn_nOffset() const { return m_nOffset; }
    // Goes on from `offset` (beyond the current one); false when the seek failed.
    [[nodiscard]] bool fn_bSkipTo(uint64_t offset);

private:
    [[nodiscard]] bool fn_bFill();

    std::FILE* m_pFile;
    uint64_t m_nOffset;
    std::vector<char> m_vBuffer;
    size_t m_nPos = 0;
    size_t m_nLen = 0;
    bool m_bFailed = false;
};
