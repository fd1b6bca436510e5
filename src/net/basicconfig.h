// Fixed limits of the network core.
#pragma once

#include <cstddef>
#include <cstdint>

// Sockets one poll set can hold.
constexpr int MAX_POLL_SOCKETS = 1024;
// Bytes asked of the socket by the first receive call of a read step; a call that
// fills its chunk doubles the next one up to RECV_CHUNK_MAX, so a busy connection
// needs few calls while an idle one keeps a small buffer.
constexpr size_t RECV_CHUNK = 10240;
constexpr size_t RECV_CHUNK_MAX = 163840;
// Bytes one read step takes from a socket before it lets the engine decode and move on.
constexpr size_t RECV_STEP_LIMIT = 1024 * 1024;
// An outgoing connect that has not completed after this long fails.
constexpr int64_t CONNECT_TIMEOUT_MS = 15000;
// A pending incoming connection no engine recognises is dropped after this long,
// or once it has buffered this many bytes.
constexpr int64_t PENDING_IDLE_LIMIT_MS = 30000;
constexpr size_t PENDING_BUFFER_LIMIT = 64 * 1024;
// Bytes of a pending connection's opening shown to the engines that may claim it.
constexpr size_t PENDING_OPENING_LOOK = 128;
// Pacing of the engine loops: the tick period while some pool has periodic work due
// (also how often connects in progress are checked), and the pause before a read
// round that follows one that found ready sockets but could take nothing.
constexpr int64_t ENGINE_ROUND_SLEEP_US = 5000;
// Pause of a write round whose sockets were full while bytes still wait to go out.
constexpr int64_t ENGINE_BLOCKED_WRITE_SLEEP_US = 1000;
// Tick period while no pool has periodic work due.
constexpr int64_t ENGINE_IDLE_TICK_US = 50000;
// Longest sleep of an idle read or write thread; wake-ups normally end it sooner.
constexpr int64_t ENGINE_IDLE_WAIT_US = 1000000;
// Free lists grow by blocks of this many buffers; buffers grow in steps of this many bytes.
constexpr size_t BUFFER_BLOCK_SIZE = 256;
constexpr size_t BUFFER_GROW_STEP = 1024;
// Area a buffer returned to a free list may keep; a larger one is freed.
constexpr size_t BUFFER_KEEP_LIMIT = 256 * 1024;
// Bytes a connection's send buffer may hold before the protocol should stop queueing
// more for that peer (the send high-water mark), and the bound past which a send ends
// the connection; both can be changed per connection.
constexpr size_t SEND_HIGH_WATER_DEFAULT = 4 * 1024 * 1024;
constexpr size_t SEND_HARD_LIMIT_DEFAULT = 64 * 1024 * 1024;
// Free memory an APR allocator keeps.
constexpr size_t MEMORY_POOL_MAX_FREE = 4194304;
constexpr int LISTEN_BACKLOG = 256;
// Address texts: remote (47 characters) and local (31 characters), NUL not counted.
constexpr size_t REMOTE_ADDR_TEXT_MAX = 47;
constexpr size_t LOCAL_ADDR_TEXT_MAX = 31;
// Open text logs of the log writer.
constexpr int MAX_TEXT_LOGS = 512;
