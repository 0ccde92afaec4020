// tarsier-convert --hosts: GNU parallel converting through an OpenSSH server the test starts on
// 127.0.0.1, with a host key and a user key made for it. Two "machines" are two ports of that
// server; a third names a port where nothing listens.

#include "tests/e2e/E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

class Hosts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A missing tool skips the test rather than failing it.
        for (const char *Tool : {"parallel", "rsync", "ssh", "ssh-keygen"})
            if (QStandardPaths::findExecutable(Tool).isEmpty())
                GTEST_SKIP() << Tool << " is not installed (tools/setup.sh installs it)";
        if (!QFile::exists("/usr/sbin/sshd"))
            GTEST_SKIP() << "sshd is not installed (tools/setup.sh installs openssh-server)";
        // Keys are made with an empty passphrase, so ssh in batch mode never asks for one.
        for (const char *Key : {"hostkey", "userkey"})
            ASSERT_EQ(QProcess::execute("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", Dir.filePath(Key)}), 0);
        ASSERT_TRUE(QFile::copy(Dir.filePath("userkey.pub"), Dir.filePath("authorized_keys")));
        // Nothing is started on BadPort, so connections to it are refused. The assertion catches a
        // failed port lookup and two equal server ports.
        const int Ports[] = {TestSupport::FreePort(), TestSupport::FreePort()};
        BadPort = TestSupport::FreePort();
        ASSERT_TRUE(Ports[0] > 0 && Ports[1] > 0 && BadPort > 0 && Ports[0] != Ports[1]);
        // The server's privilege separation folder, needed when it runs as root.
        if (::getuid() == 0)
            QDir().mkpath("/run/sshd");
        // The server listens on both ports, only on loopback, and accepts only the generated user
        // key. StrictModes no stops it from checking the permissions of the temporary folder.
        ASSERT_TRUE(TestSupport::WriteText(Dir.filePath("sshd_config"),
                                           QStringLiteral("Port %1\nPort %2\nListenAddress 127.0.0.1\n"
                                                          "HostKey %3\nAuthorizedKeysFile %4\n"
                                                          "PasswordAuthentication no\n"
                                                          "KbdInteractiveAuthentication no\n"
                                                          "PermitRootLogin prohibit-password\n"
                                                          "StrictModes no\nUsePAM no\nPidFile none\n")
                                               .arg(Ports[0])
                                               .arg(Ports[1])
                                               .arg(Dir.filePath("hostkey"), Dir.filePath("authorized_keys"))
                                               .toUtf8()));
        QString Config;
        // The known-hosts file is /dev/null and strict checking is off, so the fresh host key is
        // accepted and never stored. Batch mode makes a failure immediate instead of a prompt.
        const QString Common = QStringLiteral(" HostName 127.0.0.1\n IdentityFile %1\n IdentitiesOnly yes\n"
                                              " UserKnownHostsFile /dev/null\n StrictHostKeyChecking no\n"
                                              " LogLevel ERROR\n BatchMode yes\n ConnectTimeout 20\n")
                                   .arg(Dir.filePath("userkey"));
        Config += QStringLiteral("Host one\n Port %1\n").arg(Ports[0]) + Common;
        Config += QStringLiteral("Host two\n Port %1\n").arg(Ports[1]) + Common;
        Config += QStringLiteral("Host refusing\n Port %1\n").arg(BadPort) + Common;
        ASSERT_TRUE(TestSupport::WriteText(Dir.filePath("ssh_config"), Config.toUtf8()));
        // -D keeps sshd in the foreground as the child of Server, and -e sends its log to standard
        // error, which is printed if it never becomes ready.
        Server.start("/usr/sbin/sshd", {"-D", "-e", "-f", Dir.filePath("sshd_config")});
        ASSERT_TRUE(Server.waitForStarted());
        // Ready once it lets the test in.
        bool Ready = false;
        // Tries up to 100 times, 200 ms apart, until a login to "one" succeeds.
        for (int Try = 0; Try < 100 && !Ready; ++Try) {
            Ready = QProcess::execute("ssh", {"-F", Dir.filePath("ssh_config"), "one", "true"}) == 0;
            if (!Ready)
                QThread::msleep(200);
        }
        ASSERT_TRUE(Ready) << Server.readAllStandardError().toStdString();
    }
    void TearDown() override
    {
        // A skipped test never started the server, so it is only stopped when running.
        if (Server.state() != QProcess::NotRunning) {
            Server.terminate();
            Server.waitForFinished(10000);
        }
    }

    E2E::TRun Convert(const QStringList &Args)
    {
        E2E::TRun Run;
        Run.Args = Args;
        // PARALLEL_SSH makes GNU parallel log in with the test's client config; TV_REMOTE_CONVERT
        // names the converter to run on each machine.
        Run.Env = {"PARALLEL_SSH=ssh -F " + Dir.filePath("ssh_config"),
                   "TV_REMOTE_CONVERT=" + TestSupport::BinDir() + "/tarsier-convert"};
        E2E::RunOne(Run);
        return Run;
    }

    QTemporaryDir Dir;
    QProcess Server;
    int BadPort = 0;
};

