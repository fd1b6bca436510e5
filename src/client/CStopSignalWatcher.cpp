/*
 * Turns SIGTERM and SIGINT into calls on the event loop through a non-blocking socket pair. The
 * handler writes the signal number as one byte to the end named by g_nWakeFd. A QSocketNotifier on
 * the other end calls fn_vOnReadable, which calls onStop once per byte. The state becomes Watched
 * only after both handlers and the notifier exist.
 */
#include "CStopSignalWatcher.h"

#include "Diagnostics.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGINT};

// The handler's end of the socket pair; -1 while no watcher exists.
volatile std::sig_atomic_t g_nWakeFd = -1;

// The handler calls only write. errno is put back so the interrupted code does not see it change.
extern "C" void fn_vOnStopSignal(int signal) {
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    // Non-blocking: a full pair already holds a pending request.
    static_cast<void>(::write(g_nWakeFd, &byte, 1));
    errno = savedErrno;
}

} // namespace

CStopSignalWatcher::CStopSignalWatcher(std::function<void()> onStop, QObject* parent)
    : QObject(parent), m_fnOnStop(std::move(onStop)) {
    int pair[2];
    // CLOEXEC keeps both ends out of the processes the client starts.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur: no socket pair for SIGTERM: %s\n",
                      std::strerror(errno));
        return;
    }
    m_cWrite.fn_vReset(pair[0]);
    m_cRead.fn_vReset(pair[1]);
    // This is set before the handlers are installed, so an installed handler finds the descriptor
    // already in place.
    g_nWakeFd = m_cWrite.fn_nGet();
    struct sigaction action {};
    action.sa_handler = fn_vOnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume.
    action.sa_flags = SA_RESTART;
    for (int signal : STOP_SIGNALS) {
        if (::sigaction(signal, &action, nullptr) != 0) {
            fn_vPrintDiag(DIAG_FRONT_END, "larkspur: cannot handle signal %d: %s\n", signal,
                          std::strerror(errno));
            return;
        }
    }
    m_pNotifier = std::make_unique<QSocketNotifier>(m_cRead.fn_nGet(), QSocketNotifier::Read, this);
    connect(m_pNotifier.get(), &QSocketNotifier::activated, this,
            &CStopSignalWatcher::fn_vOnReadable);
    m_eState = EStopSignals::Watched;
}

CStopSignalWatcher::~CStopSignalWatcher() {
    // The default actions go back before the descriptor is cleared, and the notifier is removed
    // before the descriptors it watches close.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : STOP_SIGNALS)
        static_cast<void>(::sigaction(signal, &action, nullptr));
    g_nWakeFd = -1;
    m_pNotifier.reset();
}

void CStopSignalWatcher::fn_vOnReadable() {
    char bytes[16];
    // Takes up to 16 pending signals per wake-up; a failed read returns -1 and calls nothing.
    const ssize_t got = ::read(m_cRead.fn_nGet(), bytes, sizeof bytes);
    for (ssize_t i = 0; i < got; ++i) {
        fn_vPrintDiag(DIAG_FRONT_END, "larkspur: signal %d, exiting\n",
                      static_cast<int>(static_cast<unsigned char>(bytes[i])));
        m_fnOnStop();
    }
}
