// A second start hands its files to the window that is open already, over a private session
// bus of the test's own (dbus-daemon), with each start as its own bus connection.
#include "main/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <chrono>
#include <future>

namespace {

class InstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (tools/setup.sh installs dbus-daemon)";
        Daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(Daemon.waitForStarted(5000));
        ASSERT_TRUE(Daemon.waitForReadyRead(5000));
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
        ASSERT_FALSE(Address.isEmpty());
    }
    void TearDown() override
    {
        for (const QString &Name : Names)
            QDBusConnection::disconnectFromBus(Name);
        Daemon.kill();
        Daemon.waitForFinished(3000);
    }
    // A later start hands Paths over. It runs on a thread of its own, as another program would:
    // the first window answers from this thread's event loop, which keeps running meanwhile.
    static bool Hand(const QDBusConnection &Bus, const QStringList &Paths)
    {
        auto Answer = std::async(std::launch::async, [Bus, Paths] { return HandToRunningInstance(Bus, Paths); });
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return Answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
        return Answer.get();
    }
    // A start of the program: its own connection to the bus.
    QDBusConnection Start(const QString &Name)
    {
        Names << Name;
        return QDBusConnection::connectToBus(Address, Name);
    }

    QProcess Daemon;
    QString Address;
    QStringList Names;
};

TEST_F(InstanceTest, ASecondStartHandsItsFilesToTheFirst)
{
    const QDBusConnection First = Start(QStringLiteral("first"));
    const QDBusConnection Second = Start(QStringLiteral("second"));
    ASSERT_TRUE(First.isConnected());
    // Alone on the bus: nobody to hand to, so the start opens its window.
    EXPECT_FALSE(Hand(Second, {QStringLiteral("/videos/a.avi")}));

    QList<QStringList> Opened;
    {
        TInstanceServer Window;
        Window.OnOpen = [&](const QStringList &Paths) { Opened << Paths; };
        ASSERT_TRUE(Window.Register(First));
        TInstanceServer Later;
        EXPECT_FALSE(Later.Register(Second)) << "the name is held by the first window";

        EXPECT_TRUE(Hand(Second, {QStringLiteral("/videos/a.avi"), QStringLiteral("relative.avi"),
                                  QStringLiteral("/videos/b c.mp4")}));
        QTRY_COMPARE_WITH_TIMEOUT(Opened.size(), 1, 5000);
        EXPECT_EQ(Opened[0], (QStringList{QStringLiteral("/videos/a.avi"), QStringLiteral("/videos/b c.mp4")}));
        // A start without files still brings the window forward.
        EXPECT_TRUE(Hand(Second, {}));
        QTRY_COMPARE_WITH_TIMEOUT(Opened.size(), 2, 5000);
        EXPECT_TRUE(Opened[1].isEmpty());
    }
    // The first window has closed: the next start is the window.
    EXPECT_FALSE(Hand(Second, {QStringLiteral("/videos/a.avi")}));
    TInstanceServer Next;
    EXPECT_TRUE(Next.Register(Second));
}

} // namespace
