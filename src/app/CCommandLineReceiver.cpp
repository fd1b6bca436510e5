/*
 * Serves the running copy's end of the hand-over. The server's connection signal leads to
 * fn_vAccept, and each socket's data leads to fn_vRead, which waits for a NUL-terminated text,
 * acknowledges it and passes it to fn_vDeliver. Until fn_vSetReceiver supplies a receiver, each
 * new text replaces the one parked in m_sPending.
 */
#include "CCommandLineReceiver.h"

#include "CommandLineHandOver.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

CCommandLineReceiver::CCommandLineReceiver(std::chrono::milliseconds senderTimeLimit)
    : m_nSenderTimeLimit(senderTimeLimit) {}

CCommandLineReceiver::~CCommandLineReceiver() = default;

bool CCommandLineReceiver::fn_bListen(const std::string& socketPath) {
    const QString path = QString::fromStdString(socketPath);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path);
    if (!server->listen(path))
        return false;
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [this] { fn_vAccept(); });
    m_pServer = std::move(server);
    return true;
}

void CCommandLineReceiver::fn_vSetReceiver(CommandLineReceiver receiver) {
    m_fnReceiver = std::move(receiver);
    if (m_fnReceiver && m_sPending) {
        std::string pending = std::move(*m_sPending);
        m_sPending.reset();
        m_fnReceiver(pending);
    }
}

void CCommandLineReceiver::fn_vAccept() {
    while (QLocalSocket* socket = m_pServer->nextPendingConnection()) {
        // Sockets are the server's children until they delete themselves.
        if (m_pServer->findChildren<QLocalSocket*>().size() > MAX_OPEN_SENDERS) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket] { fn_vRead(socket); });
        // The timer is parented to the socket, so it dies with it; a sender still connected after
        // the limit is cut off.
        QTimer::singleShot(m_nSenderTimeLimit, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        fn_vRead(socket); // bytes may have come with the connection
    }
}

void CCommandLineReceiver::fn_vRead(QLocalSocket* socket) {
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    // Peeking leaves the bytes queued, so a text split over several readyRead signals is rescanned
    // whole each time until its NUL arrives.
    const QByteArray received = socket->peek(static_cast<qint64>(HANDOVER_MAX_BYTES));
    const qsizetype end = received.indexOf('\0');
    if (end < 0) {
        if (socket->bytesAvailable() >= static_cast<qint64>(HANDOVER_MAX_BYTES)) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    std::string commandLine = fn_sSavedCommandLine(received.left(end).toStdString());
    // Discards the text and anything sent after its NUL.
    socket->readAll();
    socket->putChar(HANDOVER_ACCEPTED);
    socket->disconnectFromServer();
    // Delivered after the reply so the sender is answered before the receiver's work runs.
    fn_vDeliver(std::move(commandLine));
}

void CCommandLineReceiver::fn_vDeliver(std::string commandLine) {
    if (m_fnReceiver)
        m_fnReceiver(commandLine);
    else
        m_sPending = std::move(commandLine);
}
