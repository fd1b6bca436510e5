/*
 * Runs a throwaway PostgreSQL cluster for tests. start finds the installed server programs and
 * makes a temporary folder. It then creates a cluster with trust login for user larkspur and
 * starts it on a free loopback port with durability turned off. run launches each PostgreSQL
 * program through a shell, under runuser when the test runs as root. url and createDatabase then
 * reach the server through libpqxx. The destructor stops a running server with an immediate
 * shutdown and deletes the folder. freshPgDatabase keeps one server for the whole test program,
 * started on its first call, and gives each call a new numbered database.
 */
#include "PgTestServer.h"

#include "TestCommand.h"
#include "TestFiles.h"

#include "LoopbackSockets.h"
#include "TorrentTestSupport.h"

#include <pqxx/pqxx>

#include <filesystem>
#include <glob.h>
#include <unistd.h>

namespace st {

namespace {
// The newest installed PostgreSQL's program folder, or empty.
std::string findPostgresBin() {
    // glob sorts its matches by name and the last one is taken, so with versions 15 and 16
    // installed the 16 folder is used.
    glob_t found{};
    std::string bin;
    if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0 && found.gl_pathc > 0)
        bin = std::filesystem::path(found.gl_pathv[found.gl_pathc - 1]).parent_path().string();
    globfree(&found);
    return bin;
}

uint16_t freePort() {
    uint16_t port = 0;
    // The listener is closed at once, so the port is only likely to be free; start retries because
    // of that gap.
    const int fd = fn_nListenLoopback(port);
    if (fd >= 0)
        close(fd);
    return port;
}
} // namespace

PgTestServer::~PgTestServer() {
    std::string output;
    if (m_bRunning)
        run("pg_ctl -D " + m_sDir + "/data -m immediate -w stop", output);
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    if (!m_sDir.empty())
        std::filesystem::remove_all(m_sDir, ignored);
}

int PgTestServer::run(const std::string& command, std::string& output) const {
    // PostgreSQL will not run as root, so as root every program runs as user postgres.
    const std::string as = geteuid() == 0 ? "runuser -u postgres -- " : "";
    // 2>&1 puts error text in the output that start copies into its error messages.
    const TestCommandResult result = fn_cRunShell(as + m_sBin + "/" + command + " 2>&1", 120);
    output = result.sOutput;
    return result.nStatus;
}

bool PgTestServer::start(std::string& error) {
    m_sBin = findPostgresBin();
    if (m_sBin.empty()) {
        error = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb): install the "
                "package postgresql (scripts/deps)";
        return false;
    }
    // Checked first so a missing postgres user gets a clear message instead of a failing chown or
    // runuser.
    if (geteuid() == 0 && fn_cRunShell("id -u postgres >/dev/null 2>&1", 30).nStatus != 0) {
        error = "user postgres is missing: install the package postgresql (scripts/deps)";
        return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "larkspur-pg-XXXXXX").string();
    // mkdtemp replaces the Xs in place, so pattern then holds the name of the folder it made.
    if (!mkdtemp(pattern.data())) {
        error = "no temporary folder";
        return false;
    }
    m_sDir = pattern;
    // The postgres user must own the folder to create the cluster in it.
    if (geteuid() == 0 && fn_cRunShell("chown postgres:postgres " + m_sDir, 30).nStatus != 0) {
        error = "could not give " + m_sDir + " to user postgres";
        return false;
    }
    std::string output;
    // Trust login needs no password in url; --no-sync skips flushing the new cluster to disk.
    if (run("initdb -D " + m_sDir + "/data -A trust -U larkspur -E UTF8 --no-locale --no-sync",
            output) != 0) {
        error = "initdb failed: " + output;
        return false;
    }
    // Another program may take the port between the probe and the start: try again.
    for (int attempt = 0; attempt < 3 && !m_bRunning; ++attempt) {
        m_usPort = freePort();
        const std::string settings = "-p " + std::to_string(m_usPort) + " -k " + m_sDir +
                                     " -c listen_addresses=127.0.0.1 -c fsync=off"
                                     " -c synchronous_commit=off -c full_page_writes=off";
        m_bRunning = run("pg_ctl -D " + m_sDir + "/data -l " + m_sDir + "/log -w -t 60 -o \"" +
                             settings + "\" start",
                         output) == 0;
    }
    if (!m_bRunning)
        error = "pg_ctl start failed: " + output + fn_sReadFile(m_sDir + "/log");
    return m_bRunning;
}

std::string PgTestServer::url(const std::string& database) const {
    return "postgresql://larkspur@127.0.0.1:" + std::to_string(m_usPort) + "/" + database;
}

std::string PgTestServer::createDatabase(const std::string& name) {
    try {
        // initdb always creates the postgres database, so there is somewhere to connect before the
        // new one exists.
        pqxx::connection connection(url("postgres"));
        // CREATE DATABASE cannot run inside a transaction block, hence a nontransaction;
        // quote_name quotes the name as an identifier.
        pqxx::nontransaction work(connection);
        work.exec("CREATE DATABASE " + work.quote_name(name));
        return url(name);
    } catch (const std::exception&) {
        return "";
    }
}

std::string freshPgDatabase(std::string& error) {
    static std::string s_error;
    // The lambda runs once, on the first call; the server is a function static, so its destructor
    // stops it when the program exits, and s_server stays null if start failed.
    static PgTestServer* s_server = [] {
        static PgTestServer server;
        return server.start(s_error) ? &server : nullptr;
    }();
    // Numbers the databases test_1, test_2 and so on, so tests never share one.
    static int s_databases = 0;
    // The start error is copied on every call, so each test that asks after a failed start is told
    // why.
    error = s_error;
    if (!s_server)
        return "";
    const std::string url = s_server->createDatabase("test_" + std::to_string(++s_databases));
    if (url.empty())
        error = "CREATE DATABASE failed";
    return url;
}

} // namespace st
