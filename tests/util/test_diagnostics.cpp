/*
 * Checks where each diagnostic kind is printed and that text formatting handles short and long
 * results. Engine and trace lines go to stdout, socket errors and front-end lines go to stderr,
 * and the formatted text is kept unchanged, non-ASCII bytes included.
 */
#include "Diagnostics.h"
#include "TextFormat.h"

#include <cstdio>
#include <gtest/gtest.h>

TEST(Diagnostics, EachKindGoesToItsStreamWithTheExactText) {
    const struct {
        DiagKind kind;
        bool toStdout;
    } cases[] = {
        {DIAG_ENGINE, true},
        {DIAG_SOCKET_ERROR, false},
        {DIAG_FRONT_END, false},
        {DIAG_TRACE, true},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        fn_vPrintDiag(c.kind, "line %d: %s\n", 7, "创建socket出错");
        // Flushes stdout before the capture ends, so buffered text is not lost from the
        // comparison.
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string expected = "line 7: 创建socket出错\n";
        EXPECT_EQ(out, c.toStdout ? expected : "") << c.kind;
        EXPECT_EQ(err, c.toStdout ? "" : expected) << c.kind;
    }
}

// Trace lines must appear before the next engine line and in the order they were issued.
TEST(Diagnostics, TraceLinesGoOutWithTheNextFlushedLineInTheirOrder) {
    testing::internal::CaptureStdout();
    fn_vPrintDiag(DIAG_TRACE, "sending request : %d\n", 1);
    fn_vPrintDiag(DIAG_TRACE, "finish piece ( %d )\n", 1);
    fn_vPrintDiag(DIAG_ENGINE, "task %d stopped\n", 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "sending request : 1\nfinish piece ( 1 )\ntask 3 stopped\n");
}

TEST(TextFormat, FormatsTextsShortAndLong) {
    EXPECT_EQ(fn_sFormat("%s=%04u", "n", 7u), "n=0007");
    EXPECT_EQ(fn_sFormat("%s", ""), "");
    // Longer than the first attempt's room.
    const std::string longText(5000, 'z');
    EXPECT_EQ(fn_sFormat("<%s>", longText.c_str()), "<" + longText + ">");
}
