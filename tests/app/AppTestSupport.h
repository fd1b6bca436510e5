// Shared pieces of the application tests: a sandbox of user folders, a message sink
// that records, small file helpers and a bounded event-loop wait.
#pragma once

#include "AppEnvironment.h"
#include "CIntfMessageSink.h"

#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

class CRecordingSink : public CIntfMessageSink {
public:
    void fn_vShowMessage(const std::string& text) override { vMessages.push_back(text); }
    std::vector<std::string> vMessages;
};

// Separate folders for the executable, working folder, home, XDG data, config and
// runtime, all inside one temporary folder removed at the end.
class CAppSandbox {
public:
    CAppSandbox();
    const AppEnvironment& fn_rEnv() const { return m_cEnv; }
    AppEnvironment& fn_rEnv() { return m_cEnv; }
    // A path inside the sandbox, "name" relative to its root.
    std::string fn_sPath(const std::string& name) const;
    std::string fn_sUserConfigFile() const {
        return m_cEnv.sXdgConfigHome + "Larkspur/Larkspur.conf";
    }
    std::string fn_sPortableIni() const { return m_cEnv.sExeFolder + "larkspur.ini"; }

private:
    QTemporaryDir m_cDir;
    AppEnvironment m_cEnv;
};

void fn_vWriteTextFile(const std::string& path, const std::string& text);
std::string fn_sReadTextFile(const std::string& path);
bool fn_bExists(const std::string& path);

// Runs the event loop until `done` or until `limitMs` passed; the result of `done`.
bool fn_bSpinEventsUntil(const std::function<bool()>& done, int limitMs);
