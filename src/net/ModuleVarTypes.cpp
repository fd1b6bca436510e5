/*
 * Turns module-variable texts into typed values. The reload helpers copy a registry key into its
 * variable only when the registry has that key; an absent key leaves the old value.
 */
#include "ModuleVarTypes.h"

#include "CModuleVarRegistry.h"

#include <cctype>
#include <limits>

namespace {
int64_t decimalToInt64(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int64_t value = 0;
    // Once the value reaches 2^40, further digits are consumed but not added, so a long digit
    // string cannot overflow before the 32-bit clamp.
    constexpr int64_t cap = int64_t{1} << 40;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        if (value < cap)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}
} // namespace

int32_t fn_nDecimalToInt(const std::string& text) {
    int64_t value = decimalToInt64(text);
    // For example, "99999999999" clamps to 2147483647, and "  -42abc" gives -42.
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

uint16_t fn_usDecimalToU16(const std::string& text) {
    // Keeps the low 16 bits of the two's-complement value: "70000" gives 4464 and "-1" gives
    // 65535.
    return static_cast<uint16_t>(static_cast<uint64_t>(decimalToInt64(text)) & 0xFFFF);
}

bool fn_bDecimalToFlag(const std::string& text) {
    // So "0", "-3" and text without digits all give false.
    return fn_nDecimalToInt(text) > 0;
}

void fn_vReloadInt(const char* key, std::atomic<int32_t>& variable) {
    std::string text;
    if (CModuleVarRegistry::fn_pGet()->fn_bGetVar(key, text))
        variable = fn_nDecimalToInt(text);
}

void fn_vReloadU16(const char* key, std::atomic<uint16_t>& variable) {
    std::string text;
    if (CModuleVarRegistry::fn_pGet()->fn_bGetVar(key, text))
        variable = fn_usDecimalToU16(text);
}

void fn_vReloadFlag(const char* key, std::atomic<bool>& variable) {
    std::string text;
    if (CModuleVarRegistry::fn_pGet()->fn_bGetVar(key, text))
        variable = fn_bDecimalToFlag(text);
}

void fn_vReloadText(const char* key, CTextVar& variable) {
    std::string text;
    if (CModuleVarRegistry::fn_pGet()->fn_bGetVar(key, text))
        variable.fn_vSet(text);
}
