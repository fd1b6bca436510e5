// SIGTERM and SIGINT as a request to exit: the handler only writes a byte to a
// socket pair; the event loop reads it and calls the given exit, so the client
// leaves the way the tray menu's "退出" does (engines stopped, settings saved).
// One watcher at a time; its destructor puts the default actions back.
#pragma once

#include "CFdHolder.h"

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

enum class EStopSignals {
    Watched,
    Unavailable, // no socket pair or no handler: the signals keep their default action
};

class CStopSignalWatcher : public QObject {
    Q_OBJECT
public:
    // Needs the Qt application object. `onStop` runs on the event loop, once per signal.
    explicit CStopSignalWatcher(std::function<void()> onStop, QObject* parent = nullptr);
    ~CStopSignalWatcher() override;
    CStopSignalWatcher(const CStopSignalWatcher&) = delete;
    CStopSignalWatcher& operator=(const CStopSignalWatcher&) = delete;

    [[nodiscard]] EStopSignals fn_eState() const { return m_eState; }

private:
    void fn_vOnReadable();

    std::function<void()> m_fnOnStop;
    CFdHolder m_cWrite; // the handler's end
    CFdHolder m_cRead;  // the event loop's end
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    EStopSignals m_eState = EStopSignals::Unavailable;
};
