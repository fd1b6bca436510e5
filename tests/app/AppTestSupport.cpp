/*
 * Builds a throwaway folder tree that stands in for the user's folders, and adds file helpers and
 * a bounded event-loop wait for the application tests. The constructor makes six subfolders under
 * one temporary folder and points each environment field at one of them with a trailing slash, so
 * file names appended by the code under test stay inside the sandbox.
 */
#include "AppTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

CAppSandbox::CAppSandbox() {
    if (!m_cDir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
    for (const char* folder : {"exe", "work", "home", "data", "config", "runtime"})
        std::filesystem::create_directories(fn_sPath(folder));
    // Limits the runtime folder to owner read, write and search (0700), as the XDG base directory
    // rules expect of a runtime folder.
    std::filesystem::permissions(fn_sPath("runtime"), std::filesystem::perms::owner_all);
    m_cEnv.sExeFolder = fn_sPath("exe/");
    m_cEnv.sWorkingFolder = fn_sPath("work/");
    m_cEnv.sHome = fn_sPath("home/");
    m_cEnv.sXdgDataHome = fn_sPath("data/");
    m_cEnv.sXdgConfigHome = fn_sPath("config/");
    m_cEnv.sXdgRuntimeDir = fn_sPath("runtime/");
    // fn_sPath("") gives the root with a trailing slash, so the temp folder is the sandbox root
    // itself.
    m_cEnv.sTempFolder = fn_sPath("");
}

std::string CAppSandbox::fn_sPath(const std::string& name) const {
    return m_cDir.path().toStdString() + "/" + name;
}

void fn_vWriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Checked after the write, so a file that failed to open and a failed write both throw.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string fn_sReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string rather than an error.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool fn_bExists(const std::string& path) {
    std::error_code error;
    // symlink_status makes a dangling link count as present; any error gives false.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool fn_bSpinEventsUntil(const std::function<bool()>& done, int limitMs) {
    const QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // `done` is tested before the deadline, so a condition that turns true at expiry still
        // wins; the 1 ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
