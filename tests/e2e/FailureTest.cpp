// What a user sees when things go wrong: sources that are not video, cancelling in the middle,
// existing output files, awkward file names, joins without an output name, and the side files
// of two-pass runs.
#include "tests/e2e/E2ESupport.h"
#include "tests/engine/tasks/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using TestSupport::WriteFile;

using E2E::Hash;

QStringList FilesIn(const QString &Folder)
{
    // Names only, sorted, with hidden entries and subfolders included, so a leftover folder counts
    // as well.
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file below Folder, in all its subfolders.
QStringList FilesBelow(const QString &Folder)
{
    QStringList Files;
    // Files only and full paths; an empty folder does not show here, which is why the two-pass
    // test also checks FilesIn.
    QDirIterator It(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext())
        Files.append(It.next());
    return Files;
}

// Each test gets a fresh temporary folder whose src holds clip.avi made by MakeAVClip. Out is
// never created here, so a test can check whether the converter made it.
class Failures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Src = Dir.filePath("src");
        Out = Dir.filePath("out");
        QDir().mkpath(Src);
        ASSERT_TRUE(TestSupport::MakeAVClip(Src + "/clip.avi", 160, 120, 2.0));
    }

    // Runs in Src so relative source names resolve there, and blocks until the run ends or
    // RunOne's limit passes.
    E2E::TRun Convert(const QStringList &Args)
    {
        E2E::TRun Run;
        Run.Args = Args;
        Run.WorkDir = Src;
        E2E::RunOne(Run);
        return Run;
    }

    QTemporaryDir Dir;
    QString Src, Out;
};

} // namespace

TEST_F(Failures, CorruptSourceShowsItsCauseTheCommandAndTheToolsWordsAndTheRunGoesOn)
{
    // 64 KiB filled by a fixed formula, so every run writes the same bytes.
    QByteArray Garbage(64 * 1024, '\0');
    for (int I = 0; I < Garbage.size(); ++I)
        Garbage[I] = char((I * 131 + I / 7) & 0xff);
    WriteFile(Src + "/bad.avi", Garbage);
    // For each target, the error names a fragment of the command line that failed and the output
    // path it would have written.
    const struct
    {
        const char *Target;
        const char *Tool;   // the command line in the message
        const char *ExtOut; // the output it names
        const char *Good;   // the output of the good file after it
    } Cases[] = {
        {"AVI", "drv2.mv", "bad.avi", "clip.avi"},
        {"_iPhone", "drv.mv -i \"", "bad.mp4", "clip.mp4"},
        {"HDVideo", "drv.mv -i \"", "bad.avi", "clip.avi"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Target);
        const QString Folder = Out + "/" + Case.Target;
        // The bad file comes before the good one, so the checks show that a failure does not stop
        // the later file.
        const E2E::TRun Run = Convert({"--to", Case.Target, "--output", Folder, "bad.avi", "clip.avi"});
        EXPECT_EQ(Run.ExitCode, 1);
        // The cause comes first, in the user's words.
        EXPECT_TRUE(Run.Err.contains("error: " + Src + "/bad.avi: The source is not a media file, or it is damaged\n"))
            << Run.Err.toStdString();
        EXPECT_TRUE(Run.Err.contains(Case.Tool)) << Run.Err.toStdString();
        EXPECT_TRUE(Run.Err.contains(Folder + "/" + Case.ExtOut)) << Run.Err.toStdString();
        // The tool's own words follow the command line.
        EXPECT_TRUE(Run.Err.contains("Invalid data") || Run.Err.contains("rror")) << Run.Err.toStdString();
        // The run went on with the good file; nothing is left of the bad one; the last line sums up.
        EXPECT_EQ(E2E::ConvertedFiles(Run.Out), QStringList{Folder + "/" + Case.Good}) << Run.Out.toStdString();
        // Only the good file's output is in the folder; nothing partial of bad.avi stays.
        EXPECT_EQ(FilesIn(Folder), QStringList{Case.Good});
        EXPECT_TRUE(Run.Err.endsWith(
            "\n1 of 2 files converted; failed: bad.avi (The source is not a media file, or it is damaged)\n"))
            << Run.Err.toStdString();
    }
}

