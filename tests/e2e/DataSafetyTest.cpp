// What happens to the user's files when an encoder run goes wrong: a crashing or failing
// encoder, a disk that fills up, two runs writing the same name, killed converters. Whatever
// happens, no failure is reported as converted and no original is lost.
#include "tests/e2e/E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using TestSupport::WriteFile;

using E2E::Hash;

QStringList FilesIn(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Writes an executable shell script.
void WriteScript(const QString &Path, const QByteArray &Body)
{
    WriteFile(Path, "#!/bin/sh\n" + Body);
    QFile::setPermissions(Path, QFile::permissions(Path) | QFileDevice::ExeOwner);
}

class DataSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Src = Dir.filePath("src");
        Out = Dir.filePath("out");
        QDir().mkpath(Src);
        QDir().mkpath(Out);
        ASSERT_TRUE(TestSupport::MakeAVClip(Src + "/clip.avi", 160, 120, 1.0));
        ASSERT_TRUE(
            TestSupport::MakeClip(Src + "/clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.12",
                                                      "-pix_fmt", "yuv420p", "-c:v", "libx264"}));
        Before = {{"clip.avi", Hash(Src + "/clip.avi")}, {"clip.mp4", Hash(Src + "/clip.mp4")}};
    }

    E2E::TRun Convert(const QStringList &Args, const QStringList &Env = {})
    {
        E2E::TRun Run;
        Run.Args = Args;
        Run.WorkDir = Src;
        Run.Env = Env;
        E2E::RunOne(Run);
        return Run;
    }

    // Every source is still there, byte for byte.
    void ExpectOriginalsKept()
    {
        for (const auto &[Name, Sum] : Before)
            EXPECT_EQ(Hash(Src + "/" + Name), Sum) << Name.toStdString() << " was changed or lost";
    }

    // A folder of encoders that write Bytes into their output (the value of -o, else the last
    // argument) and then end as Ending says (a shell command: "exit 1", "kill -SEGV $$").
    QString FakeTools(const QString &Name, const QByteArray &Bytes, const QByteArray &Ending)
    {
        const QString Tools = Dir.filePath("tools-" + Name);
        QDir().mkpath(Tools);
        const QByteArray Body = "out=\nwhile [ $# -gt 0 ]; do\n  [ \"$1\" = -o ] && out=$2\n  last=$1; shift\ndone\n"
                                "printf '" +
                                Bytes + "' > \"${out:-$last}\"\n" + Ending + "\n";
        WriteScript(Tools + "/drv.mv", Body);
        WriteScript(Tools + "/drv2.mv", Body);
        return Tools;
    }

    QTemporaryDir Dir;
    QString Src, Out;
    QList<QPair<QString, QByteArray>> Before;
};

} // namespace

TEST_F(DataSafety, EncoderThatCrashesOrFailsIsAFailureAndTheSourceStays)
{
    const struct
    {
        const char *Name;
        QByteArray Ending;
        const char *FirstLine;
    } Endings[] = {
        {"crash", "kill -SEGV $$", "The encoder crashed (signal 11)"},
        {"abort", "kill -ABRT $$", "The encoder crashed (signal 6)"},
        {"exit1", "exit 1", "The encoder failed (exit code 1)"},
        // Success claimed, but only a header was written.
        {"truncated", "exit 0", "The output file is incomplete"},
    };
    // A 48-byte MP4 header is all the encoder writes before it ends.
    const QByteArray Header = "\\000\\000\\000\\040ftypisom\\000\\000\\002\\000isomiso2avc1mp41"
                              "\\000\\000\\000\\010free";
    for (const auto &E : Endings) {
        const QString Tools = FakeTools(E.Name, Header, E.Ending);
        const QStringList Env{"TV_TOOL_DIR=" + Tools};
        const struct
        {
            const char *Target;
            QStringList Args;
            const char *Folder; // where the output goes
        } Runs[] = {
            // Written onto the source itself: the result would replace it.
            {"MP4 onto its source", {"--to", "MP4", "--exists", "overwrite", "clip.mp4"}, ""},
            {"iPhone onto its source", {"--to", "_iPhone", "--exists", "overwrite", "clip.mp4"}, ""},
            {"AVI into a folder", {"--to", "AVI", "--output", Out + "/avi", "clip.avi"}, "avi"},
            {"HD video, two passes", {"--to", "HDVideo", "--output", Out + "/hd", "clip.avi"}, "hd"},
        };
        for (const auto &R : Runs) {
            SCOPED_TRACE(std::string(E.Name) + ": " + R.Target);
            const E2E::TRun Run = Convert(R.Args, Env);
            EXPECT_EQ(Run.ExitCode, 1) << Run.Out.toStdString() << Run.Err.toStdString();
            EXPECT_TRUE(Run.Err.contains(QString(": ") + E.FirstLine)) << Run.Err.toStdString();
            EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty()) << Run.Out.toStdString();
            ExpectOriginalsKept();
            EXPECT_EQ(FilesIn(Src), (QStringList{"clip.avi", "clip.mp4"}));
            if (*R.Folder) {
                EXPECT_TRUE(FilesIn(Out + "/" + R.Folder).isEmpty())
                    << FilesIn(Out + "/" + R.Folder).join(", ").toStdString();
            }
        }
        // A join over an earlier result: whatever the encoder did, the earlier file stays.
        const QString Joined = Out + "/join/joined.avi";
        QDir().mkpath(Out + "/join");
        WriteFile(Joined, "an earlier join");
        const E2E::TRun Run =
            Convert({"--to", "Join", "--exists", "overwrite", "--output", Joined, "clip.avi", "clip.mp4"}, Env);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Out.toStdString() << Run.Err.toStdString();
        EXPECT_TRUE(Run.Err.contains(QString(": ") + E.FirstLine)) << Run.Err.toStdString();
        EXPECT_EQ(TestSupport::ReadFile(Joined), "an earlier join");
        EXPECT_EQ(FilesIn(Out + "/join"), QStringList{"joined.avi"});
        ExpectOriginalsKept();
    }
}

