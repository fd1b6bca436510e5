/*
 * Sends a second launch's command line to the running copy within one deadline. It connects to the
 * local socket, retrying every 50 ms while no server answers. It then writes the text cut to
 * SAVED_COMMAND_LINE_MAX_CHARS plus a zero byte, and reads one answer byte. Each wait uses the
 * time left on the same deadline, so the whole exchange fits in `limit`.
 */
#include "CommandLineHandOver.h"

#include "TextCut.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

namespace {
// Pause between connection attempts while the running copy sets up its socket.
constexpr int CONNECT_RETRY_MS = 50;

// Clamps to zero, so a passed deadline gives a zero wait rather than -1, which Qt's wait calls
// take as no time limit.
int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}
} // namespace

std::string fn_sSavedCommandLine(const std::string& commandLine) {
    // The cut is made in characters of the QString, not in UTF-8 bytes.
    return fn_qsCutToChars(QString::fromStdString(commandLine), SAVED_COMMAND_LINE_MAX_CHARS)
        .toStdString();
}

HandOverResult fn_eHandOverCommandLine(const std::string& socketPath,
                                       const std::string& commandLine,
                                       std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit.count());
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(QString::fromStdString(socketPath));
        if (socket.waitForConnected(remainingMs(deadline)))
            break;
        // abort() resets the socket so the next connectToServer starts clean.
        socket.abort();
        // The deadline is checked after each failed attempt, so there is always at least one try
        // even with a zero limit.
        if (deadline.hasExpired())
            return HandOverResult::NoListener;
        // The pause never runs past the deadline. For example, with 20 ms left it sleeps 20 ms,
        // not 50.
        QThread::msleep(
            static_cast<unsigned long>(std::min(CONNECT_RETRY_MS, remainingMs(deadline))));
    }
    QByteArray message = QByteArray::fromStdString(fn_sSavedCommandLine(commandLine));
    // The zero byte tells the receiver where the text ends.
    message.append('\0');
    socket.write(message);
    // A single write may leave bytes queued, so the loop waits until the buffer is empty or time
    // runs out.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remainingMs(deadline)))
            return HandOverResult::NotAccepted;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(remainingMs(deadline)))
            return HandOverResult::NotAccepted;
    }
    char answer = 0;
    // Any byte other than HANDOVER_ACCEPTED, or a failed read, counts as not accepted.
    if (!socket.getChar(&answer) || answer != HANDOVER_ACCEPTED)
        return HandOverResult::NotAccepted;
    return HandOverResult::HandedOver;
}
