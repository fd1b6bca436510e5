// Keeps the screen saver and the monitor's power saving off while the frame plays:
// the desktop's org.freedesktop.ScreenSaver service over D-Bus when there is one,
// else xdg-screensaver for the frame's window. Failures are silent: playing goes on.
#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCallWatcher;
class QWidget;

class CScreenSaverInhibitor : public QObject {
    Q_OBJECT
public:
    // `window` names the X window for xdg-screensaver; `bus` is normally the
    // session bus.
    CScreenSaverInhibitor(QWidget* window, QDBusConnection bus);
    // Releases a hold that is still on.
    ~CScreenSaverInhibitor() override;

    void fn_vHold(bool on);

private:
    enum class EHold {
        None,
        Requested,    // asked over D-Bus, no cookie yet
        DBusCookie,   // held over D-Bus with m_uCookie
        XdgSuspended, // held by xdg-screensaver for m_uWindowId
    };

    void fn_vRequestOverDBus();
    void fn_vTakeReply();
    void fn_vOnInhibitReply(bool granted, uint cookie);
    void fn_vRelease();

    QWidget* m_pWindow;
    QDBusConnection m_cBus;
    QDBusPendingCallWatcher* m_pPending = nullptr; // the Inhibit call under way
    EHold m_eHold = EHold::None;
    bool m_bWanted = false;
    uint m_uCookie = 0;
    quint64 m_uWindowId = 0;
};
