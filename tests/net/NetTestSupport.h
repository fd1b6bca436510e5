// Shared fixtures of the network-core tests: plain POSIX peer sockets (the frame
// protocol is in FrameProtocol.h, loopback sockets and bounded waits in tests/common).
#pragma once

#include "FrameProtocol.h"
#include "LoopbackSockets.h"
#include "TestWait.h"

#include <cstdint>
#include <functional>
#include <string>

// Plain blocking POSIX sockets for the far side of a test.
int fn_nAccept(int listenFd);
void fn_vSendAll(int fd, const std::string& bytes);
// Reads exactly n bytes or fails after the time limit; returns what was read.
std::string fn_sRecvExact(int fd, size_t n, int timeoutMs = 10000);
void fn_vClose(int fd);
