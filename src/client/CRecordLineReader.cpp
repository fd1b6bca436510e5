/*
 * Splits a file into lines through one 64 KiB buffer and tracks the file offset of every byte it
 * hands out. fn_eNext scans the buffer for line feeds and calls fn_bFill to refill it whenever it
 * runs empty. fn_bSkipTo either moves ahead inside the buffer or seeks and empties it, so the next
 * fn_eNext refills from the new place.
 */
#include "CRecordLineReader.h"

#include <cstring>

namespace {
constexpr size_t BLOCK_BYTES = 64 * 1024;
}

CRecordLineReader::CRecordLineReader(std::FILE* file, uint64_t offset)
    : m_pFile(file), m_nOffset(offset), m_vBuffer(BLOCK_BYTES) {}

// Resets the position before reading. A read of zero bytes counts as a failure only when ferror
// says so; otherwise it is the end of file.
bool CRecordLineReader::fn_bFill() {
    m_nPos = 0;
    m_nLen = std::fread(m_vBuffer.data(), 1, m_vBuffer.size(), m_pFile);
    if (m_nLen == 0 && std::ferror(m_pFile))
        m_bFailed = true;
    return m_nLen > 0;
}

LineRead CRecordLineReader::fn_eNext(RecordLine& line) {
    line.sText.clear();
    line.nAt = m_nOffset;
    bool overlong = false;
    bool any = false;
    for (;;) {
        // Example: from offset 100 over "ab\ncd", the first call gives "ab" at 100 ending at 103,
        // the second gives "cd" at 103 ending at 105 at end of file, and the third gives End.
        if (m_nPos == m_nLen && !fn_bFill()) {
            if (m_bFailed)
                return LineRead::Failed;
            line.nEnd = m_nOffset;
            if (!any)
                return LineRead::End;
            return overlong ? LineRead::Overlong : LineRead::Line;
        }
        any = true;
        const char* start = m_vBuffer.data() + m_nPos;
        const size_t avail = m_nLen - m_nPos;
        const void* feed = std::memchr(start, '\n', avail);
        const size_t take =
            feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) : avail;
        // Once a line grows past MAX_RECORD_LINE, its text is dropped and the rest of it, up to
        // the line feed, is only counted.
        if (!overlong) {
            if (line.sText.size() + take > MAX_RECORD_LINE) {
                overlong = true;
                line.sText.clear();
            } else {
                line.sText.append(start, take);
            }
        }
        m_nPos += take;
        m_nOffset += take;
        if (feed) {
            ++m_nPos;
            ++m_nOffset;
            line.nEnd = m_nOffset;
            return overlong ? LineRead::Overlong : LineRead::Line;
        }
    }
}

// An offset behind the current one fails, and an equal one succeeds without moving. Example: at
// 100 with 40 bytes buffered, 130 moves within the buffer, while 200 seeks and empties it.
bool CRecordLineReader::fn_bSkipTo(uint64_t offset) {
    if (offset <= m_nOffset)
        return offset == m_nOffset;
    const uint64_t ahead = offset - m_nOffset;
    if (ahead <= m_nLen - m_nPos) {
        m_nPos += static_cast<size_t>(ahead);
        m_nOffset = offset;
        return true;
    }
    if (std::fseek(m_pFile, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    m_nPos = m_nLen = 0;
    m_nOffset = offset;
    return true;
}