TEST_F(Failures, SourcesThatAreNotVideoFailWithAClearMessage)
{
    WriteFile(Src + "/menu.bup", "not a video");
    WriteFile(Src + "/tiny.vob", "not a video either");
    WriteFile(Src + "/movie.swf", "FWS");
    // Made from a single picture source, so the clip has video but no audio stream.
    ASSERT_TRUE(TestSupport::MakeClip(Src + "/silent.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:duration=1"}));
    const struct
    {
        const char *Name;
        QStringList Args;
        const char *Message;
    } Cases[] = {
        {"missing file", {"--to", "AVI", "gone.avi"}, "Cannot find the source file"},
        {"missing file, FFmpeg task", {"--to", "MP3", "gone.avi"}, "Cannot find the source file"},
        {"DVD backup file", {"--to", "AVI", "menu.bup"}, "DVD backup file"},
        {"small vob without video", {"--to", "MPEG", "tiny.vob"}, "holds no video"},
        {"Flash file", {"--to", "FLV", "movie.swf"}, "Flash files (swf) cannot be converted"},
        {"DVD ripping", {"--to", "RipDVD", "clip.avi"}, "Ripping DVDs is not supported"},
        {"audio target from a silent video",
         {"--to", "MP3", "silent.mp4"},
         ": The source has no audio for an audio target\n"},
        {"join without a file name",
         {"--to", "Join", "--output", Src, "clip.avi", "clip.avi"},
         "Choose a file name for the joined video"},
    };
    // The hash taken before the cases lets the end of the test prove that no case wrote over the
    // source.
    const QByteArray Before = Hash(Src + "/clip.avi");
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The output folder does not exist yet (a join's own --output names an existing one).
        const E2E::TRun Run = Convert(QStringList{"--output", Out} + Case.Args);
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_TRUE(Run.Err.contains(Case.Message)) << Run.Err.toStdString();
        EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty()) << Run.Out.toStdString();
        // Not even the output folder was made for a run that wrote nothing.
        EXPECT_FALSE(QFileInfo::exists(Out)) << FilesIn(Out).join(", ").toStdString();
    }
    // Nothing was written over a source either (a join without a name would have taken the
    // first source for its output).
    EXPECT_EQ(Hash(Src + "/clip.avi"), Before);
    // The exact list shows that no case added a file to Src, which is where a join without a name
    // would have written.
    EXPECT_EQ(FilesIn(Src), (QStringList{"clip.avi", "menu.bup", "movie.swf", "silent.mp4", "tiny.vob"}));
}

TEST_F(Failures, JoinWritesEverySourceIntoTheNamedFile)
{
    ASSERT_TRUE(TestSupport::MakeAVClip(Src + "/second.avi", 160, 120, 2.0));
    // For Join, --output names the file itself rather than a folder.
    const E2E::TRun Run = Convert({"--to", "Join", "--output", Out + "/joined.avi", "clip.avi", "second.avi"});
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
    EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).contains(Out + "/joined.avi")) << Run.Out.toStdString();
    const E2E::TProbe Probe = E2E::Probe(Out + "/joined.avi");
    EXPECT_EQ(Probe.VideoCodec, "mpeg4");
    QString Duration;
    TestSupport::Run(
        "ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", Out + "/joined.avi"},
        &Duration);
    // Two 2 s sources should give about 4 s; 3.5 leaves room for small losses at the joins.
    EXPECT_GT(Duration.trimmed().toDouble(), 3.5);
}

