/*
 * Steps the virtual viewer one second per tick, reporting only a switch between waiting and
 * playing, and advancing the position only while playing.
 */
#include "VodViewer.h"

CVodViewer::Event CVodViewer::fn_eTick(const Status& status) {
    status(m_nPositionMs, m_nNear, m_nFar);
    Event event = Event::NONE;
    if (m_nNear < 100) {
        if (!m_bWaiting)
            event = Event::BUFFERING;
        m_bWaiting = true;
    }
    if (m_bWaiting && m_nFar >= 100) {
        event = Event::PLAYING;
        m_bWaiting = false;
    }
    if (!m_bWaiting)
        m_nPositionMs += 1000;
    return event;
}
