/*
 * Implements the shared player test helpers. A bridge subclass logs each call as a text entry and
 * then passes it on to the local playback bridge. Media clips are generated on first use with
 * ffmpeg and kept for the whole program; a failed step adds a test failure but still returns the
 * paths. There is also an event-processing wait, a loopback port with no listener, and a
 * one-connection request-head catcher whose server thread is joined by its destructor before the
 * listening socket is closed.
 */
#include "PlayerTestSupport.h"

#include "COpalPlayer.h"
#include "RmFixture.h"
#include "TestCommand.h"
#include "TestFiles.h"

#include "LoopbackSockets.h"

#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

void CRecordingBridge::AttachPlayer(CIntfPlayerFrame* frame) {
    vCalls.push_back("attach");
    CLocalPlaybackBridge::AttachPlayer(frame);
}

void CRecordingBridge::DetachPlayer() {
    vCalls.push_back("detach");
    CLocalPlaybackBridge::DetachPlayer();
}

void CRecordingBridge::PlayPlayback() {
    vCalls.push_back("play");
    CLocalPlaybackBridge::PlayPlayback();
}

void CRecordingBridge::PausePlayback() {
    vCalls.push_back("pause");
    CLocalPlaybackBridge::PausePlayback();
}

void CRecordingBridge::StopPlayback() {
    vCalls.push_back("stop");
    CLocalPlaybackBridge::StopPlayback();
}

void CRecordingBridge::SeekPlayback(int64_t ms) {
    vCalls.push_back("seek " + std::to_string(ms));
    CLocalPlaybackBridge::SeekPlayback(ms);
}

// The status line is read before the base call, so it records the frame's state when the next file
// was asked for, not after the switch.
void CRecordingBridge::PlayNextLocalFile(const std::string& path) {
    vCalls.push_back("next " + path);
    if (m_pWatched)
        sStatusAtNext = m_pWatched->fn_sStatusLine();
    CLocalPlaybackBridge::PlayNextLocalFile(path);
}

void CRecordingBridge::PlayFile(const std::string& path) {
    vCalls.push_back("file " + path);
    CLocalPlaybackBridge::PlayFile(path);
}

// The match is exact, so "seek 5" does not match a logged "seek 500".
bool CRecordingBridge::fn_bCalled(const std::string& call) const {
    for (const std::string& made : vCalls) {
        if (made == call)
            return true;
    }
    return false;
}

namespace {

std::string fn_sMakeMp3(const std::string& path) {
    TestCommandResult made = fn_cRunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f",
                                             "lavfi", "-i", "sine=frequency=440:duration=2", path},
                                            120);
    if (made.nStatus != 0)
        ADD_FAILURE() << "ffmpeg could not make " << path << ":\n" << made.sOutput;
    return path;
}

// Copies the file with its first 64 bytes XOR-ed by a fixed mask, leaving every later byte intact.
// A file shorter than 64 bytes is changed throughout.
std::string fn_sGarbleHeader(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes = fn_vReadFileBytes(from);
    for (size_t i = 0; i < bytes.size() && i < 64; ++i)
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ 0x5a);
    std::ofstream(to, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return to;
}

} // namespace

const PlayerClips& fn_cPlayerClips() {
    // Made on first use and kept for the program's life.
    static const CTestTempDir folder;
    // Static locals are initialized once, on first call. The folder is declared first, so it is
    // built before the clips that point into it and destroyed after them.
    static const PlayerClips clips = [] {
        PlayerClips made;
        made.sVideoRm = folder.fn_sFile("clip.rm");
        if (!fn_bMakeRmFixture(made.sVideoRm, 2) || fn_vReadFileBytes(made.sVideoRm).empty())
            ADD_FAILURE() << "no RealMedia clip at " << made.sVideoRm;
        made.sAudioMp3 = fn_sMakeMp3(folder.fn_sFile("tone.MP3"));
        // This needs the RealMedia clip written just above, since the corrupt copy is made from
        // its bytes.
        made.sCorruptRm = fn_sGarbleHeader(made.sVideoRm, folder.fn_sFile("corrupt.rm"));
        return made;
    }();
    return clips;
}

bool fn_bWaitUntil(const std::function<bool()>& done, int ms) {
    return QTest::qWaitFor(done, ms);
}

// The socket is closed at once, leaving the port with no listener. A result of 0 means no port
// could be bound.
int fn_nRefusingPort() {
    uint16_t port = 0;
    int listening = fn_nListenLoopback(port);
    if (listening < 0)
        return 0;
    ::close(listening);
    return port;
}

CRequestHeadCatcher::CRequestHeadCatcher() {
    uint16_t port = 0;
    // On failure no thread is started and the port stays 0, so the destructor has nothing to join.
    m_nListening = fn_nListenLoopback(port, 1);
    if (m_nListening < 0)
        return;
    m_nPort = port;
    m_cServer = std::thread([this] { fn_vServe(); });
}

// The join comes before the close because the thread may still be polling the listening socket.
// With no client, this can block for the full 20 s wait.
CRequestHeadCatcher::~CRequestHeadCatcher() {
    if (m_cServer.joinable())
        m_cServer.join();
    if (m_nListening >= 0)
        ::close(m_nListening);
}

std::string CRequestHeadCatcher::fn_sHead() const {
    // m_sHead is read only after the atomic flag is set, because the server thread finishes
    // writing it before setting the flag.
    return m_bServed.load() ? m_sHead : std::string();
}

void CRequestHeadCatcher::fn_vServe() {
    constexpr int kWaitMs = 20000;
    constexpr size_t kLongestHead = 16 * 1024;
    pollfd waiting{m_nListening, POLLIN, 0};
    // Waits up to 20 s for a client, then reads until one of these: the blank line ending the
    // head, 16 KiB, a 20 s read stall, or the peer closing. m_bServed is set in every case, even
    // when nobody connected.
    if (::poll(&waiting, 1, kWaitMs) == 1) {
        int connection = ::accept(m_nListening, nullptr, nullptr);
        char chunk[1024];
        while (connection >= 0 && m_sHead.size() < kLongestHead &&
               m_sHead.find("\r\n\r\n") == std::string::npos) {
            pollfd readable{connection, POLLIN, 0};
            if (::poll(&readable, 1, kWaitMs) != 1)
                break;
            ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            m_sHead.append(chunk, static_cast<size_t>(got));
        }
        if (connection >= 0)
            ::close(connection);
    }
    m_bServed = true;
}
