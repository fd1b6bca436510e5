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
                           APR_POLLSET_THREADSAFE) != APR_SUCCESS) {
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

bool CSocketEvent::fn_bAdd(CConnection* connection, apr_int16_t events, bool forWriting) {
    if (m_nCount.load() >= MAX_POLL_SOCKETS) {
        fn_vPrintDiag(DIAG_ENGINE, "最大连接数已经超出%d,请更改basicconfig中的定义\n",
                      MAX_POLL_SOCKETS);
        return false;
    }
    apr_pollfd_t fd = {};
    fd.p = m_pPool->fn_pGetPool();
    fd.desc_type = APR_POLL_SOCKET;
    fd.reqevents = events;
    fd.desc.s = connection->fn_pGetSocket();
    fd.client_data = connection;
    apr_status_t status = apr_pollset_add(m_pPollset, &fd);
    if (status != APR_SUCCESS) {
        if (forWriting) {
            fn_vPrintDiag(DIAG_ENGINE,
                          "CSocketEvent::fn_vAddPollConn->apr_poll_socket_add 失败!\n");
        } else {
            fn_vPrintDiag(DIAG_ENGINE,
                          "CSocketEvent::fn_vAddPollConn->apr_poll_socket_add 失败 : %s !\n",
                          fn_sAprErrorText(status).c_str());
        }
        return false;
    }
    ++m_nCount;
    return true;
}

bool CSocketEvent::fn_bAddPollConn(CConnection* connection) {
    return fn_bAdd(connection, APR_POLLIN | APR_POLLERR | APR_POLLHUP, false);
}

bool CSocketEvent::fn_bAddPollConnWrite(CConnection* connection) {
    return fn_bAdd(connection, APR_POLLOUT, true);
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

bool CSocketEvent::fn_bWaitForEvent(int64_t timeoutMicros) {
    if (m_nCount.load() <= 0)
        return false;
    apr_int32_t signalled = 0;
    const apr_pollfd_t* descriptors = nullptr;
    apr_status_t status = apr_pollset_poll(
        m_pPollset, static_cast<apr_interval_time_t>(timeoutMicros), &signalled, &descriptors);
    if (APR_STATUS_IS_TIMEUP(status) || APR_STATUS_IS_EINTR(status))
        return false;
    if (status != APR_SUCCESS) {
        fn_vPrintDiag(DIAG_ENGINE, "CSocketEvent::fn_bWaitForEvent->apr_poll 失败!\n");
        return false;
    }
    return signalled > 0;
}
