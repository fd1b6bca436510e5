// One running copy per user: the hand-over of a second launch's command line, in
// one process against hostile senders and across real processes.
#include "AppTestSupport.h"
#include "CSingleInstance.h"
#include "CommandLineHandOver.h"
#include "CommandLineTarget.h"
#include "InstanceFolder.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

// A plain client of a local socket, for senders that break the rules.
class CRawClient {
public:
    // Copies at most sizeof(sun_path) - 1 bytes; the zeroed address keeps the copy terminated. A
    // failed connect only clears bConnected, and the object stays usable so tests can assert on
    // it.
    explicit CRawClient(const std::string& path) : m_nFd(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        bConnected = connect(m_nFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    // Closes the descriptor whether or not connect succeeded.
    ~CRawClient() { close(m_nFd); }
    // Copying is deleted so each descriptor is closed exactly once.
    CRawClient(const CRawClient&) = delete;
    CRawClient& operator=(const CRawClient&) = delete;

    // One send call: a short write counts as failure. MSG_NOSIGNAL turns a peer that has already
    // closed into an error return instead of a SIGPIPE that would end the test process.
    bool fn_bSend(const std::string& bytes) {
        return send(m_nFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // Reads what arrived; true once the other side closed.
    bool fn_bPollClosed() {
        // A zero timeout keeps this from ever blocking. The loop drains everything already
        // readable, and a hang-up shows as readable with recv returning 0.
        pollfd entry{m_nFd, POLLIN, 0};
        while (poll(&entry, 1, 0) > 0) {
            char buffer[256];
            const ssize_t n = recv(m_nFd, buffer, sizeof(buffer), 0);
            // An orderly close (0) and an error (-1) both count as closed.
            if (n <= 0)
                return true;
            sReceived.append(buffer, static_cast<size_t>(n));
        }
        return false;
    }

    bool bConnected = false;
    std::string sReceived;

private:
    int m_nFd;
};

// SetUp must win the claim as First, and every delivered text is appended to `received`.
class Receiver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(instance.fn_eClaim(), InstanceClaim::First);
        instance.fn_vSetReceiver([this](const std::string& text) { received.push_back(text); });
    }
    CAppSandbox sandbox;
    // Members are initialised in declaration order, so the sandbox exists before its runtime
    // folder is passed here. The stalled-sender test relies on this instance closing a silent
    // connection within its 5-second spin.
    CSingleInstance instance{sandbox.fn_rEnv().sXdgRuntimeDir, 300ms};
    std::vector<std::string> received;
};
} // namespace

// Each 频 is three bytes in UTF-8, so 600 of them make 1800 bytes. The expected text is the first
// SAVED_COMMAND_LINE_MAX_CHARS characters, cut on a character boundary. The receiver answers "A"
// and then closes.
TEST_F(Receiver, ACompleteMessageIsAcceptedAndCut) {
    std::string chinese;
    for (int i = 0; i < 600; ++i)
        chinese += "频";
    CRawClient client(instance.fn_sSocketPath());
    ASSERT_TRUE(client.bConnected);
    // The NUL byte marks the end of a message.
    ASSERT_TRUE(client.fn_bSend(chinese + '\0'));
    // The instance serves its socket from this thread's event loop, so the wait has to spin events
    // rather than block.
    ASSERT_TRUE(fn_bSpinEventsUntil([&] { return client.fn_bPollClosed(); }, 5000));
    EXPECT_EQ(client.sReceived, "A");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], chinese.substr(0, 3 * SAVED_COMMAND_LINE_MAX_CHARS));
}

// One sender goes past HANDOVER_MAX_BYTES, and the other sends a text without its closing NUL and
// then stays silent. Both must be closed without the "A" answer, and nothing may be delivered.
TEST_F(Receiver, OversizedAndUnfinishedMessagesAreDropped) {
    CRawClient oversized(instance.fn_sSocketPath());
    CRawClient stalled(instance.fn_sSocketPath());
    ASSERT_TRUE(oversized.bConnected && stalled.bConnected);
    ASSERT_TRUE(stalled.fn_bSend("/w/film.rm"));
    // The large send runs on its own thread because it may block until the receiver reads or
    // closes, and the receiver only runs while this thread spins events. Its result is ignored
    // because the receiver closes partway through.
    std::thread flood([&] { oversized.fn_bSend(std::string(HANDOVER_MAX_BYTES + 10, 'x')); });
    bool oversizedClosed = false;
    bool stalledClosed = false;
    EXPECT_TRUE(fn_bSpinEventsUntil(
        [&] {
            // Each flag latches the first close seen, so a side that has closed is not read again
            // while the wait goes on for the other.
            oversizedClosed = oversizedClosed || oversized.fn_bPollClosed();
            stalledClosed = stalledClosed || stalled.fn_bPollClosed();
            return oversizedClosed && stalledClosed;
        },
        5000));
    // Joined only after both closes, when the flood's send has already returned.
    flood.join();
    EXPECT_EQ(oversized.sReceived, "");
    EXPECT_EQ(stalled.sReceived, "");
    EXPECT_TRUE(received.empty());

    // The receiver still serves a well-behaved sender afterwards.
    CRawClient good(instance.fn_sSocketPath());
    ASSERT_TRUE(good.fn_bSend(std::string("next") + '\0'));
    ASSERT_TRUE(fn_bSpinEventsUntil([&] { return good.fn_bPollClosed(); }, 5000));
    EXPECT_EQ(received, std::vector<std::string>{"next"});
}