TEST_F(DataSafety, FullDiskIsAFailureAndTheSourceOnItStays)
{
    // A small file system that holds the source and little more.
    const QString Disk = Dir.filePath("disk");
    QDir().mkpath(Disk);
    ASSERT_TRUE(TestSupport::MakeClip(Disk + "/movie.avi",
                                      {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=4", "-f", "lavfi",
                                       "-i", "sine=duration=4", "-c:v", "mpeg4", "-q:v", "2"}));
    const QByteArray Movie = TestSupport::ReadFile(Disk + "/movie.avi");
    QFile::remove(Disk + "/movie.avi");
    // Room for the source and two pages more: every output overruns it.
    const qint64 Size = (Movie.size() + 4095) / 4096 * 4096 + 8192;
    if (TestSupport::Run("mount", {"-t", "tmpfs", "-o", QString("size=%1").arg(Size), "tmpfs", Disk}) != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    struct TUnmount
    {
        QString Path;
        ~TUnmount() { TestSupport::Run("umount", {Path}); }
    } Unmount{Disk};
    WriteFile(Disk + "/movie.avi", Movie);
    const QByteArray Original = Hash(Disk + "/movie.avi");
    for (const char *Target : {"AVI", "MP4", "WMV", "HDVideo", "_iPhone"}) {
        SCOPED_TRACE(Target);
        E2E::TRun Run;
        Run.Args = {"--to", Target, "--exists", "overwrite", "--set", "VideoEncodeQuality=veqVeryHigh", "movie.avi"};
        Run.WorkDir = Disk;
        E2E::RunOne(Run);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Out.toStdString() << Run.Err.toStdString();
        EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty()) << Run.Out.toStdString();
        EXPECT_TRUE(Run.Err.contains("There is no space left")) << Run.Err.toStdString();
        EXPECT_EQ(Hash(Disk + "/movie.avi"), Original);
        EXPECT_EQ(FilesIn(Disk), QStringList{"movie.avi"});
    }
}

namespace {

// The whole file decodes without a single error.
bool DecodesCleanly(const QString &Path)
{
    QString Out;
    return TestSupport::Run("ffmpeg", {"-v", "error", "-i", Path, "-f", "null", "-"}, &Out) == 0 &&
           Out.trimmed().isEmpty();
}

} // namespace

