// The network core's exceptions. Only MemoryPoolException crosses operations.
#pragma once

#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const char* message);
    const char* what() const noexcept override { return m_szMessage; }

private:
    char m_szMessage[129];
};

class MemoryPoolException : public Exception {
public:
    MemoryPoolException() : Exception("Memory Pool\tException") {}
};
