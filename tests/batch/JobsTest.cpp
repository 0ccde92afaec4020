// Several files converted at once by tarsier-convert --jobs, with real encoders and tiny clips.

#include "tests/e2e/E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

// Lets gtest show a QString in failure messages, such as the OutFiles() comparisons, as quoted
// UTF-8 text.
void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}

namespace {

class Jobs : public ::testing::Test
{
protected:
    // Makes the one short clip that every test of the suite copies, so the clip is encoded once
    // and not once per test.
    static void SetUpTestSuite()
    {
        Clips = new QTemporaryDir;
        ASSERT_TRUE(TestSupport::MakeAVClip(Clips->filePath("clip.mp4"), 160, 120, 1.0));
    }
    static void TearDownTestSuite()
    {
        // Deleting the folder removes it and its clip; the null pointer lets a later run of the
        // suite make a new one.
        delete Clips;
        Clips = nullptr;
    }

    // Copies the clip to each of Names below the test's folder.
    QStringList Sources(const QStringList &Names)
    {
        QStringList Paths;
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        for (const QString &Name : Names) {
            const QString Path = Dir.filePath(Name);
            // The parent folder is made first, so names such as "a/x.mp4" get their own subfolder.
            QDir().mkpath(QFileInfo(Path).path());
            EXPECT_TRUE(QFile::copy(Clips->filePath("clip.mp4"), Path));
            Paths.append(Path);
        }
        return Paths;
    }

