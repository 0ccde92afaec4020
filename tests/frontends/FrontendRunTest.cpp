// Real runs of the built front ends over the system ffmpeg, on small clips made for the test.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Path of drv.mv in the built binaries folder. The tests drive it with ffmpeg-style lines.
QString Drv()
{
    return TestSupport::BinDir() + QStringLiteral("/drv.mv");
}

// Path of drv2.mv, which the tests drive with MEncoder-style lines ("-ovc", "-oac", "-o").
QString Drv2()
{
    return TestSupport::BinDir() + QStringLiteral("/drv2.mv");
}

struct TRun
{
    // Stays -1 when the program did not start, did not finish in time, or ended by a signal.
    int Code = -1;
    QString Output;
};

// Runs a front end in WorkDir with TMPDIR pointing at TempDir (when given).
TRun RunIn(const QString &Program, const QStringList &Args, const QString &WorkDir, const QString &TempDir = {})
{
    // Channels are merged, so Output holds ffmpeg's messages and progress in the order they were
    // written. The limit is 10 s to start and 120 s to finish. A timeout returns Code -1 with
    // empty Output.
    QProcess Proc;
    Proc.setProcessChannelMode(QProcess::MergedChannels);
    Proc.setWorkingDirectory(WorkDir);
    if (!TempDir.isEmpty()) {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("TMPDIR"), TempDir);
        Proc.setProcessEnvironment(Env);
    }
    Proc.start(Program, Args);
    TRun Run;
    if (!Proc.waitForStarted(10000) || !Proc.waitForFinished(120000))
        return Run;
    Run.Output = QString::fromUtf8(Proc.readAll());
    Run.Code = Proc.exitStatus() == QProcess::NormalExit ? Proc.exitCode() : -1;
    return Run;
}

// Hidden entries count too, so a dotfile left behind in a folder makes it non-empty.
QStringList Entries(const QString &Dir)
{
    return QDir(Dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class FrontendRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The ASSERT in SetUp stops the test before its body runs.
        ASSERT_TRUE(Files.isValid() && Work.isValid() && Temp.isValid());
        Clip = Files.filePath(QStringLiteral("clip.avi"));
        // A 160x120 clip of 3 seconds. The frame grab test expects its size, and the join test
        // adds its length to another clip's.
        ASSERT_TRUE(TestSupport::MakeAVClip(Clip, 160, 120, 3.0));
    }

    QTemporaryDir Files; // inputs and outputs
    QTemporaryDir Work;  // the current folder of the runs: must stay empty
    QTemporaryDir Temp;  // TMPDIR of the runs
    QString Clip;
};

} // namespace

TEST_F(FrontendRun, DrvPrintsBannerInputAndProgressInSeconds)
{
    const QString Out = Files.filePath(QStringLiteral("out.avi"));
    const TRun Run =
        RunIn(Drv(), {"-i", Clip, "-vol",   "300", "-f",   "avi", "-vcodec", "mpeg4", "-me_method", "epzs", "-qns",
                      "0",  "-r", "27.627", "-ab", "128k", "-b",  "900k",    "-s",    "160x120",    "-y",   Out},
              Work.path(), Temp.path());
    EXPECT_EQ(Run.Code, 0) << Run.Output.toStdString();
    EXPECT_GT(QFileInfo(Out).size(), 0);
    // The first line of output must be the banner, which holds "built on ".
    EXPECT_TRUE(Run.Output.section(QLatin1Char('\n'), 0, 0).contains(QStringLiteral("built on ")));
    EXPECT_TRUE(Run.Output.contains(QStringLiteral("Input #0")));
    // Progress lines carry seconds; what the conversion task reads from them is the whole seconds.
    static const QRegularExpression Progress(QStringLiteral("frame=.*time=(\\d+)\\.\\d\\d "));
    EXPECT_TRUE(Progress.match(Run.Output).hasMatch()) << Run.Output.toStdString();
    EXPECT_FALSE(Run.Output.contains(QRegularExpression(QStringLiteral("time=\\d+:"))));
    // No pass log or other file appears in the current folder or in TMPDIR.
    EXPECT_TRUE(Entries(Work.path()).isEmpty());
    EXPECT_TRUE(Entries(Temp.path()).isEmpty()) << Entries(Temp.path()).join(' ').toStdString();
}

