// Torrent texts in other code pages: the code page a torrent names, and conversion
// of its texts to UTF-8.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t CODE_PAGE_UTF8 = 65001;
// Texts of a torrent that names no code page and is not valid UTF-8 are read as GBK.
constexpr uint32_t CODE_PAGE_GBK = 936;

// The code page an "encoding" text names (case-sensitive), or 0.
uint32_t fn_nCodePageFromEncoding(const std::string& encoding);

bool fn_bIsValidUtf8(const std::string& text);

// Converts texts of one code page to UTF-8. Bytes that do not convert become '_'; a
// code page the system cannot convert keeps valid UTF-8 and replaces other bytes.
class CCodePageConverter {
public:
    explicit CCodePageConverter(uint32_t codePage);
    ~CCodePageConverter();
    CCodePageConverter(const CCodePageConverter&) = delete;
    CCodePageConverter& operator=(const CCodePageConverter&) = delete;

    // The UTF-8 form of `text`; `replaced` is set when some byte became '_'.
    std::string fn_sToUtf8(const std::string& text, bool& replaced);

private:
    void* m_pIconv = nullptr;
};
