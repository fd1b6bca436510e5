/*
 * Wraps one thread-safe, wakeable APR poll set: each connection registers its socket for input,
 * error and hang-up, with the connection itself as the descriptor's client data. A wait marks each
 * signalled connection readable and returns how many descriptors fired, or 0 on timeout,
 * interruption or error. Another thread can interrupt a wait, with at most one wake-up request
 * outstanding until the next wait clears the flag. The poll set and its descriptors live in a
 * memory pool that the object creates and destroys.
 */
#include "CSocketEvent.h"

#include "AprError.h"
#include "CConnection.h"
#include "CMemoryPool.h"
#include "CPlatformFactory.h"
#include "Diagnostics.h"
#include "basicconfig.h"

#include <apr_strings.h>
#include <cstdlib>

CSocketEvent::CSocketEvent() {
    m_pPool = CPlatformFactory::fn_rGet().fn_pCreateMemoryPool();
    if (apr_pollset_create(&m_pPollset, MAX_POLL_SOCKETS, m_pPool->fn_pGetPool(),
                           APR_POLLSET_THREADSAFE | APR_POLLSET_WAKEABLE) != APR_SUCCESS) {
        // Nothing can run without poll sets: this is a start-up failure.
        fn_vPrintDiag(DIAG_ENGINE, "CSocketEvent 初始化失败!\n");
        std::exit(-1);
    }
}

CSocketEvent::~CSocketEvent() {
    if (m_pPollset)
        apr_pollset_destroy(m_pPollset);
    CPlatformFactory::fn_rGet().fn_vDestroy(m_pPool);
}

bool CSocketEvent::fn_bAddPollConn(CConnection* connection) {
    // Refuses registrations beyond MAX_POLL_SOCKETS, the capacity given to apr_pollset_create; the
    // count rises only after a successful add.
    if (m_nCount.load() >= MAX_POLL_SOCKETS) {
        fn_vPrintDiag(DIAG_ENGINE, "最大连接数已经超出%d,请更改basicconfig中的定义\n",
                      MAX_POLL_SOCKETS);
        return false;
    }
    apr_pollfd_t fd = {};
    fd.p = m_pPool->fn_pGetPool();
    fd.desc_type = APR_POLL_SOCKET;
    fd.reqevents = APR_POLLIN | APR_POLLERR | APR_POLLHUP;
    fd.desc.s = connection->fn_pGetSocket();
    fd.client_data = connection;
    apr_status_t status = apr_pollset_add(m_pPollset, &fd);
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_ENGINE,
                      "CSocketEvent::fn_vAddPollConn->apr_poll_socket_add 失败 : %s !\n",
                      fn_sAprErrorText(status).c_str());
        return false;
    }
    ++m_nCount;
    return true;
}

void CSocketEvent::fn_vRemovePollConn(CConnection* connection) {
    apr_pollfd_t fd = {};
    fd.p = m_pPool->fn_pGetPool();
    fd.desc_type = APR_POLL_SOCKET;
    fd.desc.s = connection->fn_pGetSocket();
    if (apr_pollset_remove(m_pPollset, &fd) != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_ENGINE,
                      "CSocketEvent::fn_vRemovePollConn->apr_poll_socket_remove 失败!\n");
    }
    --m_nCount;
}

void CSocketEvent::fn_vWakeUp() {
    // One wake-up byte in flight is enough: the woken wait drains it.
    if (!m_bWakePending.exchange(true))
        apr_pollset_wakeup(m_pPollset);
}

int CSocketEvent::fn_nWaitForReady(int64_t timeoutMicros) {
    apr_int32_t signalled = 0;
    const apr_pollfd_t* descriptors = nullptr;
    apr_status_t status = apr_pollset_poll(
        m_pPollset, static_cast<apr_interval_time_t>(timeoutMicros), &signalled, &descriptors);
    // Cleared after every return from the poll, so the next fn_vWakeUp sends a fresh wake-up
    // instead of relying on one already consumed.
    m_bWakePending = false;
    if (APR_STATUS_IS_TIMEUP(status) || APR_STATUS_IS_EINTR(status))
        return 0;
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_ENGINE, "CSocketEvent::fn_nWaitForReady->apr_poll 失败!\n");
        return 0;
    }
    for (apr_int32_t i = 0; i < signalled; ++i) {
        // Each registered descriptor carries its connection, so a signalled descriptor leads
        // straight to the connection to mark; a null pointer is skipped.
        if (auto* connection = static_cast<CConnection*>(descriptors[i].client_data))
            connection->fn_vMarkReadable();
    }
    return static_cast<int>(signalled);
}
