/*
 * Sets SIGPIPE to be ignored for the whole process, so a send to a reset peer fails as a call
 * instead of ending the process.
 */
#include "BrokenPipe.h"

#include <csignal>

void fn_vIgnoreBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
}
