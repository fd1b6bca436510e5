// Test equipment for the tracker engine: a scripted HTTP server and a real
// opentracker, both on 127.0.0.1, started and stopped by the test.
#pragma once

#include "TestTempDir.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tt {

// Answers each request with a scripted response. The script gets the raw request
// and returns the response; an empty response holds the connection open without
// an answer until release() or stop.
class ScriptedHttpServer {
public:
    using Script = std::function<std::string(const std::string& request)>;

    explicit ScriptedHttpServer(Script script);
    ~ScriptedHttpServer();

    uint16_t port() const { return m_port; }
    std::vector<std::string> requests();
    size_t requestCount();
    size_t heldCount();
    // Closes every held connection without an answer.
    void release();

private:
    void serve();

    Script m_script;
    int m_listener = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<int> m_held;
    std::thread m_thread;
};

// opentracker on a free loopback port, with a whitelist of info-hashes.
class OpenTracker {
public:
    // Starts it; on failure `error` says why (a missing program included).
    bool start(const std::vector<std::string>& hexInfoHashes, std::string& error);
    ~OpenTracker();
    uint16_t port() const { return m_port; }
    std::string announceUrl() const;

private:
    CTestTempDir m_cDir;
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

} // namespace tt
