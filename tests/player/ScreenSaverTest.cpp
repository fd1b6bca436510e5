// The frame holds the screen saver off over D-Bus while it plays: a private bus
// started by the test, with a stand-in for the desktop's screen-saver service.
#include "COpalPlayer.h"
#include "PlayerTestSupport.h"
#include "TestCommand.h"

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Exported on the private bus under the screen-saver interface. Each slot call is appended to
// sCalls, and Inhibit always returns cookie 77, so the matching UnInhibit can be recognized.
class CFakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public slots:
    uint Inhibit(const QString& application, const QString&) {
        sCalls << "Inhibit " + application;
        return 77;
    }
    void UnInhibit(uint cookie) { sCalls << "UnInhibit " + QString::number(cookie); }

public:
    QStringList sCalls;
};

// A session bus of the test's own, stopped with the object.
class CPrivateBus {
public:
    // The daemon prints its bus address as its first output line. If it does not start or print
    // within 5 s each, the address stays empty and the test stops.
    CPrivateBus() {
        m_cDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (m_cDaemon.waitForStarted(5000) && m_cDaemon.waitForReadyRead(5000))
            m_sAddress = QString::fromUtf8(m_cDaemon.readLine()).trimmed();
    }
    // Asks the daemon to terminate and kills it if it has not exited within 5 s.
    ~CPrivateBus() {
        m_cDaemon.terminate();
        if (!m_cDaemon.waitForFinished(5000))
            m_cDaemon.kill();
        m_cDaemon.waitForFinished(5000);
    }
    [[nodiscard]] const QString& fn_sAddress() const { return m_sAddress; }

private:
    QProcess m_cDaemon;
    QString m_sAddress;
};

} // namespace

TEST(ScreenSaver, HeldOffWhilePlayingAndReleasedOnPause) {
    ASSERT_TRUE(fn_bProgramInstalled("dbus-daemon"))
        << "dbus-daemon is not installed; run bash scripts/deps";
    CPrivateBus bus;
    ASSERT_FALSE(bus.fn_sAddress().isEmpty()) << "the private bus did not start";
    // Two named connections to the same bus, so the player reaches the fake service as a separate
    // client.
    QDBusConnection service = QDBusConnection::connectToBus(bus.fn_sAddress(), "service");
    QDBusConnection client = QDBusConnection::connectToBus(bus.fn_sAddress(), "client");
    ASSERT_TRUE(service.isConnected() && client.isConnected());
    CFakeScreenSaver saver;
    ASSERT_TRUE(service.registerService("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(service.registerObject("/org/freedesktop/ScreenSaver", &saver,
                                       QDBusConnection::ExportAllSlots));

    CRecordingBridge bridge;
    {
        std::unique_ptr<COpalPlayer> player = COpalPlayer::fn_pCreate(
            &bridge, {EPlayerVideoOutput::Discard, EPlayerAudioOutput::Discard}, nullptr, client);
        ASSERT_TRUE(player);
        bridge.AttachPlayer(player.get());
        player->show();
        bridge.PlayFile(fn_cPlayerClips().sVideoRm);
        // Playing must cause one Inhibit, and pausing the matching UnInhibit, with exactly two
        // calls so far. Playing again adds a third.
        EXPECT_TRUE(fn_bWaitUntil([&] { return saver.sCalls.contains("Inhibit Larkspur"); }, 20000))
            << saver.sCalls.join(", ").toStdString();
        player->PauseCurrent();
        EXPECT_TRUE(fn_bWaitUntil([&] { return saver.sCalls.contains("UnInhibit 77"); }, 5000))
            << saver.sCalls.join(", ").toStdString();
        EXPECT_EQ(saver.sCalls.size(), 2);
        player->PlayCurrent();
        EXPECT_TRUE(fn_bWaitUntil([&] { return saver.sCalls.size() == 3; }, 5000));
    }
    // A frame that goes while playing gives its hold back.
    EXPECT_TRUE(fn_bWaitUntil([&] { return saver.sCalls.size() == 4; }, 5000))
        << saver.sCalls.join(", ").toStdString();
    EXPECT_EQ(saver.sCalls.value(3), "UnInhibit 77");
    // The named connections are dropped before CPrivateBus stops the daemon at the end of the
    // test.
    QDBusConnection::disconnectFromBus("client");
    QDBusConnection::disconnectFromBus("service");
}

#include "ScreenSaverTest.moc"