TEST_F(Failures, ExistingOutputFollowsThePolicyWithBothEncoders)
{
    const struct
    {
        const char *Target;
        const char *Output;
        const char *Renamed;
    } Targets[] = {{"AVI", "clip.avi", "clip0.avi"}, {"_iPhone", "clip.mp4", "clip0.mp4"}};
    const struct
    {
        const char *Mode;
        int ExitCode;
        bool Replaced; // the existing file was overwritten
        bool Renamed;  // the output took the next free name
        const char *Says;
    } Modes[] = {
        {"skip", 0, false, false, "skipped: "},       {"ask", 0, false, false, "--exists ask needs a terminal"},
        {"overwrite", 0, true, false, "converted: "}, {"rename", 0, false, true, "converted: "},
        {"cancel", 1, false, false, "run cancelled"},
    };
    for (const auto &Target : Targets) {
        for (const auto &Mode : Modes) {
            SCOPED_TRACE(std::string(Target.Target) + " " + Mode.Mode);
            // Each target and mode pair has its own folder, so no case sees an earlier case's
            // output.
            const QString Folder = Out + "/" + Target.Target + "-" + Mode.Mode;
            QDir().mkpath(Folder);
            const QString Existing = Folder + "/" + Target.Output;
            WriteFile(Existing, "an earlier result the user keeps");
            const E2E::TRun Run =
                Convert({"--to", Target.Target, "--output", Folder, "--exists", Mode.Mode, "clip.avi"});
            EXPECT_EQ(Run.ExitCode, Mode.ExitCode) << Run.Err.toStdString();
            EXPECT_TRUE((Run.Out + Run.Err).contains(Mode.Says)) << Run.Out.toStdString() << Run.Err.toStdString();
            // Kept is true only while the file still holds exactly the text written above.
            const bool Kept = Hash(Existing) ==
                              QCryptographicHash::hash("an earlier result the user keeps", QCryptographicHash::Sha1);
            EXPECT_EQ(Kept, !Mode.Replaced);
            if (Mode.Replaced) {
                // A replaced file must be a readable media file, not just different bytes.
                EXPECT_TRUE(E2E::Probe(Existing).Ok);
            }
            EXPECT_EQ(QFileInfo::exists(Folder + "/" + Target.Renamed), Mode.Renamed);
        }
    }
}

TEST_F(Failures, AwkwardFileNamesConvert)
{
    // Blanks, quotes, shell characters, non-ASCII letters and a leading dash, which needs the "--"
    // below to be read as a name.
    const char *Names[] = {"with blank.avi", "quote\"d.avi", "dollar$HOME.avi",    "semi;colon&amp.avi",
                           "Видео 東京.avi", "-dash.avi",    "'single' `tick`.avi"};
    std::vector<E2E::TRun> Runs;
    std::vector<QString> Expected;
    for (const char *Name : Names) {
        const QString File = QString::fromUtf8(Name);
        ASSERT_TRUE(QFile::copy(Src + "/clip.avi", Src + "/" + File));
        // Drops the 4 characters of ".avi".
        const QString Base = File.left(File.size() - 4);
        for (const char *Target : {"AVI", "_iPhone"}) {
            E2E::TRun Run;
            const QString Folder = Out + "/" + Target;
            // Relative names after "--", as a shell user types them.
            Run.Args = {"--to", Target, "--output", Folder, "--", File};
            Run.WorkDir = Src;
            Runs.push_back(Run);
            Expected.push_back(Folder + "/" + Base + (QString(Target) == "AVI" ? ".avi" : ".mp4"));
        }
    }
    // 7 names × 2 targets give 14 runs, started in parallel.
    E2E::RunAll(Runs);
    for (size_t I = 0; I < Runs.size(); ++I) {
        SCOPED_TRACE(Expected[I].toStdString());
        EXPECT_EQ(Runs[I].ExitCode, 0) << Runs[I].Err.toStdString();
        EXPECT_EQ(E2E::ConvertedFiles(Runs[I].Out), QStringList{Expected[I]});
        EXPECT_TRUE(E2E::Probe(Expected[I]).Ok);
    }
    // No stray file appeared anywhere a misread name could have put one.
    EXPECT_EQ(FilesIn(Src).size(), qsizetype(std::size(Names)) + 1);
    EXPECT_EQ(FilesIn(Out + "/AVI").size(), qsizetype(std::size(Names)));
}

