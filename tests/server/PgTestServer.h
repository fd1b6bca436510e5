// A PostgreSQL server of the test's own: a fresh cluster in a temporary folder,
// listening on a free loopback port, stopped and removed at the end. PostgreSQL
// refuses to run as root, so as root it runs as user postgres (runuser).
#pragma once

#include <cstdint>
#include <string>

namespace st {

class PgTestServer {
public:
    PgTestServer() = default;
    ~PgTestServer();
    PgTestServer(const PgTestServer&) = delete;
    PgTestServer& operator=(const PgTestServer&) = delete;

    // On failure `error` says why (a missing PostgreSQL installation included).
    bool start(std::string& error);
    // Makes an empty database and returns its connection URL; empty on failure.
    std::string createDatabase(const std::string& name);
    std::string url(const std::string& database) const;

private:
    // Runs a PostgreSQL program (as postgres when we are root); its exit status.
    int run(const std::string& command, std::string& output) const;

    std::string m_sBin;
    std::string m_sDir;
    uint16_t m_usPort = 0;
    bool m_bRunning = false;
};

// A new empty database on the one server of the test program (started on first
// use); its URL, or empty with `error` set.
std::string freshPgDatabase(std::string& error);

} // namespace st