TEST_F(DataSafety, KilledConverterLeavesNoEncoderNoPartFileAndTheSourceUnchanged)
{
    // Long enough that the conversion is still going when the signal comes; converted into its
    // own folder with --exists overwrite, so a wrong outcome would replace the source.
    const QString Long = Src + "/long.avi";
    ASSERT_TRUE(TestSupport::MakeClip(Long, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=90", "-f",
                                             "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=90",
                                             "-shortest", "-q:v", "10"}));
    Before.append({"long.avi", Hash(Long)});
    const QString Temp = Dir.filePath("tmp");
    const struct
    {
        const char *Name;
        int Signal;
        QStringList Args;
    } Cases[] = {
        {"terminal closed, MEncoder task", SIGHUP, {"--to", "AVI", "--set", "VideoEncodeQuality=veqVeryHigh"}},
        {"terminal closed, two passes", SIGHUP, {"--to", "HDVideo"}},
        {"killed, MEncoder task", SIGKILL, {"--to", "AVI", "--set", "VideoEncodeQuality=veqVeryHigh"}},
        {"killed, two passes", SIGKILL, {"--to", "HDVideo"}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        QDir().mkpath(Temp);
        E2E::TRun Run;
        Run.Args = C.Args + QStringList{"--exists", "overwrite", "long.avi"};
        Run.WorkDir = Src;
        Run.Env = {"TMPDIR=" + Temp};
        const auto Proc = E2E::Start(Run);
        ASSERT_TRUE(Proc->waitForStarted());
        const int Seen = E2E::WaitForProgress(*Proc, Run);
        ASSERT_GE(Seen, 0) << "no progress: " << Run.Out.toStdString();
        ASSERT_LT(Seen, 90) << "the conversion ended before the signal";
        ::kill(pid_t(Proc->processId()), C.Signal);
        ASSERT_TRUE(Proc->waitForFinished(30000));
        E2E::Collect(*Proc, Run);
        if (C.Signal == SIGHUP) {
            EXPECT_EQ(Run.ExitCode, 1);
            EXPECT_TRUE(Run.Err.contains("Cancelled")) << Run.Err.toStdString();
        } else {
            EXPECT_EQ(Proc->exitStatus(), QProcess::CrashExit);
        }
        EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty()) << Run.Out.toStdString();
        // No encoder goes on writing in the background.
        const QStringList Left = E2E::ProcessesLeft(Long);
        EXPECT_TRUE(Left.isEmpty()) << Left.join("\n").toStdString();
        // Neither the private output nor the statistics folder stays behind (after a SIGKILL the
        // watcher removes them a moment after the converter's end).
        QStringList Stray;
        for (int Try = 0; Try < 40; ++Try) {
            Stray = FilesIn(Src) + FilesIn(Temp);
            if (Stray == QStringList{"clip.avi", "clip.mp4", "long.avi"})
                break;
            QThread::msleep(50);
        }
        EXPECT_EQ(Stray, (QStringList{"clip.avi", "clip.mp4", "long.avi"}));
        ExpectOriginalsKept();
    }
}

TEST_F(DataSafety, TwoRunsWritingOneNameNeverMakeOneCorruptFile)
{
    ASSERT_TRUE(TestSupport::MakeAVClip(Src + "/two.avi", 320, 240, 4.0));
    const struct
    {
        const char *Mode;
        QStringList Outputs;   // what the folder holds afterwards
        const char *OtherSays; // what one of the runs reports
    } Modes[] = {
        {"overwrite", {"two.avi"}, "converted: "},
        {"rename", {"two.avi", "two0.avi"}, "converted: "},
        {"skip", {"two.avi"}, "skipped: "},
    };
    for (const auto &Mode : Modes) {
        for (const char *Target : {"AVI", "HDVideo"}) {
            SCOPED_TRACE(std::string(Mode.Mode) + " " + Target);
            const QString Folder = Out + "/" + Mode.Mode + "-" + Target;
            std::vector<E2E::TRun> Runs(2);
            for (E2E::TRun &Run : Runs) {
                Run.Args = {"--to", Target, "--exists", Mode.Mode, "--output", Folder, "two.avi"};
                Run.WorkDir = Src;
            }
            E2E::RunAll(Runs, 2);
            for (const E2E::TRun &Run : Runs)
                EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
            EXPECT_TRUE((Runs[0].Out + Runs[1].Out).contains(Mode.OtherSays));
            EXPECT_EQ(FilesIn(Folder), Mode.Outputs);
            for (const QString &File : FilesIn(Folder))
                EXPECT_TRUE(DecodesCleanly(Folder + "/" + File)) << File.toStdString();
        }
    }
    ExpectOriginalsKept();
}

