/*
 * Keeps the wish for a hold (m_bWanted) apart from the hold in place (m_eHold). Turning on sends
 * an asynchronous Inhibit request. Its reply either keeps a cookie or, on an error or with no bus,
 * falls back to xdg-screensaver. The wish can be withdrawn while a request is under way, so the
 * reply handler gives back whatever it got if the hold is no longer wanted.
 */
#include "CScreenSaverInhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QWidget>
#include <utility>

namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";
// Bounds both an Inhibit call and the destructor's wait for it.
constexpr int kCallTimeoutMs = 2000;

QDBusMessage fn_cCall(const char* method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

CScreenSaverInhibitor::CScreenSaverInhibitor(QWidget* window, QDBusConnection bus)
    : QObject(window), m_pWindow(window), m_cBus(std::move(bus)) {}

CScreenSaverInhibitor::~CScreenSaverInhibitor() {
    m_bWanted = false;
    // A hold still being granted is waited for (bounded by the call's time-out),
    // so that it can be given back.
    if (m_pPending) {
        m_pPending->waitForFinished();
        fn_vTakeReply();
    }
    fn_vRelease();
}

void CScreenSaverInhibitor::fn_vHold(bool on) {
    if (on == m_bWanted)
        return;
    m_bWanted = on;
    // While a request is still Requested, none is sent again; its reply finds m_bWanted true and
    // keeps the hold.
    if (on && m_eHold == EHold::None)
        fn_vRequestOverDBus();
    else if (!on)
        fn_vRelease();
}

void CScreenSaverInhibitor::fn_vRequestOverDBus() {
    if (!m_cBus.isConnected()) {
        // With no bus, the code goes straight to the xdg-screensaver fallback.
        fn_vOnInhibitReply(false, 0);
        return;
    }
    QDBusMessage call = fn_cCall("Inhibit");
    call << QStringLiteral("Larkspur") << QStringLiteral("playing a video");
    m_eHold = EHold::Requested;
    m_pPending = new QDBusPendingCallWatcher(m_cBus.asyncCall(call, kCallTimeoutMs), this);
    connect(m_pPending, &QDBusPendingCallWatcher::finished, this,
            &CScreenSaverInhibitor::fn_vTakeReply);
}

void CScreenSaverInhibitor::fn_vTakeReply() {
    // Clearing the pointer first makes a second call return at once, whether the destructor or the
    // signal comes second.
    QDBusPendingCallWatcher* finished = std::exchange(m_pPending, nullptr);
    if (!finished)
        return;
    finished->disconnect(this);
    finished->deleteLater(); // it may be emitting the signal that called us
    QDBusPendingReply<uint> reply = *finished;
    fn_vOnInhibitReply(!reply.isError(), reply.isError() ? 0 : reply.value());
}

void CScreenSaverInhibitor::fn_vOnInhibitReply(bool granted, uint cookie) {
    m_eHold = EHold::None;
    if (granted) {
        m_eHold = EHold::DBusCookie;
        m_uCookie = cookie;
    } else if (m_bWanted) {
        m_uWindowId = m_pWindow->window()->winId();
        if (QProcess::startDetached("xdg-screensaver", {"suspend", QString::number(m_uWindowId)}))
            m_eHold = EHold::XdgSuspended;
    }
    // Playback may have stopped while the answer was on its way.
    if (!m_bWanted)
        fn_vRelease();
}

void CScreenSaverInhibitor::fn_vRelease() {
    switch (m_eHold) {
    case EHold::None:
    case EHold::Requested: // released when the answer comes
        return;
    case EHold::DBusCookie: {
        QDBusMessage call = fn_cCall("UnInhibit");
        call << m_uCookie;
        // NoBlock sends UnInhibit without waiting for an answer.
        m_cBus.call(call, QDBus::NoBlock);
        break;
    }
    case EHold::XdgSuspended:
        QProcess::startDetached("xdg-screensaver", {"resume", QString::number(m_uWindowId)});
        break;
    }
    m_eHold = EHold::None;
}