    QStringList OutFiles() const
    {
        // Only files are listed, hidden ones included, sorted by name, so a leftover temporary
        // file would break the comparisons. A missing "out" folder gives an empty list.
        QStringList Names = QDir(Dir.filePath("out")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        return Names;
    }

    // Shared by all tests and owned by SetUpTestSuite/TearDownTestSuite, while Dir is a fresh
    // folder for each test.
    static inline QTemporaryDir *Clips = nullptr;
    QTemporaryDir Dir;
};

const QStringList Fast = {"--to", "MP4", "--set", "VideoEncodeQuality=veqFast"};

TEST_F(Jobs, SourcesOfOneNameGetTheirOwnNamesWhateverFinishesFirst)
{
    // Three sources share the name x.mp4 and an x.mp4 is in the output folder already. The names
    // are chosen before any encoder starts, in the order of the command line, whichever file
    // finishes first.
    const struct
    {
        const char *Exists;
        QStringList Written; // the output folder afterwards
        const char *OldKept; // the old x.mp4 stays
        // How many sources the summary counts as converted, and how many distinct paths
        // E2E::ConvertedFiles must report.
        int Converted;
    } Cases[] = {
        {"rename", {"x.mp4", "x0.mp4", "x1.mp4", "x2.mp4", "y.mp4"}, "old", 4},
        {"overwrite", {"x.mp4", "x0.mp4", "x1.mp4", "y.mp4"}, nullptr, 4},
        // Each of the three finds x.mp4 on the disk: none takes a name of its own.
        {"skip", {"x.mp4", "y.mp4"}, "old", 1},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Exists);
        // Dir is reused by all three cases, so the output folder is emptied and made again before
        // each one.
        QDir(Dir.filePath("out")).removeRecursively();
        QDir().mkpath(Dir.filePath("out"));
        QFile Old(Dir.filePath("out/x.mp4"));
        ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
        // The bytes "old" let the check after the run tell whether the earlier x.mp4 was kept or
        // replaced.
        Old.write("old");
        Old.close();
        const QStringList Src = Sources({"a/x.mp4", "b/x.mp4", "c/x.mp4", "y.mp4"});
        E2E::TRun Run;
        Run.Args = Fast + QStringList{"--exists", C.Exists, "--jobs", "3", "--output", Dir.filePath("out")} + Src;
        E2E::RunOne(Run);
        EXPECT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
        EXPECT_EQ(OutFiles(), C.Written);
        EXPECT_TRUE(Run.Out.contains(QStringLiteral("%1 of 4 files converted").arg(C.Converted)))
            << Run.Out.toStdString();
        QFile Kept(Dir.filePath("out/x.mp4"));
        ASSERT_TRUE(Kept.open(QIODevice::ReadOnly));
        // With "overwrite" the first x source replaces x.mp4, so the file must now probe as a real
        // video. The other two x sources still get x0 and x1.
        if (C.OldKept)
            EXPECT_EQ(Kept.readAll(), C.OldKept);
        else
            EXPECT_TRUE(E2E::Probe(Dir.filePath("out/x.mp4")).Ok);
        // Every converted file is named once, every source's progress reaches its end.
        const QStringList Converted = E2E::ConvertedFiles(Run.Out);
        EXPECT_EQ(QSet<QString>(Converted.cbegin(), Converted.cend()).size(), C.Converted);
        for (const QString &File : Converted)
            EXPECT_TRUE(E2E::Probe(File).Ok) << File.toStdString();
        for (const QString &S : Src) {
            if (!Run.Out.contains("skipped: " + S)) {
                // The trailing newline makes the match end with the whole source path.
                EXPECT_TRUE(Run.Out.contains("progress: 100% " + S + "\n")) << S.toStdString();
            }
        }
        // QFile::copy does not replace an existing file, so the sources are removed for the next
        // case's Sources() call.
        for (const QString &S : Src)
            QFile::remove(S);
    }
}

TEST_F(Jobs, AFailedFileIsNamedAndTheOthersAreConverted)
{
    QStringList Src = Sources({"one.mp4", "two.mp4", "three.mp4"});
    QFile Broken(Dir.filePath("broken.mp4"));
    ASSERT_TRUE(Broken.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' are not a media file, so this source is bound to fail.
    Broken.write(QByteArray(4096, 'x'));
    Broken.close();
    // Put second on the command line, so the failure comes between sources that must still be
    // converted.
    Src.insert(1, Broken.fileName());
    E2E::TRun Run;
    Run.Args = Fast + QStringList{"--jobs", "2", "--output", Dir.filePath("out")} + Src;
    E2E::RunOne(Run);
    // Exit code 1 when any source failed, even though the other three were written.
    EXPECT_EQ(Run.ExitCode, 1);
    EXPECT_TRUE(Run.Err.contains(QRegularExpression("3 of 4 files converted; failed: .*broken.mp4 \\(")))
        << Run.Err.toStdString();
    EXPECT_TRUE(Run.Err.contains("error: " + Broken.fileName() + ": ")) << Run.Err.toStdString();
    // No output file exists for broken.mp4.
    EXPECT_EQ(OutFiles(), (QStringList{"one.mp4", "three.mp4", "two.mp4"}));
}

TEST_F(Jobs, CancelEndsEveryRunningFileAndLeavesNothing)
{
    // Longer clips, so that the signal comes while both encoders run.
    const QString Long = Dir.filePath("long.mp4");
    // 320x240 and 8.0 where the shared clip uses 160x120 and 1.0.
    ASSERT_TRUE(TestSupport::MakeAVClip(Long, 320, 240, 8.0));
    QStringList Src;
    for (const char *Name : {"p.mp4", "q.mp4", "r.mp4"}) {
        ASSERT_TRUE(QFile::copy(Long, Dir.filePath(Name)));
        Src.append(Dir.filePath(Name));
    }
    // Each signal gets its own run on the same three sources, with the output folder emptied
    // first.
    for (const int Signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(Signal);
        QDir(Dir.filePath("out")).removeRecursively();
        E2E::TRun Run;
        Run.Args = QStringList{"--to", "MP4", "--jobs", "2", "--output", Dir.filePath("out")} + Src;
        // Started without waiting, so the test can read the output while the run is going and send
        // the signal partway through.
        const auto Proc = E2E::Start(Run);
        // Both files have started and one of them is under way.
        QElapsedTimer Waited;
        Waited.start();
        // Waits at most 60 s for two "converting: " lines and a progress of at least 5.
        while (Waited.elapsed() < 60000 && (Run.Out.count("converting: ") < 2 || E2E::MaxProgress(Run.Out) < 5)) {
            Proc->waitForReadyRead(100);
            Run.Out += QString::fromUtf8(Proc->readAllStandardOutput());
        }
        // Exactly two, because --jobs 2 leaves the third source waiting. A failure here means the
        // signal would not have hit two running encoders.
        ASSERT_EQ(Run.Out.count("converting: "), 2) << Run.Out.toStdString();
        ::kill(pid_t(Proc->processId()), Signal);
        ASSERT_TRUE(Proc->waitForFinished(30000));
        // Reads the remaining output and the exit code into Run.
        E2E::Collect(*Proc, Run);
        EXPECT_EQ(Run.ExitCode, 1);
        EXPECT_TRUE(Run.Err.contains("Cancelled")) << Run.Err.toStdString();
        EXPECT_TRUE(Run.Err.contains("0 of 3 files converted; not converted: ")) << Run.Err.toStdString();
        // Neither partly written file may stay in the output folder.
        EXPECT_TRUE(OutFiles().isEmpty()) << OutFiles().join(' ').toStdString();
        // Must be empty for the test folder, so the encoders must have ended along with the main
        // process.
        const QStringList Left = E2E::ProcessesLeft(Dir.path());
        EXPECT_TRUE(Left.isEmpty()) << Left.join(u'\n').toStdString();
    }
}

TEST_F(Jobs, JobsOptionIsChecked)
{
    // Zero, a negative number, a word and 65, one above the limit of 64.
    for (const char *Bad : {"0", "-1", "many", "65"}) {
        E2E::TRun Run;
        // The source does not exist, but the option error alone must give exit code 2 and its
        // message.
        Run.Args = Fast + QStringList{"--jobs", Bad, Dir.filePath("none.mp4")};
        E2E::RunOne(Run);
        EXPECT_EQ(Run.ExitCode, 2) << Bad;
        EXPECT_TRUE(Run.Err.contains("--jobs takes a number of files from 1 to 64")) << Run.Err.toStdString();
    }
}

} // namespace