namespace {

// A file system of its own of Bytes at Path (a tmpfs), taken away again by the destructor.
// Mounting needs root (as in CI); Mounted() is false where it is not allowed.
class TSmallDisk
{
public:
    TSmallDisk(const QString &Path, qint64 Bytes) : FPath(Path)
    {
        QDir().mkpath(Path);
        FMounted = TestSupport::Run("mount", {"-t", "tmpfs", "-o", QString("size=%1").arg((Bytes + 4095) / 4096 * 4096),
                                              "tmpfs", Path}) == 0;
    }
    ~TSmallDisk()
    {
        if (FMounted)
            TestSupport::Run("umount", {FPath});
    }
    bool Mounted() const { return FMounted; }

private:
    QString FPath;
    bool FMounted = false;
};

constexpr const char *NoMount = "no small file system can be mounted here (mounting a tmpfs needs root)";

// The play time of the longest stream of a file by ffprobe; 0 when unreadable.
double PlaySeconds(const QString &Path)
{
    QString Out;
    TestSupport::Run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", Path},
                     &Out);
    return Out.trimmed().toDouble();
}

} // namespace

// A disk that fills up while the output is written: every target reports the failure with the
// disk as its cause, and whatever the conversion was to do with the original (replace it with the
// result, or move it to the trash once converted), the original stays as it was.
TEST_F(DataSafety, DiskFullPartWayIsAFailureForEveryTargetAndTheOriginalStays)
{
    const QString Movie = Dir.filePath("movie.avi");
    ASSERT_TRUE(TestSupport::MakeClip(Movie, {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=8", "-f",
                                              "lavfi", "-i", "sine=duration=8", "-c:v", "mpeg4", "-q:v", "8"}));
    const QByteArray Bytes = TestSupport::ReadFile(Movie);
    const QByteArray Original = Hash(Movie);
    const char *const Targets[] = {"AVI", "MPEG",    "WMV",     "FLV",     "MP4",   "3GP",
                                   "MP3", "HDVideo", "HomeDVD", "_iPhone", "dev:17"};
    const QStringList Sets{"--set", "VideoEncodeQuality=veqVeryHigh"};
    int Mounted = 0;
    for (const char *Target : Targets) {
        SCOPED_TRACE(Target);
        // The whole result, written where there is room, tells how much room to leave: half of it.
        E2E::TRun Full;
        Full.Args = QStringList{"--to", Target, "--output", Out + "/" + Target} + Sets + QStringList{Movie};
        E2E::RunOne(Full);
        ASSERT_EQ(Full.ExitCode, 0) << Full.Err.toStdString();
        const QStringList Written = E2E::ConvertedFiles(Full.Out);
        ASSERT_EQ(Written.size(), 1) << Full.Out.toStdString();
        const qint64 Size = QFileInfo(Written.first()).size();
        EXPECT_NEAR(PlaySeconds(Written.first()), 8.0, 0.5) << "a complete result has the source's length";

        for (const bool DeleteOriginals : {false, true}) {
            SCOPED_TRACE(DeleteOriginals ? "with DeleteOriginals" : "result beside or onto the source");
            const QString Disk = Dir.filePath(QString("disk-%1-%2").arg(Target).arg(DeleteOriginals));
            TSmallDisk Small(Disk, Bytes.size() + Size / 2 + 4096);
            if (!Small.Mounted())
                GTEST_SKIP() << NoMount;
            ++Mounted;
            WriteFile(Disk + "/movie.avi", Bytes);
            E2E::TRun Run;
            Run.Args = QStringList{"--to", Target, "--exists", "overwrite"} + Sets;
            if (DeleteOriginals)
                Run.Args += QStringList{"--set", "DeleteOriginals=true"};
            Run.Args += "movie.avi";
            Run.WorkDir = Disk;
            Run.Env = {"XDG_DATA_HOME=" + Dir.filePath("data")};
            E2E::RunOne(Run);
            EXPECT_EQ(Run.ExitCode, 1) << Run.Out.toStdString() << Run.Err.toStdString();
            EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty()) << Run.Out.toStdString();
            EXPECT_TRUE(Run.Err.contains(QString("There is no space left in \"%1").arg(Disk))) << Run.Err.toStdString();
            EXPECT_EQ(Hash(Disk + "/movie.avi"), Original);
            EXPECT_EQ(FilesIn(Disk), QStringList{"movie.avi"});
        }
    }
    EXPECT_GT(Mounted, 0);
}

