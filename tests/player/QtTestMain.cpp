// main() of the player's Qt test programs: one QApplication for all tests, on the
// offscreen platform unless the program is built for a real display (Xvfb runs).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
#ifndef LARKSPUR_TEST_ON_DISPLAY
    qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    qputenv("QT_QPA_PLATFORM", "xcb");
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
