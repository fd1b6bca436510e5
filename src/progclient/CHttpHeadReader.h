// Reads the head of an HTTP response as its bytes arrive, in pieces of any size:
// everything up to and including the blank line "\r\n\r\n", which may be split
// between pieces. What follows the blank line is body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CHttpHeadReader {
public:
    explicit CHttpHeadReader(size_t maxHead) : m_nMaxHead(maxHead) {}

    // Takes the next piece; returns how many of its bytes belong to the head (all of
    // them until the blank line was seen, none afterwards). A head that would grow
    // beyond maxHead bytes, its blank line included, overflows; nothing more is
    // taken then.
    size_t fn_nTake(const uint8_t* data, size_t size);

    bool fn_bComplete() const { return m_bComplete; }
    bool fn_bOverflow() const { return m_bOverflow; }
    const std::string& fn_sHead() const { return m_sHead; }
    // A complete head that begins with "HTTP" and whose first blank is followed by "200".
    bool fn_bIsOk() const;

private:
    size_t m_nMaxHead;
    std::string m_sHead;
    bool m_bComplete = false;
    bool m_bOverflow = false;
};
