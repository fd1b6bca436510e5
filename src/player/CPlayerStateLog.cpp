#include "CPlayerStateLog.h"

#include "Diagnostics.h"

#include <cstdio>
#include <utility>

namespace {
// Status texts are short; a longer one (an error text quoting an address, say) is
// cut so that one line stays one line of reasonable length.
constexpr size_t STATE_TEXT_MAX = 240;
} // namespace

std::string fn_sPlayerStateLine(double seconds, const std::string& state) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "[%8.3f] ", seconds);
    size_t length = state.size();
    if (length > STATE_TEXT_MAX) {
        // Cut before a whole UTF-8 character, never inside one.
        length = STATE_TEXT_MAX;
        while (length > 0 && (static_cast<unsigned char>(state[length]) & 0xC0) == 0x80)
            --length;
    }
    std::string text = state.substr(0, length);
    for (char& c : text) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return stamp + std::string("player state ") + text;
}

CPlayerStateLog::CPlayerStateLog()
    : CPlayerStateLog(
          [](const std::string& line) { fn_vPrintDiag(DIAG_FRONT_END, "%s\n", line.c_str()); }) {}

CPlayerStateLog::CPlayerStateLog(LineSink sink) : m_fnSink(std::move(sink)) {}

EStateLine CPlayerStateLog::fn_eNote(const std::string& state, double seconds) {
    if (m_bNoted && state == m_sLast)
        return EStateLine::Unchanged;
    m_bNoted = true;
    m_sLast = state;
    m_fnSink(fn_sPlayerStateLine(seconds, state));
    return EStateLine::Printed;
}
