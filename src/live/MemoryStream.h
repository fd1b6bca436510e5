// A byte stream over a memory block it does not own. Reads past the block deliver
// zero bytes; writes past it are refused. Integers are little-endian.
#pragma once

#include "InterfaceForStream.h"

class MemoryStream final : public InterfaceForStream {
public:
    // `crlf`: lines end with "\r\n" rather than "\n".
    MemoryStream(uint8_t* block, size_t size, bool crlf)
        : m_pBlock(block), m_nSize(size), m_bCrLf(crlf) {}

    bool AtEnd() const override { return m_nPosition >= m_nSize; }
    void Rewind() override { m_nPosition = 0; }
    void Seek(size_t position) override { m_nPosition = position; }
    size_t Skip(size_t n) override;
    void Flush() override {}
    size_t Read(void* dst, size_t len) override;
    uint8_t ReadU8() override;
    uint16_t ReadU16() override;
    uint32_t ReadU32() override;
    size_t ReadLine(char* buf, size_t size) override;
    void WriteFormatV(const char* format, va_list arguments) override;
    bool Write(const void* src, size_t len) override;
    void WriteU16(uint16_t value) override;
    void WriteU32(uint32_t value) override;
    void WriteString(const char* text) override;
    void WriteLine(const char* text) override;
    void WriteLineFormat(const char* format, ...) override;
    size_t GetPosition() const override { return m_nPosition; }
    bool IsOpen() const override { return true; }

private:
    void fn_vWriteLineEnd();

    uint8_t* m_pBlock;
    size_t m_nSize;
    size_t m_nPosition = 0;
    bool m_bCrLf;
};
