/*
 * Reads and writes little-endian integers, lines and formatted text at a single position within a
 * fixed block of m_nSize bytes. Every access goes through Read or Write, and these refuse any
 * access that would pass the block's end.
 */
#include "MemoryStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Consumes n bytes through Read, in chunks of up to 4096.
size_t MemoryStream::Skip(size_t n) {
    uint8_t chunk[4096];
    size_t result = 0;
    while (n > 0) {
        size_t step = std::min(n, sizeof(chunk));
        result = Read(chunk, step);
        n -= step;
    }
    return result;
}

size_t MemoryStream::Read(void* dst, size_t len) {
    // A read that would pass the end moves nothing: the destination is zeroed and the position
    // stays put, so the integer readers then return 0.
    if (m_nPosition > m_nSize || len > m_nSize - m_nPosition) {
        std::memset(dst, 0, len);
        return 0;
    }
    std::memcpy(dst, m_pBlock + m_nPosition, len);
    m_nPosition += len;
    return len;
}

uint8_t MemoryStream::ReadU8() {
    uint8_t value = 0;
    Read(&value, 1);
    return value;
}

uint16_t MemoryStream::ReadU16() {
    uint8_t bytes[2];
    Read(bytes, 2);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t MemoryStream::ReadU32() {
    uint8_t bytes[4];
    Read(bytes, 4);
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

size_t MemoryStream::ReadLine(char* buf, size_t size) {
    if (size == 0)
        return 0;
    size_t stored = 0;
    size_t consumed = 0;
    // At most size - 2 bytes are consumed, so buf needs size bytes: up to size - 2 characters plus
    // the terminator. With size 1 nothing is read and buf gets only the terminator. Carriage
    // returns are dropped, and a newline ends the line without being stored.
    while (size >= 2 && consumed < size - 2) {
        char c = 0;
        if (Read(&c, 1) == 0)
            break;
        ++consumed;
        if (c == '\n')
            break;
        if (c != '\r')
            buf[stored++] = c;
    }
    buf[stored] = '\0';
    return stored;
}

void MemoryStream::WriteFormatV(const char* format, va_list arguments) {
    char text[4096];
    int length = std::vsnprintf(text, sizeof(text), format, arguments);
    // Text longer than the buffer is cut to 4095 characters, and a formatting error writes
    // nothing.
    if (length > 0)
        Write(text, std::min(static_cast<size_t>(length), sizeof(text) - 1));
}

bool MemoryStream::Write(const void* src, size_t len) {
    // Like Read, a write that does not fit is refused as a whole.
    if (m_nPosition > m_nSize || len > m_nSize - m_nPosition)
        return false;
    std::memcpy(m_pBlock + m_nPosition, src, len);
    m_nPosition += len;
    return true;
}

void MemoryStream::WriteU16(uint16_t value) {
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    Write(bytes, 2);
}

void MemoryStream::WriteU32(uint32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Write(bytes, 4);
}

void MemoryStream::WriteString(const char* text) {
    Write(text, std::strlen(text));
}

void MemoryStream::fn_vWriteLineEnd() {
    WriteString(m_bCrLf ? "\r\n" : "\n");
}

void MemoryStream::WriteLine(const char* text) {
    WriteString(text);
    fn_vWriteLineEnd();
}

void MemoryStream::WriteLineFormat(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    WriteFormatV(format, arguments);
    va_end(arguments);
    fn_vWriteLineEnd();
}