// "No space left" is the cause only when a write or the encoder says so: a damaged source in a
// folder with little room fails for what it is, and a two-pass run whose temporary folder fills
// up names that folder, not the output's.
TEST_F(DataSafety, NoSpaceIsNamedWhenAndWhereTheDiskIsFull)
{
    const QString Nearly = Dir.filePath("nearly");
    TSmallDisk Small(Nearly, 1 << 20);
    if (!Small.Mounted())
        GTEST_SKIP() << NoMount;
    WriteFile(Nearly + "/damaged.avi", QByteArray("RIFF\x10\x00\x00\x00"
                                                  "AVI LIST") +
                                           QByteArray(2000, 'x'));
    // Fill all but about 100 KiB.
    WriteFile(Nearly + "/filler", QByteArray((1 << 20) - 100 * 1024 - 8192, 'f'));
    for (const char *Target : {"AVI", "MP4", "MPEG"}) {
        SCOPED_TRACE(Target);
        E2E::TRun Run;
        Run.Args = {"--to", Target, "--exists", "overwrite", "damaged.avi"};
        Run.WorkDir = Nearly;
        E2E::RunOne(Run);
        EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
        EXPECT_FALSE(Run.Err.contains("no space left", Qt::CaseInsensitive)) << Run.Err.toStdString();
    }

    // Room for the output, none for the statistics of the two passes.
    const QString Temp = Dir.filePath("tmp");
    TSmallDisk TinyTemp(Temp, 8192);
    ASSERT_TRUE(TinyTemp.Mounted());
    ASSERT_TRUE(TestSupport::MakeAVClip(Src + "/hd.avi", 640, 480, 4.0));
    E2E::TRun Run;
    Run.Args = {"--to", "HDVideo", "--output", Out + "/hd", "hd.avi"};
    Run.WorkDir = Src;
    Run.Env = {"TMPDIR=" + Temp};
    E2E::RunOne(Run);
    EXPECT_EQ(Run.ExitCode, 1) << Run.Err.toStdString();
    EXPECT_TRUE(Run.Err.contains(QString("There is no space left in \"%1").arg(Temp))) << Run.Err.toStdString();
    EXPECT_FALSE(Run.Err.contains(QString("There is no space left in \"%1").arg(Out))) << Run.Err.toStdString();
    EXPECT_TRUE(FilesIn(Out + "/hd").isEmpty());
}

namespace {

// Makes a listening Unix socket at Path; the descriptor is closed by the caller.
int MakeSocket(const QString &Path)
{
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const QByteArray Name = QFile::encodeName(Path);
    if (Fd < 0 || size_t(Name.size()) >= sizeof Address.sun_path)
        return -1;
    std::memcpy(Address.sun_path, Name.constData(), size_t(Name.size()) + 1);
    if (::bind(Fd, reinterpret_cast<sockaddr *>(&Address), sizeof Address) != 0) {
        ::close(Fd);
        return -1;
    }
    return Fd;
}

// What is at Path: "fifo", "socket", "link to /dev/null" or "other".
QString KindOf(const QString &Path)
{
    struct stat St;
    const QByteArray Name = QFile::encodeName(Path);
    if (::lstat(Name.constData(), &St) != 0)
        return "missing";
    if (S_ISFIFO(St.st_mode))
        return "fifo";
    if (S_ISSOCK(St.st_mode))
        return "socket";
    if (S_ISLNK(St.st_mode))
        return "link to " + QFile::symLinkTarget(Path);
    return "other";
}

} // namespace