TEST_F(FrontendRun, DrvAudioOnlyProgressHasWholeSeconds)
{
    const QString Out = Files.filePath(QStringLiteral("out.mp3"));
    // Unlike the other runs, no TMPDIR is set here.
    const TRun Run = RunIn(Drv(), {"-i", Clip, "-vol", "200", "-vn", "-acodec", "libmp3lame", "-y", Out}, Work.path());
    EXPECT_EQ(Run.Code, 0) << Run.Output.toStdString();
    EXPECT_GT(QFileInfo(Out).size(), 0);
    // For sound only, time is a whole number followed directly by " bitrate=".
    static const QRegularExpression Progress(QStringLiteral("size=.*time=\\d+ bitrate="));
    EXPECT_TRUE(Progress.match(Run.Output).hasMatch()) << Run.Output.toStdString();
}

TEST_F(FrontendRun, FailuresExitNonZeroWithFFmpegsMessage)
{
    struct TCase
    {
        const char *Name;
        QString Program;
        QStringList Args;
        QString Message;
        // True when drv2.mv got far enough to print "success:" before failing.
        bool Opened;
    };
    const QString Missing = Files.filePath(QStringLiteral("missing.avi"));
    const QString Out = Files.filePath(QStringLiteral("out.avi"));
    const TCase Cases[] = {
        {"drv.mv, missing input", Drv(), {"-i", Missing, "-y", Out}, QStringLiteral("No such file"), false},
        {"drv2.mv, missing input",
         Drv2(),
         {Missing, "-ovc", "copy", "-oac", "copy", "-o", Out},
         QStringLiteral("No such file"),
         false},
        {"drv2.mv, encoder fails after opening",
         Drv2(),
         {Clip, "-ovc", "lavc", "-lavcopts", "vcodec=nosuchcodec", "-oac", "copy", "-o", Out},
         QStringLiteral("nosuchcodec"),
         true},
        {"drv2.mv, no output name",
         Drv2(),
         {Clip, "-ovc", "copy", "-oac", "copy"},
         QStringLiteral("No output file given"),
         false},
    };
    for (const TCase &C : Cases) {
        const TRun Run = RunIn(C.Program, C.Args, Work.path(), Temp.path());
        EXPECT_NE(Run.Code, 0) << C.Name;
        EXPECT_TRUE(Run.Output.contains(C.Message)) << C.Name << ": " << Run.Output.toStdString();
        // Only drv2.mv is checked for "success:".
        if (C.Program == Drv2()) {
            EXPECT_EQ(Run.Output.contains(QStringLiteral("success:")), C.Opened) << C.Name;
            // The error follows "success:", where the conversion task's excerpt starts.
            if (C.Opened) {
                // lastIndexOf is used because the message may also appear earlier; one occurrence
                // after "success:" is what counts.
                EXPECT_GT(Run.Output.lastIndexOf(C.Message), Run.Output.indexOf(QStringLiteral("success:"))) << C.Name;
            }
        }
        // Even after the encoder has opened, no part of the output file is left.
        EXPECT_FALSE(QFileInfo::exists(Out)) << C.Name;
        EXPECT_TRUE(Entries(Work.path()).isEmpty()) << C.Name;
    }
}