// Two complete texts arrive before any receiver is set. Only the later one is kept, and it is
// delivered during fn_vSetReceiver itself, since no events are spun before the check.
TEST(ReceiverPending, TheLastTextBeforeTheReceiverIsSetIsDelivered) {
    CAppSandbox sandbox;
    CSingleInstance instance(sandbox.fn_rEnv().sXdgRuntimeDir);
    ASSERT_EQ(instance.fn_eClaim(), InstanceClaim::First);
    for (const char* text : {"first", "second"}) {
        CRawClient client(instance.fn_sSocketPath());
        ASSERT_TRUE(client.fn_bSend(std::string(text) + '\0'));
        ASSERT_TRUE(fn_bSpinEventsUntil([&] { return client.fn_bPollClosed(); }, 5000));
    }
    std::vector<std::string> received;
    instance.fn_vSetReceiver([&](const std::string& text) { received.push_back(text); });
    EXPECT_EQ(received, std::vector<std::string>{"second"});
}

TEST(HandOver, ThroughTheSocketToAReceiverInAnotherThread) {
    CAppSandbox sandbox;
    CSingleInstance first(sandbox.fn_rEnv().sXdgRuntimeDir);
    ASSERT_EQ(first.fn_eClaim(), InstanceClaim::First);
    std::vector<std::string> received;
    first.fn_vSetReceiver([&](const std::string& text) { received.push_back(text); });
    // A second claim in the same folder finds the lock held.
    CSingleInstance second(sandbox.fn_rEnv().sXdgRuntimeDir);
    EXPECT_EQ(second.fn_eClaim(), InstanceClaim::OtherRunning);

    std::atomic<bool> done{false};
    HandOverResult result = HandOverResult::NoListener;
    // The hand-over blocks, so it runs on another thread while this thread spins events for
    // `first`. `done` is atomic because the spin loop reads it while the sender writes it.
    // `result` is read only after join.
    std::thread sender([&] {
        // The quotes are part of the text and arrive unchanged.
        result = fn_eHandOverCommandLine(first.fn_sSocketPath(), "\"/w/my film.rm\"", 5000ms);
        done = true;
    });
    // The spin limit of 10 s exceeds the 5 s hand-over limit, so a hand-over that times out still
    // ends the spin.
    const bool finished = fn_bSpinEventsUntil([&] { return done.load(); }, 10000);
    sender.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(result, HandOverResult::HandedOver);
    EXPECT_EQ(received, std::vector<std::string>{"\"/w/my film.rm\""});
}

// First there is no socket file at all, which gives NoListener. Then a socket is bound and
// listening but never accepts. Connects still succeed through the backlog of 4, so the result is
// NotAccepted, and it must come within 3 s although the limit is 300 ms.
TEST(HandOver, NoListenerOrNoAnswerFailsWithinTheLimit) {
    CAppSandbox sandbox;
    const std::string path = sandbox.fn_rEnv().sXdgRuntimeDir + "LarkspurA";
    EXPECT_EQ(fn_eHandOverCommandLine(path, "x", 200ms), HandOverResult::NoListener);

    // A listener that never accepts or answers.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(fn_eHandOverCommandLine(path, "x", 300ms), HandOverResult::NotAccepted);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    close(listener);
}

