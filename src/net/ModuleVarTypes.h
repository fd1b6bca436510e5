// Typed module variables and the text conversions of module reloads. Integer and
// flag variables are atomics; text variables are immutable snapshots swapped under
// a small lock, so network threads never read a text while it is being replaced.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Decimal text to integer: leading blanks skipped, optional sign, digits up to the
// first non-digit; no digits gives 0. Values beyond 32 bits saturate.
int32_t fn_nDecimalToInt(const std::string& text);
// The same, keeping the low 16 bits.
uint16_t fn_usDecimalToU16(const std::string& text);
// A flag is true when its integer is greater than 0.
bool fn_bDecimalToFlag(const std::string& text);

class CTextVar {
public:
    explicit CTextVar(const char* initial)
        : m_pValue(std::make_shared<const std::string>(initial)) {}
    std::string fn_sGet() const {
        std::lock_guard<std::mutex> guard(m_mxValue);
        return *m_pValue;
    }
    std::shared_ptr<const std::string> fn_pSnapshot() const {
        std::lock_guard<std::mutex> guard(m_mxValue);
        return m_pValue;
    }
    void fn_vSet(const std::string& value) {
        auto fresh = std::make_shared<const std::string>(value);
        std::lock_guard<std::mutex> guard(m_mxValue);
        m_pValue.swap(fresh);
    }

private:
    mutable std::mutex m_mxValue;
    std::shared_ptr<const std::string> m_pValue;
};

// Reload helpers: copy a key's value into a typed variable when the key is present.
void fn_vReloadInt(const char* key, std::atomic<int32_t>& variable);
void fn_vReloadU16(const char* key, std::atomic<uint16_t>& variable);
void fn_vReloadFlag(const char* key, std::atomic<bool>& variable);
void fn_vReloadText(const char* key, CTextVar& variable);