TEST_F(FrontendRun, MissingFFmpegIsReported)
{
    const QString Out = Files.filePath(QStringLiteral("out.avi"));
    const QPair<QString, QStringList> Runs[] = {{Drv(), {"-i", Clip, "-y", Out}},
                                                {Drv2(), {Clip, "-ovc", "copy", "-oac", "copy", "-o", Out}}};
    for (const auto &[Program, Args] : Runs) {
        QProcess Proc;
        Proc.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        // TV_FFMPEG points at a path that does not exist, so the front end cannot start ffmpeg.
        Env.insert(QStringLiteral("TV_FFMPEG"), Files.filePath(QStringLiteral("no-such-ffmpeg")));
        Proc.setProcessEnvironment(Env);
        Proc.start(Program, Args);
        // Only finishing is waited for; a front end that exits at once passes this too.
        ASSERT_TRUE(Proc.waitForFinished(30000));
        const QString Output = QString::fromUtf8(Proc.readAll());
        EXPECT_NE(Proc.exitCode(), 0) << Program.toStdString();
        EXPECT_TRUE(Output.contains(QStringLiteral("Cannot run"))) << Output.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Out));
    }
}

TEST_F(FrontendRun, FrameGrabWritesOnePicture)
{
    // The picture goes into Temp, whose emptiness no later check here depends on.
    const QString Picture = Temp.filePath(QStringLiteral("grab1.bmp"));
    for (int Round = 0; Round < 2; ++Round) { // the second run overwrites without asking
        // There is no "-y"; the second round still must write over the picture.
        const TRun Run = RunIn(Drv(), {"-i", Clip, "-ss", "1", Picture}, Work.path());
        EXPECT_EQ(Run.Code, 0) << Run.Output.toStdString();
        const QImage Image(Picture);
        // The grab keeps the source's 160x120.
        EXPECT_EQ(Image.size(), QSize(160, 120)) << Round;
    }
    EXPECT_TRUE(Entries(Work.path()).isEmpty());
}

TEST_F(FrontendRun, TwoPassesKeepTheirStatisticsOutOfTheCurrentFolder)
{
    const QString Out = Files.filePath(QStringLiteral("hd.avi"));
    // Ends with "-pass" so each run appends its pass number.
    const QStringList Line = {"-i", Clip, "-vcodec", "mpeg4", "-ar", "44100", "-r", "25", "-b", "600k", "-pass"};
    TRun Run = RunIn(Drv(), Line + QStringList{"1", "-y", Out}, Work.path(), Temp.path());
    ASSERT_EQ(Run.Code, 0) << Run.Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out)) << "the first pass writes statistics only";
    // The first pass leaves exactly one entry in TMPDIR, a folder that holds the statistics.
    const QStringList Logs = Entries(Temp.path());
    ASSERT_EQ(Logs.size(), 1);
    EXPECT_FALSE(Entries(Temp.filePath(Logs.first())).isEmpty());

    Run = RunIn(Drv(), Line + QStringList{"2", "-y", Out}, Work.path(), Temp.path());
    EXPECT_EQ(Run.Code, 0) << Run.Output.toStdString();
    EXPECT_GT(QFileInfo(Out).size(), 0);
    // A missing folder also lists as empty, so this holds whether the second pass empties the
    // folder or removes it.
    EXPECT_TRUE(Entries(Temp.filePath(Logs.first())).isEmpty()) << "the second pass removes the statistics";
    EXPECT_TRUE(Entries(Work.path()).isEmpty());
}