// With sXdgRuntimeDir set, that folder is used as it is. Without it, the folder is temp +
// "larkspur-<uid>", created owner-only and returned with a trailing '/'.
TEST(InstanceFolder, RuntimeFolderElseAPrivateFolderOfTheUser) {
    CAppSandbox sandbox;
    AppEnvironment env = sandbox.fn_rEnv();
    EXPECT_EQ(fn_sInstanceFolder(env), env.sXdgRuntimeDir);

    env.sXdgRuntimeDir.clear();
    const std::string own = env.sTempFolder + "larkspur-" + std::to_string(getuid());
    EXPECT_EQ(fn_sInstanceFolder(env), own + "/");
    EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);

    // A folder others may enter, or a link put in its place, is not used.
    std::filesystem::permissions(own, std::filesystem::perms::all);
    EXPECT_EQ(fn_sInstanceFolder(env), std::nullopt);
    std::filesystem::remove(own);
    // A directory symlink in its place is refused even though it points at a real folder in the
    // sandbox.
    std::filesystem::create_directory_symlink(sandbox.fn_sPath("runtime"), own);
    EXPECT_EQ(fn_sInstanceFolder(env), std::nullopt);
}

namespace {
// One launch of the probe program in the sandbox's environment.
class CProbe {
public:
    // Points the probe's HOME and XDG variables at the sandbox. LARKSPUR_HOME is removed because
    // it would override the data folder. The working folder is where relative arguments resolve;
    // the first TwoProcesses test expects "my film.rmvb" to arrive as its absolute path. stderr
    // goes to the test's own output; stdout is read line by line.
    CProbe(const CAppSandbox& sandbox, const QStringList& args) {
        const AppEnvironment& env = sandbox.fn_rEnv();
        QProcessEnvironment vars = QProcessEnvironment::systemEnvironment();
        vars.remove("LARKSPUR_HOME");
        vars.insert("HOME", QString::fromStdString(env.sHome));
        vars.insert("XDG_CONFIG_HOME", QString::fromStdString(env.sXdgConfigHome));
        vars.insert("XDG_DATA_HOME", QString::fromStdString(env.sXdgDataHome));
        vars.insert("XDG_RUNTIME_DIR", QString::fromStdString(env.sXdgRuntimeDir));
        m_cProcess.setProcessEnvironment(vars);
        m_cProcess.setWorkingDirectory(QString::fromStdString(env.sWorkingFolder));
        m_cProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_cProcess.start(INSTANCE_PROBE, args);
    }
    // Kills a probe that is still running, so a failed assertion does not leave processes behind.
    ~CProbe() {
        if (m_cProcess.state() != QProcess::NotRunning) {
            m_cProcess.kill();
            m_cProcess.waitForFinished(5000);
        }
    }
    CProbe(const CProbe&) = delete;
    CProbe& operator=(const CProbe&) = delete;

    // The text of the next line starting with "<kind>: ", or "(none)" after `limitMs`.
    std::string fn_sNext(const std::string& kind, int limitMs = 10000) {
        const QDeadlineTimer deadline(limitMs);
        const std::string prefix = kind + ": ";
        for (;;) {
            while (m_cProcess.canReadLine()) {
                std::string line = m_cProcess.readLine().toStdString();
                if (!line.empty() && line.back() == '\n')
                    line.pop_back();
                vLines.push_back(line);
                // rfind with position 0 matches only at the start, making this a starts-with test.
                if (line.rfind(prefix, 0) == 0)
                    return line.substr(prefix.size());
            }
            if (deadline.hasExpired() || m_cProcess.state() == QProcess::NotRunning)
                return "(none)";
            m_cProcess.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        }
    }
    // Ends the run as a user would (closing its input) and gives the exit status.
    int fn_nQuit() {
        m_cProcess.closeWriteChannel();
        return fn_nWait();
    }
    // Returns -1 if the probe is still running after 10 s, -2 if it did not exit normally, and
    // otherwise its exit code. Any unread output is stored as one final entry of vLines.
    int fn_nWait() {
        if (!m_cProcess.waitForFinished(10000))
            return -1;
        vLines.push_back(m_cProcess.readAll().toStdString());
        return m_cProcess.exitStatus() == QProcess::NormalExit ? m_cProcess.exitCode() : -2;
    }
    // SIGKILL gives the probe no chance to clean up, which is how the stale socket file of the
    // next test is made.
    void fn_vCrash() {
        ::kill(static_cast<pid_t>(m_cProcess.processId()), SIGKILL);
        m_cProcess.waitForFinished(10000);
    }

    std::vector<std::string> vLines;

private:
    QProcess m_cProcess;
};

std::string socketPathOf(const CAppSandbox& sandbox) {
    // Same socket name as the no-listener test above.
    return sandbox.fn_rEnv().sXdgRuntimeDir + "LarkspurA";
}
} // namespace

