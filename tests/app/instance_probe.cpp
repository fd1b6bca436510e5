// A launch of the application shell for the two-process tests: runs the start-up
// sequence with this process's environment and arguments and reports on standard
// output, one line each: "start: <result>", "message: <text>" for every message,
// "received: <command line>" for every hand-over while it runs. It runs until its
// standard input closes, then exits as the application does.
#include "CLarkspurApp.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {
void printLine(const char* kind, const std::string& text) {
    std::printf("%s: %s\n", kind, text.c_str());
    std::fflush(stdout);
}

class CPrintingSink : public CIntfMessageSink {
public:
    void fn_vShowMessage(const std::string& text) override { printLine("message", text); }
};
} // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    CPrintingSink sink;
    CLarkspurApp app(AppEnvironment::fn_cFromProcess(), sink);
    const AppStart start = app.InitInstance(std::vector<std::string>(argv + 1, argv + argc));
    printLine("start", fn_sAppStartName(start));
    if (start != AppStart::OpenMainWindow)
        return fn_nExitStatus(start);
    app.fn_vSetCommandLineReceiver(
        [](const std::string& commandLine) { printLine("received", commandLine); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &qt, [&] {
        char buffer[256];
        if (read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0)
            qt.quit();
    });
    qt.exec();
    return app.ExitInstance() == SettingsSave::WriteFailed ? 1 : 0;
}
