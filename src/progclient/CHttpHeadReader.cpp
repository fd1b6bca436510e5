#include "CHttpHeadReader.h"

#include <algorithm>
#include <string_view>

namespace {
constexpr std::string_view BLANK_LINE = "\r\n\r\n";
}

size_t CHttpHeadReader::fn_nTake(const uint8_t* data, size_t size) {
    if (m_bComplete || m_bOverflow)
        return 0;
    // The blank line may begin in the last three bytes already taken.
    const size_t carried = std::min<size_t>(m_sHead.size(), BLANK_LINE.size() - 1);
    // A blank line beyond the head limit is of no use: look no further than that.
    const size_t looked = std::min(size, m_nMaxHead);
    std::string window = m_sHead.substr(m_sHead.size() - carried);
    window.append(reinterpret_cast<const char*>(data), looked);
    const size_t found = window.find(BLANK_LINE);
    if (found == std::string::npos) {
        if (m_sHead.size() + size > m_nMaxHead) {
            m_bOverflow = true;
            return size;
        }
        m_sHead.append(reinterpret_cast<const char*>(data), size);
        return size;
    }
    const size_t taken = found + BLANK_LINE.size() - carried;
    if (m_sHead.size() + taken > m_nMaxHead) {
        m_bOverflow = true;
        return size;
    }
    m_sHead.append(reinterpret_cast<const char*>(data), taken);
    m_bComplete = true;
    return taken;
}

bool CHttpHeadReader::fn_bIsOk() const {
    if (!m_bComplete || m_sHead.compare(0, 4, "HTTP") != 0)
        return false;
    const size_t blank = m_sHead.find(' ');
    return blank != std::string::npos && m_sHead.compare(blank + 1, 3, "200") == 0;
}
