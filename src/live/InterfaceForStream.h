// A byte stream: reads and writes of bytes, little-endian integers and lines.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class InterfaceForStream {
public:
    virtual ~InterfaceForStream() = default;
    virtual bool AtEnd() const = 0;
    virtual void Rewind() = 0;
    virtual void Seek(size_t position) = 0;
    // Reads and discards n bytes; the result of the last chunk read.
    virtual size_t Skip(size_t n) = 0;
    virtual void Flush() = 0;
    // The count read, or 0 (with dst zero-filled) when fewer than len bytes remain.
    virtual size_t Read(void* dst, size_t len) = 0;
    virtual uint8_t ReadU8() = 0;
    virtual uint16_t ReadU16() = 0;
    virtual uint32_t ReadU32() = 0;
    // Reads a line into buf (at most size - 2 characters), without its end.
    virtual size_t ReadLine(char* buf, size_t size) = 0;
    virtual void WriteFormatV(const char* format, va_list arguments) = 0;
    // False, writing nothing, when the bytes do not fit.
    virtual bool Write(const void* src, size_t len) = 0;
    virtual void WriteU16(uint16_t value) = 0;
    virtual void WriteU32(uint32_t value) = 0;
    virtual void WriteString(const char* text) = 0;
    virtual void WriteLine(const char* text) = 0;
    virtual void WriteLineFormat(const char* format, ...) = 0;
    virtual size_t GetPosition() const = 0;
    virtual bool IsOpen() const = 0;
};
