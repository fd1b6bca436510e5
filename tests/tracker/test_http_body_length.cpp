// The declared body length of an HTTP response head.
#include "HttpBodyLength.h"

#include <gtest/gtest.h>

#include <string>

// Each case pairs a response head with the kind and length that fn_cDeclaredBodyLength must
// report, and any kind other than DECLARED must come with length 0. The header name matches in any
// letter case, with blanks around the name or the value, but only as a whole name. Repeated
// headers must agree. The first line is the status line and text after the blank line is body, so
// neither is read as a header.
TEST(HttpBodyLength, TheHeadsContentLengthIsRead) {
    struct Case {
        const char* what;
        std::string head;
        HttpBodyLength kind;
        uint64_t length;
    };
    // A value may have at most nineteen digits: 10000000000000000000 still fits in uint64_t yet
    // counts as MALFORMED, so the limit is on digits rather than on overflow.
    const Case cases[] = {
        {"none", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n", HttpBodyLength::UNDECLARED, 0},
        {"plain", "HTTP/1.0 200 OK\r\nContent-Length: 1234\r\n\r\n", HttpBodyLength::DECLARED,
         1234},
        {"zero", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", HttpBodyLength::DECLARED, 0},
        {"blanks around name and value", "HTTP/1.0 200 OK\r\nContent-Length :\t 7 \r\n\r\n",
         HttpBodyLength::DECLARED, 7},
        {"no blank line at the end", "HTTP/1.0 200 OK\nCONTENT-LENGTH: 9", HttpBodyLength::DECLARED,
         9},
        {"the same length twice", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 3\r\n",
         HttpBodyLength::DECLARED, 3},
        {"nineteen digits", "HTTP/1.0 200 OK\r\nContent-Length: 9999999999999999999\r\n",
         HttpBodyLength::DECLARED, 9999999999999999999u},
        {"twenty digits", "HTTP/1.0 200 OK\r\nContent-Length: 10000000000000000000\r\n",
         HttpBodyLength::MALFORMED, 0},
        {"empty value", "HTTP/1.0 200 OK\r\nContent-Length:\r\n\r\n", HttpBodyLength::MALFORMED, 0},
        {"negative", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", HttpBodyLength::MALFORMED, 0},
        {"two that disagree", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n",
         HttpBodyLength::MALFORMED, 0},
        {"a longer header name", "HTTP/1.0 200 OK\r\nX-Content-Length: 5\r\n\r\n",
         HttpBodyLength::UNDECLARED, 0},
        {"the status line is no header", "Content-Length: 5\r\nServer: x\r\n\r\n",
         HttpBodyLength::UNDECLARED, 0},
        {"text after the blank line is body", "HTTP/1.0 200 OK\r\n\r\nContent-Length: 5\r\n",
         HttpBodyLength::UNDECLARED, 0},
    };
    // The case name is streamed into every failure message so a failing row can be told apart from
    // the others.
    for (const Case& c : cases) {
        const HttpDeclaredLength declared = fn_cDeclaredBodyLength(c.head);
        EXPECT_EQ(declared.eKind, c.kind) << c.what;
        EXPECT_EQ(declared.nLength, c.length) << c.what;
    }
}

// A declared length must match the received byte count exactly, in both directions. With no
// Content-Length, any count, zero included, counts as whole, and a malformed length is never
// whole.
TEST(HttpBodyLength, ABodyIsWholeOnlyAtItsDeclaredLength) {
    const std::string declared = "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n";
    EXPECT_TRUE(fn_bBodyIsWhole(declared, 5));
    EXPECT_FALSE(fn_bBodyIsWhole(declared, 4));
    EXPECT_FALSE(fn_bBodyIsWhole(declared, 6));
    EXPECT_FALSE(fn_bBodyIsWhole(declared, 0));
    EXPECT_TRUE(fn_bBodyIsWhole("HTTP/1.0 200 OK\r\n\r\n", 0));
    EXPECT_TRUE(fn_bBodyIsWhole("HTTP/1.0 200 OK\r\n\r\n", 123456));
    EXPECT_FALSE(fn_bBodyIsWhole("HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\n", 1));
}
