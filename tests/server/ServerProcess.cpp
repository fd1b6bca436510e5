/*
 * Runs the server binary as a child process for tests. startCommand forks: the child writes
 * standard error to the log file, throws away standard output and execs the command. The parent
 * polls the log for 15 seconds at most, until both the program server and portal listening lines
 * give ports or the child has exited. start is startCommand with the server first and serve last.
 * log and count reread the file on each call. stop sends SIGTERM, waits 15 seconds and then kills;
 * the destructor calls it. runServer is a separate one-shot path that collects standard output
 * through a pipe and returns it with the exit status.
 */
#include "ServerProcess.h"
#include "TestFiles.h"

#include "NetTestSupport.h"
#include "ProgTestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace st {

namespace {
// The pointers point into command's strings, so command must outlive the list; the final null is
// required by execv.
std::vector<char*> argv(const std::vector<std::string>& command) {
    std::vector<char*> out;
    for (const std::string& arg : command)
        out.push_back(const_cast<char*>(arg.c_str()));
    out.push_back(nullptr);
    return out;
}

std::vector<std::string> serverCommand(const std::vector<std::string>& args) {
    // LARKSPUR_SERVER is both argv[0] and, in startCommand, the program execv runs.
    std::vector<std::string> command = {LARKSPUR_SERVER};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// The port of the status line "<what> listening on ADDR:PORT", or 0.
uint16_t listeningPort(const std::string& log, const std::string& what) {
    const std::string marker = what + " listening on ";
    const size_t at = log.find(marker);
    if (at == std::string::npos)
        return 0;
    const size_t colon = log.find(':', at + marker.size());
    const size_t end = log.find('\n', colon);
    if (colon == std::string::npos || end == std::string::npos)
        return 0;
    return static_cast<uint16_t>(std::stoul(log.substr(colon + 1, end - colon - 1)));
}

// Waits for the child to end, at most `limitMs`; its exit status or -1.
int waitExit(pid_t pid, int limitMs) {
    // Polls every 10 ms without blocking; a child ended by a signal reports -1.
    for (int waited = 0; waited <= limitMs; waited += 10) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // After the limit the child is killed and reaped with a blocking wait, so no zombie is left.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}
} // namespace

ServerProcess::~ServerProcess() {
    stop();
}

bool ServerProcess::start(const std::vector<std::string>& args, const std::string& logPath,
                          std::string& error) {
    std::vector<std::string> command = serverCommand(args);
    command.push_back("serve");
    return startCommand(command, logPath, error);
}

bool ServerProcess::startCommand(const std::vector<std::string>& command,
                                 const std::string& logPath, std::string& error) {
    // Set before the fork so log() reads the right file while waiting.
    m_sLog = logPath;
    std::vector<char*> list = argv(command);
    m_pid = fork();
    if (m_pid == 0) {
        // A test that dies takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, STDERR_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execv(list[0], list.data());
        // _exit runs only if execv failed, and skips the cleanup of state copied from the parent.
        _exit(127);
    }
    if (m_pid < 0) {
        error = "fork failed";
        return false;
    }
    bool exited = false;
    const bool up = fn_bWaitFor(
        [&] {
            const std::string text = log();
            m_usProgPort = listeningPort(text, "program server");
            m_usHttpPort = listeningPort(text, "portal");
            exited = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            return (m_usProgPort && m_usHttpPort) || exited;
        },
        15000);
    // After the child has been reaped its pid may be reused, so it is cleared to keep stop from
    // signalling another process.
    if (exited)
        m_pid = -1;
    if (!up || !m_usProgPort || !m_usHttpPort) {
        error = command[0] + " did not start: " + log();
        return false;
    }
    return true;
}

std::string ServerProcess::log() const {
    return fn_sReadFile(m_sLog);
}

size_t ServerProcess::count(const std::string& part) const {
    const std::string text = log();
    size_t found = 0;
    // Searching again from at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

int ServerProcess::stop() {
    // A server never started or already stopped is not signalled again.
    if (m_pid <= 0)
        return -1;
    kill(m_pid, SIGTERM);
    const int status = waitExit(m_pid, 15000);
    m_pid = -1;
    return status;
}

std::string runServer(const std::vector<std::string>& args, int& status) {
    const std::vector<std::string> command = serverCommand(args);
    std::vector<char*> list = argv(command);
    int out[2];
    if (pipe(out) != 0) {
        status = -1;
        return "";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // Standard output goes into the pipe; both original ends are closed so only the dup2 copy
        // keeps it open.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execv(LARKSPUR_SERVER, list.data());
        _exit(127);
    }
    // The parent must close its write end, or read would never see the end of the data.
    close(out[1]);
    std::string output;
    char chunk[4096];
    ssize_t n;
    // Reading to the end before waiting stops a child with much output from blocking on a full
    // pipe.
    while ((n = read(out[0], chunk, sizeof(chunk))) > 0)
        output.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    status = waitExit(pid, 30000);
    return output;
}

} // namespace st
