/*
 * Closing for the descriptor holder; resetting to the descriptor already held leaves it open.
 */
#include "CFdHolder.h"

#include <unistd.h>

void CFdHolder::fn_vReset(int fd) {
    if (m_nFd >= 0 && m_nFd != fd)
        ::close(m_nFd);
    m_nFd = fd;
}

bool CFdHolder::fn_bClose() {
    const int fd = fn_nRelease();
    return fd < 0 || ::close(fd) == 0;
}
