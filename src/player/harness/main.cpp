// larkspur-player-harness [--no-video] [--no-audio] [--loop] [--screenshot PNG]
//                         [--after-ms N] FILE
// Opens the player frame in a window and plays FILE. With --screenshot it saves a
// picture of the whole screen N milliseconds (default 3000) after the start and
// ends; otherwise it runs until the window is closed.
#include "COpalPlayer.h"
#include "CPlayerHarnessWindow.h"
#include "Diagnostics.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Plays a file in the Larkspur player frame.");
    parser.addHelpOption();
    QCommandLineOption noVideo("no-video", "Discard the video (plain video area).");
    QCommandLineOption noAudio("no-audio", "Discard the audio.");
    QCommandLineOption loop("loop", "Play the file again when it ends.");
    QCommandLineOption screenshot("screenshot", "Save a screen picture to PNG and end.", "PNG");
    QCommandLineOption afterMs("after-ms", "When to take the picture.", "N", "3000");
    parser.addOptions({noVideo, noAudio, loop, screenshot, afterMs});
    parser.addPositionalArgument("FILE", "The file or URL to play.");
    parser.process(app);
    // Exactly one FILE is wanted; usage errors end with 2, and a frame that could not be made ends
    // with 1.
    if (parser.positionalArguments().size() != 1) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-player-harness: give one FILE (see --help)\n");
        return 2;
    }
    bool afterOk = false;
    // toInt sets afterOk to false for text that is not a whole number or does not fit in an int;
    // negative delays are refused as well.
    int after = parser.value(afterMs).toInt(&afterOk);
    if (!afterOk || after < 0) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur-player-harness: --after-ms wants a number\n");
        return 2;
    }

    PlayerFrameOptions options;
    if (parser.isSet(noVideo))
        options.eVideo = EPlayerVideoOutput::Discard;
    if (parser.isSet(noAudio))
        options.eAudio = EPlayerAudioOutput::Discard;
    // --loop asks the bridge to repeat the file; without it the file plays once.
    CPlayerHarnessWindow window(options,
                                parser.isSet(loop) ? EFileLoop::RepeatFile : EFileLoop::Off);
    // The window's constructor reports no failure, so a missing player is caught here before
    // anything is shown.
    if (!window.fn_pPlayer()) {
        fn_vPrintDiag(DIAG_FRONT_END,
                      "larkspur-player-harness: the player frame could not be made\n");
        return 1;
    }
    window.show();
    QString file = parser.positionalArguments().first();
    // Playing is deferred to the event loop, so it starts only after show() and once exec() runs;
    // the lambda keeps the window by reference, which holds because exec() returns before the
    // window goes out of scope.
    QTimer::singleShot(0, &window, [&window, file] { window.fn_vPlayFile(file); });
    if (parser.isSet(screenshot)) {
        QString png = parser.value(screenshot);
        // The status line is printed before the picture, so it shows what the player reported at
        // the moment of the capture.
        QTimer::singleShot(after, &app, [&window, png] {
            std::printf("status: %s\n", qPrintable(window.fn_pPlayer()->fn_sStatusLine()));
            // grabWindow(0) captures the whole primary screen, not just this window.
            bool saved = QGuiApplication::primaryScreen()->grabWindow(0).save(png, "PNG");
            std::printf("screenshot: %s\n", saved ? qPrintable(png) : "not saved");
            // The exit code tells whether the picture was saved: 0 if it was, 1 if not.
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
