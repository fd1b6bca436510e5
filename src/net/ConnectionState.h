// The life of one connection as a single value, the way it ended, and the outcome of
// a connect check. One enumeration instead of separate flags means a connection can
// never be, say, "closed" and "connected" at once.
#pragma once

#include <cstdint>

enum class ConnectionState : uint8_t {
    Unopened,   // no socket yet
    Connecting, // an outgoing connect is in progress
    Connected,  // reads and writes run
    Ended,      // finished (see ConnectionEnd); waits for the pool to destroy it
    MovedOut,   // the socket and buffers were handed to another connection
};

// Why a connection ended, recorded once when it does.
enum class ConnectionEnd : uint8_t {
    None,       // it has not ended
    PeerClosed, // the peer closed in order (a receive returned no bytes)
    Error,      // reset, failed send or receive, failed or timed-out connect
    Local,      // this side closed it (fn_vClose, a handler or a tick refused)
};

// What a connect check found.
enum class ConnectResult : uint8_t {
    Pending,   // still connecting
    Connected, // connected now (fn_bOnConnected accepted it)
    Failed,    // refused, timed out, or fn_bOnConnected declined
};