// A pipe, a socket or a link to a device at the output's name is never replaced: not by a
// conversion, a join or a thumbnail, whether or not replacing was allowed.
TEST_F(DataSafety, OutputNameThatIsNoRegularFileIsNeverReplaced)
{
    const QString Special = Dir.filePath("special");
    QDir().mkpath(Special);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Special + "/fifo.avi").constData(), 0600), 0);
    const int Socket = MakeSocket(Special + "/socket.avi");
    ASSERT_GE(Socket, 0);
    ASSERT_TRUE(QFile::link("/dev/null", Special + "/null.avi"));
    const QStringList Names{"fifo", "socket", "null"};
    const QStringList Kinds{"fifo", "socket", "link to /dev/null"};
    for (int I = 0; I < Names.size(); ++I) {
        const QString Name = Names[I];
        const QString Path = Special + "/" + Name + ".avi";
        for (const bool Overwrite : {false, true}) {
            SCOPED_TRACE((Name + (Overwrite ? " --exists overwrite" : "")).toStdString());
            const QStringList Exists = Overwrite ? QStringList{"--exists", "overwrite"} : QStringList{};
            // The source is named like the special file, so its output takes that name.
            QFile::remove(Src + "/" + Name + ".mp4");
            ASSERT_TRUE(QFile::copy(Src + "/clip.mp4", Src + "/" + Name + ".mp4"));
            const QStringList Runs[] = {
                QStringList{"--to", "AVI", "--output", Special} + Exists + QStringList{Name + ".mp4"},
                QStringList{"--to", "Join", "--output", Path} + Exists + QStringList{"clip.avi", "clip.mp4"},
                QStringList{"--thumbnail"} + Exists + QStringList{"clip.mp4", Path},
            };
            for (const QStringList &Args : Runs) {
                SCOPED_TRACE(Args.join(' ').toStdString());
                const E2E::TRun Run = Convert(Args);
                EXPECT_EQ(Run.ExitCode, 1) << Run.Out.toStdString() << Run.Err.toStdString();
                EXPECT_TRUE(Run.Err.contains("is not a regular file")) << Run.Err.toStdString();
                EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty());
                EXPECT_EQ(KindOf(Path), Kinds[I]);
            }
            QFile::remove(Src + "/" + Name + ".mp4");
        }
    }
    ::close(Socket);
    struct stat Null;
    ASSERT_EQ(::stat("/dev/null", &Null), 0);
    EXPECT_TRUE(S_ISCHR(Null.st_mode));
    EXPECT_EQ(FilesIn(Special), (QStringList{"fifo.avi", "null.avi", "socket.avi"}));
    ExpectOriginalsKept();
}

// A converted file gets the mode any program's new file gets (0666 less the umask), also though
// it is written under a private name first; a result that replaces a file keeps that file's mode.
TEST_F(DataSafety, OutputsHaveTheModeOfANewFileOrOfTheFileTheyReplace)
{
    const struct
    {
        mode_t Umask;
        mode_t NewMode;
    } Masks[] = {{022, 0644}, {077, 0600}, {027, 0640}};
    const mode_t Saved = ::umask(022);
    for (const auto &M : Masks) {
        SCOPED_TRACE(QString::number(M.Umask, 8).toStdString());
        ::umask(M.Umask);
        const QString Folder = Out + "/mask" + QString::number(M.Umask, 8);
        const struct
        {
            QStringList Args;
            QString Result; // empty: the file the run reports as converted
        } Runs[] = {
            {{"--to", "AVI", "--output", Folder + "/avi", "clip.mp4"}, ""},
            {{"--to", "HDVideo", "--output", Folder + "/hd", "clip.avi"}, ""},
            {{"--to", "MP4", "--output", Folder + "/mp4", "clip.avi"}, ""},
            {{"--to", "Join", "--output", Folder + "/joined.avi", "clip.avi", "clip.avi"}, Folder + "/joined.avi"},
            {{"--thumbnail", "clip.mp4", Folder + "/thumb.png"}, Folder + "/thumb.png"},
        };
        QDir().mkpath(Folder);
        for (const auto &R : Runs) {
            SCOPED_TRACE(R.Args.join(' ').toStdString());
            const E2E::TRun Run = Convert(R.Args);
            EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
            const QString Result = R.Result.isEmpty() ? E2E::ConvertedFiles(Run.Out).value(0) : R.Result;
            struct stat St;
            ASSERT_EQ(::stat(QFile::encodeName(Result).constData(), &St), 0) << Run.Out.toStdString();
            EXPECT_EQ(St.st_mode & 0777, M.NewMode) << QString::number(St.st_mode & 0777, 8).toStdString();
        }
    }
    // Replaced in place: the source's mode stays, whatever the umask.
    ::umask(022);
    const QString InPlace = Src + "/inplace.avi";
    ASSERT_TRUE(QFile::copy(Src + "/clip.avi", InPlace));
    for (const mode_t Mode : {mode_t(0640), mode_t(0604), mode_t(0600)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(InPlace).constData(), Mode), 0);
        const QByteArray Before = Hash(InPlace);
        const E2E::TRun Run = Convert({"--to", "AVI", "--exists", "overwrite", "inplace.avi"});
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
        EXPECT_NE(Hash(InPlace), Before) << "the source was replaced by its result";
        struct stat St;
        ASSERT_EQ(::stat(QFile::encodeName(InPlace).constData(), &St), 0);
        EXPECT_EQ(St.st_mode & 0777, Mode) << QString::number(St.st_mode & 0777, 8).toStdString();
    }
    ::umask(Saved);
}