TEST_F(FrontendRun, Drv2ReportsSuccessThenPosLines)
{
    const QString Out = Files.filePath(QStringLiteral("out.avi"));
    const TRun Run = RunIn(Drv2(),
                           {Clip, "-af", "volnorm=1", "-ofps", "25", "-of", "avi", "-ovc", "lavc", "-lavcopts",
                            "vcodec=mpeg4:threads=2:mbd=2:trell:v4mv:turbo", "-oac", "mp3lame", "-lameopts",
                            "aq=0:q=0:vbr=0:br=128:mode=1", "-vf", "scale=96:64,harddup", "-o", Out},
                           Work.path(), Temp.path());
    EXPECT_EQ(Run.Code, 0) << Run.Output.toStdString();
    EXPECT_GT(QFileInfo(Out).size(), 0);
    // "success:" is the point after which the conversion task reads errors and progress.
    const int Success = Run.Output.indexOf(QStringLiteral("success:"));
    ASSERT_GE(Success, 0) << Run.Output.toStdString();
    EXPECT_GT(Run.Output.indexOf(QStringLiteral("Pos:")), Success);

    // Each progress line in MEncoder's shape; the percent (what the task reads between the
    // parentheses) never goes back and ends at 100.
    static const QRegularExpression Pos(QStringLiteral("Pos: (\\d+\\.\\d)s (\\d+)f \\((\\d+)%\\)"));
    // Starts at -1 so the first match always passes. If nothing matches, it stays -1 and the check
    // for 100 fails.
    int Last = -1;
    for (auto It = Pos.globalMatch(Run.Output); It.hasNext();) {
        const int Percent = It.next().captured(3).toInt();
        EXPECT_GE(Percent, Last);
        Last = Percent;
    }
    EXPECT_EQ(Last, 100);
    EXPECT_TRUE(Entries(Work.path()).isEmpty());
    EXPECT_TRUE(Entries(Temp.path()).isEmpty());
}