TEST_F(Failures, TwoPassStatisticsStayInAPrivateFolderOfEachRun)
{
    // Two HD conversions at once, of sources with the same name, from one current folder.
    ASSERT_TRUE(QDir().mkpath(Src + "/other"));
    // A different size from clip.avi, so the widths at the end show which source each output came
    // from.
    ASSERT_TRUE(TestSupport::MakeAVClip(Src + "/other/clip.avi", 320, 240, 2.0));
    const QString Work = Dir.filePath("work"), Temp = Dir.filePath("tmp");
    QDir().mkpath(Work);
    QDir().mkpath(Temp);
    std::vector<E2E::TRun> Runs(2);
    Runs[0].Args = {"--to", "HDVideo", "--output", Out + "/a", Src + "/clip.avi"};
    Runs[1].Args = {"--to", "HDVideo", "--output", Out + "/b", Src + "/other/clip.avi"};
    for (E2E::TRun &Run : Runs) {
        Run.WorkDir = Work;
        // Points the runs' temporary files into Temp, where the checks below can look for
        // leftovers.
        Run.Env = {"TMPDIR=" + Temp};
    }
    // Exactly two at once, so both conversions run side by side.
    E2E::RunAll(Runs, 2);
    for (const E2E::TRun &Run : Runs)
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    // 160 in a and 320 in b show that neither run picked up the other's files.
    EXPECT_EQ(E2E::Probe(Out + "/a/clip.avi").Width, 160);
    EXPECT_EQ(E2E::Probe(Out + "/b/clip.avi").Width, 320);
    EXPECT_TRUE(FilesIn(Work).isEmpty()) << FilesIn(Work).join(", ").toStdString();
    EXPECT_TRUE(FilesBelow(Temp).isEmpty()) << FilesBelow(Temp).join(", ").toStdString();
    // Not even an empty folder of the front end stays behind.
    EXPECT_TRUE(FilesIn(Temp).isEmpty()) << FilesIn(Temp).join(", ").toStdString();
    // The build's bin folder is checked too, for any file with "2pass" in its name.
    for (const QString &File : FilesIn(TestSupport::BinDir()))
        EXPECT_FALSE(File.contains("2pass")) << File.toStdString();
}

TEST_F(Failures, CancelEndsTheEncoderAndReportsNothingConverted)
{
    // Long enough that the conversion is still going when the signal comes.
    ASSERT_TRUE(TestSupport::MakeClip(
        Src + "/long.avi", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=90", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100:duration=90", "-shortest", "-q:v", "10"}));
    const struct
    {
        const char *Name;
        QStringList Args;
    } Cases[] = {
        {"MEncoder task", {"--to", "AVI", "--set", "VideoEncodeQuality=veqVeryHigh"}},
        {"FFmpeg task, two passes", {"--to", "HDVideo"}},
    };
    int Case = 0;
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // The counter gives each case its own folder: cancel1, cancel2.
        const QString Folder = Out + QStringLiteral("/cancel%1").arg(++Case);
        E2E::TRun Run;
        Run.Args = C.Args + QStringList{"--output", Folder, Src + "/long.avi"};
        // Started directly rather than through RunOne, because the signal has to arrive while the
        // run is going on.
        const auto Proc = E2E::Start(Run);
        ASSERT_TRUE(Proc->waitForStarted());
        // Wait for the encoder's first progress, then interrupt as Ctrl-C does.
        const int Seen = E2E::WaitForProgress(*Proc, Run);
        ASSERT_GE(Seen, 0) << "no progress: " << Run.Out.toStdString();
        // At 90 % or more, the run may well finish before the signal lands.
        ASSERT_LT(Seen, 90) << "the conversion ended before it could be cancelled";
        ::kill(pid_t(Proc->processId()), SIGINT);
        ASSERT_TRUE(Proc->waitForFinished(30000));
        // Collect appends whatever output came after WaitForProgress read Run.Out.
        E2E::Collect(*Proc, Run);

        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_TRUE(Run.Err.contains("Cancelled")) << Run.Err.toStdString();
        EXPECT_FALSE(Run.Err.contains("error:")) << "a cancelled run is no failure: " << Run.Err.toStdString();
        EXPECT_TRUE(E2E::ConvertedFiles(Run.Out).isEmpty()) << Run.Out.toStdString();
        EXPECT_TRUE(FilesIn(Folder).isEmpty()) << "partial output left: " << FilesIn(Folder).join(", ").toStdString();
        // No encoder keeps running for the cancelled file.
        const QStringList Left = E2E::ProcessesLeft(Src + "/long.avi");
        EXPECT_TRUE(Left.isEmpty()) << Left.join("\n").toStdString();
    }
}