// The second launch resolves its relative argument against the working folder and sends it quoted.
// The running copy parses that back to the media file. A launch without arguments reports
// AlreadyRunning and sends nothing, so the first copy's next received text comes from the third
// launch, a link passed through unquoted. The user config file appears only after the first copy
// quits.
TEST(TwoProcesses, ASecondLaunchHandsItsCommandLineToTheRunningCopy) {
    CAppSandbox sandbox;
    const std::string film = sandbox.fn_rEnv().sWorkingFolder + "my film.rmvb";
    fn_vWriteTextFile(film, "media");

    CProbe first(sandbox, {});
    ASSERT_EQ(first.fn_sNext("start"), "OpenMainWindow");

    CProbe second(sandbox, {"my film.rmvb"});
    EXPECT_EQ(second.fn_sNext("start"), "HandedOver");
    EXPECT_EQ(second.fn_nWait(), 0);
    const std::string handed = first.fn_sNext("received");
    EXPECT_EQ(handed, "\"" + film + "\"");
    // The running copy opens it as a media file.
    const CommandLineTarget target = fn_cParseSavedCommandLine(handed);
    EXPECT_EQ(target.eKind, CommandLineTargetKind::MediaFile);
    EXPECT_EQ(target.sPath, film);

    // Without arguments nothing is sent: the next text the first copy receives is
    // the one of the launch after it.
    CProbe empty(sandbox, {});
    EXPECT_EQ(empty.fn_sNext("start"), "AlreadyRunning");
    EXPECT_EQ(empty.fn_nWait(), 0);
    const std::string link = "lklive://" + std::string(40, 'a') + "/?name=News";
    CProbe third(sandbox, {QString::fromStdString(link)});
    EXPECT_EQ(third.fn_sNext("start"), "HandedOver");
    EXPECT_EQ(third.fn_nWait(), 0);
    EXPECT_EQ(first.fn_sNext("received"), link);

    // Second launches save nothing; the running copy saves once when it ends.
    const std::string config = sandbox.fn_sUserConfigFile();
    EXPECT_FALSE(fn_bExists(config));
    EXPECT_EQ(first.fn_nQuit(), 0);
    EXPECT_TRUE(fn_bExists(config));
}

TEST(TwoProcesses, ASocketLeftByACrashBlocksNoLaterStart) {
    CAppSandbox sandbox;
    {
        // The inner scope destroys the crashed probe before the later launches.
        CProbe crashed(sandbox, {});
        ASSERT_EQ(crashed.fn_sNext("start"), "OpenMainWindow");
        crashed.fn_vCrash();
    }
    ASSERT_TRUE(fn_bExists(socketPathOf(sandbox))); // the stale socket file

    // Despite the leftover socket file, this launch becomes the running copy and still serves the
    // later one.
    CProbe next(sandbox, {"/w/a.rm"});
    ASSERT_EQ(next.fn_sNext("start"), "OpenMainWindow");
    CProbe later(sandbox, {"/w/b.rm"});
    EXPECT_EQ(later.fn_sNext("start"), "HandedOver");
    EXPECT_EQ(later.fn_nWait(), 0);
    EXPECT_EQ(next.fn_sNext("received"), "/w/b.rm");
    EXPECT_EQ(next.fn_nQuit(), 0);
}

// Four launches race for the claim. Exactly one must open the main window, and every other one
// must hand over.
TEST(TwoProcesses, LaunchesAtTheSameMomentEndWithOneRunningCopy) {
    CAppSandbox sandbox;
    constexpr int LAUNCHES = 4;
    std::vector<std::unique_ptr<CProbe>> probes;
    for (int i = 0; i < LAUNCHES; ++i)
        probes.push_back(
            std::make_unique<CProbe>(sandbox, QStringList{QString("/w/%1.rm").arg(i)}));
    std::vector<int> running;
    std::vector<std::string> handedOver;
    for (int i = 0; i < LAUNCHES; ++i) {
        const std::string start = probes[i]->fn_sNext("start");
        if (start == "OpenMainWindow") {
            running.push_back(i);
        } else {
            EXPECT_EQ(start, "HandedOver");
            EXPECT_EQ(probes[i]->fn_nWait(), 0);
            // Texts are pushed in increasing i and indices are single digits, so this list is
            // already sorted and can be compared with the sorted received texts.
            handedOver.push_back("/w/" + std::to_string(i) + ".rm");
        }
    }
    ASSERT_EQ(running.size(), 1u);
    std::vector<std::string> received;
    for (size_t i = 0; i < handedOver.size(); ++i)
        received.push_back(probes[running[0]]->fn_sNext("received"));
    std::sort(received.begin(), received.end());
    EXPECT_EQ(received, handedOver);
    EXPECT_EQ(probes[running[0]]->fn_nQuit(), 0);
}