TEST_F(FrontendRun, Drv2JoinsSeveralInputs)
{
    const QString Second = Files.filePath(QStringLiteral("second.avi"));
    ASSERT_TRUE(TestSupport::MakeAVClip(Second, 160, 120, 2.0));
    const QString Out = Files.filePath(QStringLiteral("joined.avi"));
    // The options come first and the two inputs last, after "-o".
    const TRun Run =
        RunIn(Drv2(), {"-oac", "copy", "-ovc", "copy", "-noodml", "-o", Out, Clip, Second}, Work.path(), Temp.path());
    EXPECT_EQ(Run.Code, 0) << Run.Output.toStdString();
    EXPECT_TRUE(Run.Output.contains(QStringLiteral("(100%)")));
    // The joined file plays as long as both inputs.
    QString Probe;
    TestSupport::Run(QStringLiteral("ffprobe"),
                     {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", Out}, &Probe);
    // 3 s plus 2 s gives about 5 s, within 0.3 s.
    EXPECT_NEAR(Probe.trimmed().toDouble(), 5.0, 0.3) << Probe.toStdString();
    EXPECT_TRUE(Entries(Temp.path()).isEmpty()) << "the list of inputs is removed";
}

TEST_F(FrontendRun, KilledJoinLeavesNoTemporaryFolder)
{
    // An ffmpeg that takes its time, so the join is still running when the signal comes.
    const QString Slow = Files.filePath(QStringLiteral("slow-ffmpeg"));
    TestSupport::WriteFile(Slow, "#!/bin/sh\nexec sleep 30\n");
    // A script without the owner's execute bit could not be run.
    QFile::setPermissions(Slow, QFile::permissions(Slow) | QFileDevice::ExeOwner);
    const QString Out = Files.filePath(QStringLiteral("joined.avi"));
    // After every signal TMPDIR must be empty again, so each round starts from a clean folder.
    for (const int Signal : {SIGTERM, SIGHUP, SIGINT, SIGKILL}) {
        SCOPED_TRACE(Signal);
        QProcess Proc;
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("TMPDIR"), Temp.path());
        Env.insert(QStringLiteral("TV_FFMPEG"), Slow);
        Proc.setProcessEnvironment(Env);
        Proc.setWorkingDirectory(Work.path());
        Proc.start(Drv2(), {"-oac", "copy", "-ovc", "copy", "-noodml", "-o", Out, Clip, Clip});
        ASSERT_TRUE(Proc.waitForStarted(10000));
        // The list of inputs is written before ffmpeg starts.
        for (int Try = 0; Try < 200 && Entries(Temp.path()).isEmpty(); ++Try)
            QThread::msleep(25);
        ASSERT_FALSE(Entries(Temp.path()).isEmpty());
        ::kill(pid_t(Proc.processId()), Signal);
        ASSERT_TRUE(Proc.waitForFinished(10000));
        if (Signal == SIGKILL) {
            // Nothing can clean up after SIGKILL; the next start of a front end does.
            EXPECT_FALSE(Entries(Temp.path()).isEmpty());
            // This run's result is ignored. It only starts a front end, which removes the folder
            // left by the killed one.
            RunIn(Drv2(), {"-oac", "copy", "-ovc", "copy", "-o", Files.filePath(QStringLiteral("one.avi")), Clip},
                  Work.path(), Temp.path());
        }
        EXPECT_TRUE(Entries(Temp.path()).isEmpty()) << Entries(Temp.path()).join(' ').toStdString();
    }
}

namespace {

// The child processes of Pid, from /proc.
QList<qint64> ChildrenOf(qint64 Pid)
{
    // This file lists the children of the process's main thread, separated by spaces. An
    // unreadable file gives an empty list.
    QFile File(QStringLiteral("/proc/%1/task/%1/children").arg(Pid));
    QList<qint64> Result;
    if (File.open(QIODevice::ReadOnly))
        for (const QByteArray &Word : File.readAll().split(' '))
            if (!Word.trimmed().isEmpty())
                Result << Word.trimmed().toLongLong();
    return Result;
}

// A process that is gone or only waits to be reaped.
bool IsGone(qint64 Pid)
{
    QFile File(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!File.open(QIODevice::ReadOnly))
        return true;
    const QByteArray Stat = File.readAll();
    // The command name in parentheses may itself hold ')' or spaces, so the state is read two
    // characters after the last ')', past the ") ".
    const int Paren = Stat.lastIndexOf(')');
    // "Z" is a zombie, which has ended but is not reaped yet.
    return Paren < 0 || Stat.mid(Paren + 2, 1) == "Z";
}

} // namespace

TEST_F(FrontendRun, StoppingAFrontEndLeavesNoFFmpegBehind)
{
    struct TCase
    {
        const char *Name;
        QString Program;
        QStringList Args;
        bool Kill; // SIGKILL to the front end alone, else SIGTERM
    };
    const QString Out = Files.filePath(QStringLiteral("long.avi"));
    // A live source read in real time, so the encode is still running when it is stopped.
    const QStringList FFLine = {"-re", "-f",  "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "60",
                                "-f",  "avi", "-y",    Out};
    const QString Long = Files.filePath(QStringLiteral("long.mkv"));
    // A 60 s 640x480 source, so the slow x264 settings below keep the encode running.
    ASSERT_TRUE(TestSupport::MakeClip(
        Long, {"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=60", "-c:v", "mpeg4", "-q:v", "10"}));
    const QStringList MencLine = {
        Long, "-ovc", "x264", "-x264encopts", "subq=7:partitions=all:me=umh:frameref=5", "-oac", "copy", "-o", Out};
    const TCase Cases[] = {
        {"drv.mv killed", Drv(), FFLine, true},
        {"drv.mv terminated", Drv(), FFLine, false},
        {"drv2.mv killed", Drv2(), MencLine, true},
        {"drv2.mv terminated", Drv2(), MencLine, false},
    };
    for (const TCase &C : Cases) {
        QProcess Proc;
        Proc.setProcessChannelMode(QProcess::MergedChannels);
        Proc.setWorkingDirectory(Work.path());
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("TMPDIR"), Temp.path());
        Proc.setProcessEnvironment(Env);
        Proc.start(C.Program, C.Args);
        ASSERT_TRUE(Proc.waitForStarted(10000)) << C.Name;
        QString Output;
        QList<qint64> Children;
        // Up to 200 rounds of 100 ms, until ffmpeg has opened its output and the front end has a
        // child process.
        for (int Wait = 0; Wait < 200 && !(Output.contains(QStringLiteral("Output #0")) && !Children.isEmpty());
             ++Wait) {
            Proc.waitForReadyRead(100);
            Output += QString::fromUtf8(Proc.readAll());
            Children = ChildrenOf(Proc.processId());
        }
        // Exactly one child: the ffmpeg to follow after the front end is stopped.
        ASSERT_EQ(Children.size(), 1) << C.Name << ": " << Output.toStdString();
        const qint64 FFmpeg = Children.first();
        // On Unix, kill() sends SIGKILL and terminate() sends SIGTERM. SIGKILL goes to the front
        // end alone, so ffmpeg must end by itself.
        if (C.Kill)
            Proc.kill();
        else
            Proc.terminate();
        ASSERT_TRUE(Proc.waitForFinished(10000)) << C.Name;
        if (!C.Kill) {
            // A front end stopped by SIGTERM must not report success.
            EXPECT_NE(Proc.exitCode(), 0) << C.Name;
        }
        bool Gone = false;
        // Up to 50 rounds of 100 ms for ffmpeg to exit or become a zombie.
        for (int Wait = 0; Wait < 50 && !Gone; ++Wait) {
            Gone = IsGone(FFmpeg);
            if (!Gone)
                QThread::msleep(100);
        }
        EXPECT_TRUE(Gone) << C.Name;
        EXPECT_TRUE(Entries(Work.path()).isEmpty()) << C.Name;
        // TMPDIR is checked only after SIGTERM. After SIGKILL the front end cannot clean up.
        if (!C.Kill) {
            EXPECT_TRUE(Entries(Temp.path()).isEmpty()) << C.Name;
        }
    }
}

