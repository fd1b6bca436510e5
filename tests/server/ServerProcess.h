// larkspur-server run as a child process, as deployments and scripts run it: its
// status lines go to a file the test reads, SIGTERM stops it.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace st {

class ServerProcess {
public:
    ServerProcess() = default;
    // Stops it if it still runs.
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts `larkspur-server ARGS serve` and waits until both listeners are up.
    bool start(const std::vector<std::string>& args, const std::string& logPath,
               std::string& error);
    // The same for any command that runs the server (the deployment script).
    bool startCommand(const std::vector<std::string>& command, const std::string& logPath,
                      std::string& error);
    uint16_t progPort() const { return m_usProgPort; }
    uint16_t httpPort() const { return m_usHttpPort; }
    pid_t pid() const { return m_pid; }
    // The status lines so far, and how many of them contain `part`.
    std::string log() const;
    size_t count(const std::string& part) const;
    // SIGTERM, then the exit status (-1 when it had to be killed).
    int stop();

private:
    pid_t m_pid = -1;
    std::string m_sLog;
    uint16_t m_usProgPort = 0;
    uint16_t m_usHttpPort = 0;
};

// Runs `larkspur-server ARGS` to its end: its standard output, and the exit status.
std::string runServer(const std::vector<std::string>& args, int& status);

} // namespace st