TEST_F(Hosts, FilesGoToTheMachinesAndComeBackUnderTheirNames)
{
    QDir().mkpath(Dir.filePath("src"));
    QDir().mkpath(Dir.filePath("out"));
    // Names that a shell would take apart, and a file that is no video.
    const QStringList Names = {"-a b $HOME.mp4", "it's \"q\".mp4", "new\nline.mp4"};
    ASSERT_TRUE(TestSupport::MakeAVClip(Dir.filePath("src/" + Names[0]), 160, 120, 1.0));
    for (const QString &Name : Names.mid(1))
        ASSERT_TRUE(QFile::copy(Dir.filePath("src/" + Names[0]), Dir.filePath("src/" + Name)));
    ASSERT_TRUE(TestSupport::WriteText(Dir.filePath("src/broken.mp4"), QByteArray(4096, 'x')));
    // The comment line is ignored; "2/" lets "two" run two jobs at once; "refusing" cannot be
    // reached.
    ASSERT_TRUE(TestSupport::WriteText(Dir.filePath("machines"),
                                       "# two ports of one server, and one that refuses\none\n2/two\nrefusing\n"));
    QStringList Sources;
    for (const QString &Name : Names + QStringList{"broken.mp4"})
        Sources.append(Dir.filePath("src/" + Name));

    const E2E::TRun Run = Convert(
        QStringList{"--hosts", Dir.filePath("machines"), "--to", "_iPhone", "--output", Dir.filePath("out"), "--"} +
        Sources);
    // Exit code 1 because one of the four files failed.
    EXPECT_EQ(Run.ExitCode, 1);
    // The summary is the last line of standard error.
    const QString Summary = Run.Err.trimmed().section(u'\n', -1);
    EXPECT_TRUE(Summary.startsWith("3 of 4 files converted; failed: " + Sources[3] + " (on ")) << Summary.toStdString();
    EXPECT_TRUE(Summary.contains(QStringLiteral("machines not used: refusing (")) &&
                Summary.contains(QStringLiteral("port %1").arg(BadPort)))
        << Summary.toStdString();
    for (const QString &Name : Names) {
        EXPECT_TRUE(Run.Out.contains("converted: " + Dir.filePath("out/" + Name) + "\n")) << Run.Out.toStdString();
        EXPECT_TRUE(E2E::Probe(Dir.filePath("out/" + Name)).Ok) << Name.toStdString();
    }
    // Nothing else in the output folder: no staging folder, no private file.
    EXPECT_EQ(QDir(Dir.filePath("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(Hosts, AMachineWithoutAUsableConverterIsNamedBeforeTheRun)
{
    ASSERT_TRUE(TestSupport::WriteText(Dir.filePath("machines"), "one\n"));
    ASSERT_TRUE(TestSupport::MakeAVClip(Dir.filePath("a.mp4"), 160, 120, 1.0));
    E2E::TRun Run;
    Run.Args = {"--hosts",           Dir.filePath("machines"), "--to", "_iPhone", "--output",
                Dir.filePath("out"), Dir.filePath("a.mp4")};
    // /bin/echo prints its arguments instead of a version, so the only machine is rejected before
    // any file is sent, and the file fails with no machine able to convert it.
    Run.Env = {"PARALLEL_SSH=ssh -F " + Dir.filePath("ssh_config"), "TV_REMOTE_CONVERT=/bin/echo"};
    E2E::RunOne(Run);
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_TRUE(Run.Err.contains("one takes no files: /bin/echo did not answer --version")) << Run.Err.toStdString();
    EXPECT_TRUE(
        Run.Err.contains("0 of 1 file converted; failed: " + Dir.filePath("a.mp4") + " (no machine can convert it)"))
        << Run.Err.toStdString();
}

} // namespace
