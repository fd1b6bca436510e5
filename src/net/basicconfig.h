// Fixed limits of the network core.
#pragma once

#include <cstddef>
#include <cstdint>

// Sockets one poll set can hold.
constexpr int MAX_POLL_SOCKETS = 1024;
// Bytes asked of the socket by one receive call.
constexpr size_t RECV_CHUNK = 10240;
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
// Pacing of the engine loops.
constexpr int64_t ENGINE_ROUND_SLEEP_US = 5000;
// Pause of a write round whose sockets were full while bytes still wait to go out.
constexpr int64_t ENGINE_BLOCKED_WRITE_SLEEP_US = 1000;
constexpr int64_t ENGINE_POLL_WAIT_US = 50000;
// Free lists grow by blocks of this many buffers; buffers grow in steps of this many bytes.
constexpr size_t BUFFER_BLOCK_SIZE = 256;
constexpr size_t BUFFER_GROW_STEP = 1024;
// Free memory an APR allocator keeps.
constexpr size_t MEMORY_POOL_MAX_FREE = 4194304;
constexpr int LISTEN_BACKLOG = 256;
// Address texts: remote (47 characters) and local (31 characters), NUL not counted.
constexpr size_t REMOTE_ADDR_TEXT_MAX = 47;
constexpr size_t LOCAL_ADDR_TEXT_MAX = 31;
// Open text logs of the log writer.
constexpr int MAX_TEXT_LOGS = 512;
