#include "Diagnostics.h"
#include "TextFormat.h"

#include <gtest/gtest.h>

TEST(Diagnostics, EachKindGoesToItsStreamWithTheExactText) {
    const struct {
        DiagKind kind;
        bool toStdout;
    } cases[] = {
        {DIAG_ENGINE, true},
        {DIAG_SOCKET_ERROR, false},
        {DIAG_FRONT_END, false},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        fn_vPrintDiag(c.kind, "line %d: %s\n", 7, "创建socket出错");
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string expected = "line 7: 创建socket出错\n";
        EXPECT_EQ(out, c.toStdout ? expected : "") << c.kind;
        EXPECT_EQ(err, c.toStdout ? "" : expected) << c.kind;
    }
}

TEST(TextFormat, FormatsTextsShortAndLong) {
    EXPECT_EQ(fn_sFormat("%s=%04u", "n", 7u), "n=0007");
    EXPECT_EQ(fn_sFormat("%s", ""), "");
    // Longer than the first attempt's room.
    const std::string longText(5000, 'z');
    EXPECT_EQ(fn_sFormat("<%s>", longText.c_str()), "<" + longText + ">");
}
