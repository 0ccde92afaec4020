// tarsier-convert --slurm on a one-node Slurm cluster the test starts on this machine (munge,
// slurmctld and slurmd with a configuration of their own in a temporary folder), and the job
// list of --emit-jobs.

#include "tests/e2e/E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

// Gives the last 600 characters of a log file, or an empty string if it cannot be opened. The skip
// messages use it to show why a daemon did not come up.
QString Tail(const QString &Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()).right(600) : QString();
}

class Slurm : public ::testing::Test
{
protected:
    // Skips the test when a tool is missing or the cluster does not come up. The daemons are
    // started in order: munged first, because slurmctld and slurmd authenticate through its
    // socket.
    void SetUp() override
    {
        // Only /usr/sbin and /usr/bin are searched, because the daemons live in sbin, which need
        // not be on PATH.
        for (const char *Tool : {"munged", "slurmctld", "slurmd", "sbatch", "squeue"})
            if (QStandardPaths::findExecutable(Tool, {"/usr/sbin", "/usr/bin"}).isEmpty())
                GTEST_SKIP() << Tool << " is not installed (tools/setup.sh installs slurm-wlm and munge)";
        for (const char *Sub : {"munge", "run", "state", "spool"})
            ASSERT_TRUE(QDir().mkpath(Dir.filePath(Sub)));
        // munged wants its socket's folder open to everybody.
        const auto Open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(Dir.path(), Open);
        QFile::setPermissions(Dir.filePath("run"), Open);
        // The munge folder holds the key, so only the owner may enter it.
        QFile::setPermissions(Dir.filePath("munge"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile Random("/dev/urandom");
        ASSERT_TRUE(Random.open(QIODevice::ReadOnly));
        // A key of 1024 random bytes made for this test alone. It is then made readable only by
        // its owner.
        ASSERT_TRUE(TestSupport::WriteText(Dir.filePath("munge/munge.key"), Random.read(1024)));
        QFile::setPermissions(Dir.filePath("munge/munge.key"), QFile::ReadOwner);
        const QString Socket = Dir.filePath("run/munge.socket");
        // -F keeps munged in the foreground, so the QProcess owns it and TearDown can stop it.
        Start(Munge, "munged",
              {"-F", "--key-file=" + Dir.filePath("munge/munge.key"), "--socket=" + Socket,
               "--pid-file=" + Dir.filePath("munge/pid"), "--log-file=" + Dir.filePath("munge/log"),
               "--seed-file=" + Dir.filePath("munge/seed")});
        // Polls up to 100 times, 100 ms apart (about 10 s), for the socket, and stops early if
        // munged has exited.
        for (int Try = 0; Try < 100 && !QFile::exists(Socket) && Munge.state() == QProcess::Running; ++Try)
            QThread::msleep(100);
        if (!QFile::exists(Socket))
            GTEST_SKIP() << "munged did not start: " << Munge.readAll().toStdString() << " "
                         << Tail(Dir.filePath("munge/log")).toStdString();
        // Uses the host name up to its first dot. The same name is the controller host, the node
        // and the partition's node list.
        const QString Host = QSysInfo::machineHostName().section(u'.', 0, 0);
        // The current user becomes SlurmUser, so the daemons run as this user.
        const passwd *User = ::getpwuid(::getuid());
        ASSERT_NE(User, nullptr);
        const QString Conf =
            QStringLiteral(
                "ClusterName=tarsier\nSlurmctldHost=%1(127.0.0.1)\nSlurmctldPort=%2\nSlurmdPort=%3\n"
                "AuthType=auth/munge\nAuthInfo=socket=%4\nCredType=cred/munge\nSlurmUser=%5\n"
                "StateSaveLocation=%6\nSlurmdSpoolDir=%7\nSlurmctldPidFile=%8\nSlurmdPidFile=%9\n"
                "SlurmctldLogFile=%10\nSlurmdLogFile=%11\nProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
                "SelectType=select/cons_tres\nSelectTypeParameters=CR_Core\nJobAcctGatherType=jobacct_gather/none\n"
                "AccountingStorageType=accounting_storage/none\nMpiDefault=none\nReturnToService=2\n"
                "NodeName=%1 NodeAddr=127.0.0.1 CPUs=2 RealMemory=500 State=UNKNOWN\n"
                "PartitionName=test Nodes=%1 Default=YES MaxTime=INFINITE State=UP\n")
                .arg(Host)
                .arg(TestSupport::FreePort())
                .arg(TestSupport::FreePort())
                .arg(Socket, QString::fromLocal8Bit(User->pw_name), Dir.filePath("state"), Dir.filePath("spool"),
                     Dir.filePath("ctld.pid"), Dir.filePath("d.pid"), Dir.filePath("ctld.log"), Dir.filePath("d.log"));
        ConfFile = Dir.filePath("slurm.conf");
        ASSERT_TRUE(TestSupport::WriteText(ConfFile, Conf.toUtf8()));
        // Set in this process, so sinfo, sbatch and the converter started from the test read this
        // configuration.
        qputenv("SLURM_CONF", QFile::encodeName(ConfFile));
        Start(Controller, "slurmctld", {"-D", "-i", "-f", ConfFile});
        Start(Node, "slurmd", {"-D", "-f", ConfFile});
        // Ready once the node is idle.
        QElapsedTimer Waited;
        Waited.start();
        QString State;
        // Asks sinfo for the node state every 300 ms, for at most 30 s, until it begins with
        // "idle".
        while (Waited.elapsed() < 30000 && !State.startsWith("idle")) {
            QProcess Info;
            Info.start("sinfo", {"-h", "-o", "%T"});
            Info.waitForFinished(10000);
            State = QString::fromUtf8(Info.readAllStandardOutput()).trimmed();
            if (!State.startsWith("idle"))
                QThread::msleep(300);
        }
        if (!State.startsWith("idle"))
            GTEST_SKIP() << "the one-node cluster did not come up (node state \"" << State.toStdString()
                         << "\"); slurmctld: " << Tail(Dir.filePath("ctld.log")).toStdString()
                         << "\nslurmd: " << Tail(Dir.filePath("d.log")).toStdString();
    }
    // Stops the node, then the controller, then munged, the reverse of the start order. Each gets
    // 15 s after terminate before it is killed.
    void TearDown() override
    {
        for (QProcess *P : {&Node, &Controller, &Munge})
            if (P->state() != QProcess::NotRunning) {
                P->terminate();
                if (!P->waitForFinished(15000))
                    P->kill();
            }
        qunsetenv("SLURM_CONF");
    }

    // Stdout and stderr are merged, so Munge.readAll() in the skip message holds both. A failed
    // ASSERT here returns only from Start, not from SetUp.
    void Start(QProcess &P, const char *Name, const QStringList &Args)
    {
        P.setProcessChannelMode(QProcess::MergedChannels);
        P.start(QStandardPaths::findExecutable(Name, {"/usr/sbin", "/usr/bin"}), Args);
        ASSERT_TRUE(P.waitForStarted()) << Name;
    }

    QTemporaryDir Dir;
    // Run from SetUp to TearDown, and stopped by TearDown if still running.
    QProcess Munge, Controller, Node;
    QString ConfFile;
};

TEST_F(Slurm, AJobArrayConvertsTheFilesOnTheNode)
{
    QDir().mkpath(Dir.filePath("src"));
    // A space, an apostrophe and a leading dash in the names test how the sources pass through the
    // submitted job.
    const QStringList Names = {"one clip.mp4", "it's.mp4", "-three.mp4"};
    ASSERT_TRUE(TestSupport::MakeAVClip(Dir.filePath("src/" + Names[0]), 160, 120, 1.0));
    for (const QString &Name : Names.mid(1))
        ASSERT_TRUE(QFile::copy(Dir.filePath("src/" + Names[0]), Dir.filePath("src/" + Name)));
    QStringList Sources;
    for (const QString &Name : Names)
        Sources.append(Dir.filePath("src/" + Name));
    E2E::TRun Run;
    // "test" is the partition defined in the configuration SetUp writes.
    Run.Args = QStringList{"--slurm", "--sbatch", "--partition=test",  "--to",
                           "_iPhone", "--output", Dir.filePath("out"), "--"} +
               Sources;
    E2E::RunOne(Run);
    EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    EXPECT_TRUE(Run.Out.contains("submitted: Slurm job ")) << Run.Out.toStdString();
    // The summary must be the last line of the output, printed after the job has finished.
    EXPECT_TRUE(Run.Out.trimmed().endsWith("3 of 3 files converted")) << Run.Out.toStdString();
    for (const QString &Name : Names) {
        EXPECT_TRUE(Run.Out.contains("converted: " + Dir.filePath("out/" + Name) + "\n"));
        EXPECT_TRUE(E2E::Probe(Dir.filePath("out/" + Name)).Ok) << Name.toStdString();
    }
    // Exactly the three outputs and nothing else, hidden files and folders included.
    EXPECT_EQ(QDir(Dir.filePath("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
}

// Web addresses are fetched on this computer, one at a time: no way of spreading files over
// machines takes them, also with a target that converts them here.
TEST(EmitJobs, WebAddressesAreNeverSentToOtherMachines)
{
    QTemporaryDir Dir;
    // Each mode is given the same web address and must refuse it.
    const QStringList Modes[] = {
        {"--emit-jobs", Dir.filePath("jobs")}, {"--slurm"}, {"--hosts", Dir.filePath("machines")}};
    for (const QStringList &Mode : Modes) {
        SCOPED_TRACE(Mode.first().toStdString());
        E2E::TRun Run;
        Run.Args = Mode + QStringList{"--to", "MKV", "--output", Dir.filePath("out"), "https://v.example/watch?v=1"};
        E2E::RunOne(Run);
        EXPECT_NE(Run.ExitCode, 0);
        EXPECT_TRUE(Run.Err.contains("not the web address \"https://v.example/watch?v=1\"")) << Run.Err.toStdString();
        // The job list file must not be created, even partly.
        EXPECT_FALSE(QFileInfo::exists(Dir.filePath("jobs")));
    }
}

TEST(EmitJobs, EachLineIsASourceItsOutputAndTheArgumentsThatWriteIt)
{
    QTemporaryDir Dir;
    // A newline in the source name must be escaped inside the JSON, so that each job stays on one
    // line.
    ASSERT_TRUE(TestSupport::MakeAVClip(Dir.filePath("a\nb.mp4"), 160, 120, 1.0));
    ASSERT_TRUE(QFile::copy(Dir.filePath("a\nb.mp4"), Dir.filePath("c.mp4")));
    E2E::TRun Run;
    Run.Args = {"--emit-jobs",
                Dir.filePath("jobs"),
                "--to",
                "_iPhone",
                "--set",
                "Volume=3",
                "--exists",
                "rename",
                "--output",
                Dir.filePath("out"),
                Dir.filePath("a\nb.mp4"),
                Dir.filePath("c.mp4")};
    E2E::RunOne(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    QFile List(Dir.filePath("jobs"));
    ASSERT_TRUE(List.open(QIODevice::ReadOnly));
    // Trimming drops the final newline, so splitting gives one entry per job: two here.
    const QList<QByteArray> Lines = List.readAll().trimmed().split('\n');
    ASSERT_EQ(Lines.size(), 2);
    const QJsonObject First = QJsonDocument::fromJson(Lines[0]).object();
    EXPECT_EQ(First.value("source").toString(), Dir.filePath("a\nb.mp4"));
    EXPECT_EQ(First.value("output").toString(), Dir.filePath("out/a\nb.mp4"));
    // The "args" array becomes a string list whose first item is the program to run.
    const QStringList Args = First.value("args").toVariant().toStringList();
    ASSERT_FALSE(Args.isEmpty());
    EXPECT_TRUE(Args.contains("Volume=3") && Args.contains("rename")) << Args.join(' ').toStdString();
    // The argument vector converts the file to the output named.
    QProcess P;
    // Runs the program directly from the argument vector, with no shell, the way a remote worker
    // would.
    P.start(Args[0], Args.mid(1));
    ASSERT_TRUE(P.waitForFinished(120000));
    EXPECT_EQ(P.exitCode(), 0) << P.readAllStandardError().toStdString();
    // The output named in the job line exists and probes as a video.
    EXPECT_TRUE(E2E::Probe(Dir.filePath("out/a\nb.mp4")).Ok);
}

} // namespace
