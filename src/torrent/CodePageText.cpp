/*
 * Turns torrent texts into UTF-8. fn_nCodePageFromEncoding maps an "encoding" text to a code page
 * number, fn_bIsValidUtf8 walks text one sequence at a time, and CCodePageConverter converts
 * through iconv. Code page 0, UTF-8, or a page iconv cannot open leaves the converter without a
 * handle, and it then only repairs invalid UTF-8. Both paths end in repairUtf8, so the result is
 * valid UTF-8, and `replaced` tells whether any byte became '_'.
 */
#include "CodePageText.h"

#include <cerrno>
#include <iconv.h>

namespace {
const iconv_t NO_ICONV = reinterpret_cast<iconv_t>(-1);

// The number after a prefix such as "Windows-" or "CP": its leading digits.
uint32_t numberAfter(const std::string& encoding, size_t prefixLength) {
    // Stops at the first non-digit. Once the value passes 100000 no more digits are taken, so
    // uint32_t cannot overflow. "Windows-1251" read from index 8 gives 1251.
    uint32_t value = 0;
    for (size_t i = prefixLength; i < encoding.size(); ++i) {
        char c = encoding[i];
        if (c < '0' || c > '9' || value > 100000)
            break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when there is none.
size_t utf8SequenceAt(const std::string& text, size_t i) {
    // The caller must pass i below text.size(); the lead byte is read before any bounds test.
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    size_t length;
    uint32_t minimum;
    uint32_t value;
    // The lead byte gives the sequence length, the smallest value that length may encode, and the
    // payload bits carried in the lead itself.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, value = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, values past 0x10FFFF and surrogates are refused. For example, C0 80 decodes
    // to 0, which is below the minimum of 0x80, so it is not valid.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

std::string iconvName(uint32_t codePage) {
    switch (codePage) {
    case 54936:
        return "GB18030";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 20932:
    case 51932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    default:
        break;
    }
    // The ISO-8859 range maps by offset, so 28595 gives ISO-8859-5. Any other number is passed as
    // "CP" plus the number, e.g. CP1251.
    if (codePage >= 28591 && codePage <= 28605)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    return "CP" + std::to_string(codePage);
}

// Keeps valid UTF-8 and replaces every other byte with '_'.
std::string repairUtf8(const std::string& text, bool& replaced) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceAt(text, i);
        if (length == 0) {
            out += '_';
            replaced = true;
            ++i;
        } else {
            out.append(text, i, length);
            i += length;
        }
    }
    return out;
}
} // namespace

uint32_t fn_nCodePageFromEncoding(const std::string& encoding) {
    // A text of two bytes or fewer names no code page.
    if (encoding.size() <= 2)
        return 0;
    static const std::pair<const char*, uint32_t> contained[] = {
        {"UTF-8", 65001}, {"UTF8", 65001},   {"ANSI", 0},        {"BIG5", 950},
        {"Korean", 949},  {"UHC", 949},      {"Chinese", 936},   {"GB2312", 936},
        {"GBK", 936},     {"Japanese", 932}, {"Shift-JIS", 932},
    };
    // Search runs in table order, by case-sensitive substring, and the first name found wins, so
    // "ANSI" anywhere gives 0. The "Windows-" and "CP" prefixes are read only when no name
    // matches.
    for (const auto& [name, codePage] : contained) {
        if (encoding.find(name) != std::string::npos)
            return codePage;
    }
    if (encoding.rfind("Windows-", 0) == 0)
        return numberAfter(encoding, 8);
    if (encoding.rfind("CP", 0) == 0)
        return numberAfter(encoding, 2);
    return 0;
}

bool fn_bIsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

CCodePageConverter::CCodePageConverter(uint32_t codePage) {
    // No handle is opened for 0 or UTF-8. If iconv_open fails, the handle stays null and
    // fn_sToUtf8 falls back to repair.
    if (codePage != 0 && codePage != CODE_PAGE_UTF8) {
        iconv_t handle = iconv_open("UTF-8", iconvName(codePage).c_str());
        if (handle != NO_ICONV)
            m_pIconv = handle;
    }
}

CCodePageConverter::~CCodePageConverter() {
    if (m_pIconv)
        iconv_close(static_cast<iconv_t>(m_pIconv));
}

std::string CCodePageConverter::fn_sToUtf8(const std::string& text, bool& replaced) {
    if (!m_pIconv)
        return repairUtf8(text, replaced);
    iconv_t handle = static_cast<iconv_t>(m_pIconv);
    // Clears any shift state left over from the previous text.
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    // One input byte never yields more than four bytes of UTF-8.
    std::string chunk(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outAt = chunk.data();
    size_t outLeft = chunk.size();
    while (inLeft > 0) {
        size_t result = iconv(handle, &in, &inLeft, &outAt, &outLeft);
        // Success, or any error other than a bad or cut-off sequence, ends the loop, and the
        // output converted so far is kept.
        if (result != static_cast<size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break;
        // An unconvertible or cut-off sequence: one byte becomes '_' and conversion
        // goes on after it.
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
        // With no room left for the '_', conversion stops.
        if (outLeft == 0)
            break;
        *outAt++ = '_';
        --outLeft;
        ++in;
        --inLeft;
        replaced = true;
    }
    // Drops the unused tail of the output area.
    chunk.resize(chunk.size() - outLeft);
    // The converted text is UTF-8 by construction; repair guards against odd tables.
    return repairUtf8(chunk, replaced);
}