// On a full disk ffmpeg reports that it could not write the trailer and still ends with 0; the
// front ends end with an error then, so nobody takes the cut file for a result.
TEST_F(FrontendRun, WriteErrorOfFfmpegEndsTheFrontEndWithAnError)
{
    const QString Disk = Files.filePath(QStringLiteral("disk"));
    QDir().mkpath(Disk);
    // A 64 KB tmpfs that the encode will overflow. Mounting needs root, so elsewhere the test is
    // skipped.
    if (TestSupport::Run(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", Disk}) != 0)
        GTEST_SKIP() << "no small file system can be mounted here (mounting a tmpfs needs root)";
    // The destructor unmounts on every way out of the test, including a failed ASSERT.
    struct TUnmount
    {
        QString Path;
        ~TUnmount() { TestSupport::Run(QStringLiteral("umount"), {Path}); }
    } Unmount{Disk};
    const QString Big = Files.filePath(QStringLiteral("big.avi"));
    // Large enough that its re-encode at quality 2 does not fit in 64 KB, as the expected "No
    // space left on device" requires.
    ASSERT_TRUE(TestSupport::MakeAVClip(Big, 320, 240, 4.0));
    const struct
    {
        QString Program;
        QStringList Args;
    } Runs[] = {
        {Drv(), {"-i", Big, "-c:v", "mpeg4", "-q:v", "2", "-y", Disk + "/drv.avi"}},
        {Drv2(),
         {Big, "-ovc", "lavc", "-lavcopts", "vcodec=mpeg4:vqscale=2", "-oac", "copy", "-o", Disk + "/drv2.avi"}},
    };
    for (const auto &R : Runs) {
        SCOPED_TRACE(R.Program.toStdString());
        const TRun Run = RunIn(R.Program, R.Args, Work.path());
        EXPECT_NE(Run.Code, 0) << Run.Output.toStdString();
        EXPECT_TRUE(Run.Output.contains(QStringLiteral("No space left on device"))) << Run.Output.toStdString();
        // No "(100%)", so a cut file is never reported as complete.
        EXPECT_FALSE(Run.Output.contains(QStringLiteral("(100%)"))) << Run.Output.toStdString();
        // The disk is emptied after each run so the next front end starts with free space.
        for (const QString &Name : Entries(Disk))
            QFile::remove(Disk + u'/' + Name);
    }
}
