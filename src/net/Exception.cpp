#include "Exception.h"

#include <cstring>

Exception::Exception(const char* message) {
    // The message is kept as a copy of at most 128 characters.
    std::strncpy(m_szMessage, message ? message : "", sizeof(m_szMessage) - 1);
    m_szMessage[sizeof(m_szMessage) - 1] = '\0';
}
