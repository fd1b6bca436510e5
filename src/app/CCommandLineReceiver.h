// The running copy's side of the hand-over: listens on the per-user local socket and
// hands every command line a second launch sends to the receiver function, on the
// thread that runs the event loop. Senders are not trusted: a message longer than
// HANDOVER_MAX_BYTES, or one not complete within the time limit, is dropped.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;

using CommandLineReceiver = std::function<void(const std::string& commandLine)>;

class CCommandLineReceiver {
public:
    // At most this many senders are served at once; more are closed at once.
    static constexpr int MAX_OPEN_SENDERS = 32;

    explicit CCommandLineReceiver(std::chrono::milliseconds senderTimeLimit);
    ~CCommandLineReceiver();
    CCommandLineReceiver(const CCommandLineReceiver&) = delete;
    CCommandLineReceiver& operator=(const CCommandLineReceiver&) = delete;

    // Listens on `socketPath`, removing a socket file left by a copy that ended
    // without closing it. The caller holds the instance lock, so no live copy
    // listens there.
    [[nodiscard]] bool fn_bListen(const std::string& socketPath);

    // Texts that arrived before a receiver was set: the last one is delivered now.
    void fn_vSetReceiver(CommandLineReceiver receiver);

private:
    void fn_vAccept();
    void fn_vRead(QLocalSocket* socket);
    void fn_vDeliver(std::string commandLine);

    std::chrono::milliseconds m_nSenderTimeLimit;
    std::unique_ptr<QLocalServer> m_pServer;
    CommandLineReceiver m_fnReceiver;
    std::optional<std::string> m_sPending;
};
