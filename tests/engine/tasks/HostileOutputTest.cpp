// Encoder tasks under tools that write without end: megabytes without a line end, a flood of
// warning lines. The conversion still ends, progress and the tool's last words still arrive, and
// what the task keeps of the output stays small.
#include "engine/VideoTask.h"
#include "engine/VideoTaskFF.h"
#include "runner/EncoderTools.h"

#include "tests/engine/tasks/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

namespace {

// What a task keeps of a tool's output: its head and tail (64 K characters and some each), far
// below what the tools here write.
constexpr qsizetype KeptBound = 256 * 1024;
// An error message: the failure line, the command line and at most 2048 characters of output.
constexpr qsizetype MessageBound = 8 * 1024;

class HostileOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Source = Dir.filePath(QStringLiteral("clip.avi"));
        ASSERT_TRUE(TestSupport::MakeAVClip(Source, 160, 120, 2.0));
    }
    void TearDown() override { SetToolFolder(QString()); }

    // Puts both encoders into a folder of their own: each writes its banner and input line,
    // then Flood (a shell command writing to standard error), then a progress line at half of
    // the 2-second clip and its last words (without a line end when Flood writes none), and
    // ends: with Succeed it writes its output (the last argument) and exits 0, otherwise 1.
    void UseTools(const QByteArray &Flood, bool Succeed)
    {
        const QString Folder = Dir.filePath(QStringLiteral("tools-%1").arg(++FToolSets));
        QDir().mkpath(Folder);
        const QByteArray End = Succeed ? "printf converted > \"$last\"\nexit 0\n" : "exit 1\n";
        const QByteArray FF =
            "printf 'drv.mv: FFmpeg front end, built on Dec 12 2026\\n"
            "Input #0, avi, from clip.avi:\\n' >&2\n" +
            Flood +
            " >&2\n"
            "printf '\\rframe=   25 fps= 25 q=2.0 size= 100kB time=1.00 bitrate= 65.5kbits/s\\r' >&2\n";
        const QByteArray M = "printf 'drv2.mv: MEncoder front end, built on Dec 12 2026\\n"
                             "success: Input #0, avi, from clip.avi:\\n' >&2\n" +
                             Flood +
                             " >&2\n"
                             "printf '\\rPos: 1.0s 25f (50%%)\\n' >&2\n";
        const QByteArray Last = "printf 'Conversion failed: these are the last words' >&2\n";
        Write(Folder + QStringLiteral("/drv.mv"), FF + Last + End);
        Write(Folder + QStringLiteral("/drv2.mv"), M + Last + End);
        SetToolFolder(Folder);
    }

    static void Write(const QString &Path, const QByteArray &Body)
    {
        TestSupport::WriteFile(Path, "#!/bin/sh\nfor last; do :; done\n" + Body);
        QFile::setPermissions(Path, QFile::permissions(Path) | QFileDevice::ExeOwner);
    }

    QTemporaryDir Dir;
    QString Source;

private:
    int FToolSets = 0;
};

// What one conversion showed.
struct TOutcome
{
    bool Converted = false;
    QString Error; // the message of the failure
    QList<int> Percents;
    qsizetype Kept = 0; // characters of output the task holds after the run
};

template <class TTask> TOutcome ConvertWith(TVideoConvertType Type, const QString &Source, const QString &Dest)
{
    TVideoConvertProperties Prop;
    Prop.SetConvertType(Type);
    TTask Task(&Prop);
    TOutcome Outcome;
    Task.OnProgress = TConvertProgressEvent(&Outcome, [&Outcome](void *, int, int Percent, bool &Cancel) {
        Outcome.Percents.append(Percent);
        Cancel = false;
    });
    try {
        Outcome.Converted = Task.Convert(Source, Dest) == crOK && QFileInfo(Dest).size() > 0;
    } catch (const Exception &E) {
        Outcome.Error = E.Message();
    }
    Outcome.Kept = Task.CollectedOutput().size();
    return Outcome;
}

} // namespace

TEST_F(HostileOutput, EndlessOutputEndsWithProgressLastWordsAndABoundedExcerpt)
{
    const QByteArray NoLineEnd = "head -c 8500000 /dev/zero | tr '\\000' x";
    const QByteArray Warnings =
        "yes '[mpeg4 @ 0x5558d9e96140] warning: concealing 12 DC, 12 AC, 12 MV errors in P frame' | head -c 100000000";
    const struct
    {
        const char *Name;
        QByteArray Flood;
        bool Succeed;
    } Cases[] = {
        // Scanned from its start on every piece, this took most of a minute while the encoder
        // waited on the pipe.
        {"8 MB without a line end, then failing", NoLineEnd, false},
        {"8 MB without a line end, then succeeding", NoLineEnd, true},
        // Kept whole, this took more than twice its size in memory.
        {"100 MB of warnings, then failing", Warnings, false},
    };
    for (const auto &Case : Cases)
        for (const bool MEncoder : {false, true}) {
            SCOPED_TRACE(std::string(Case.Name) + (MEncoder ? ", drv2.mv" : ", drv.mv"));
            const bool Succeed = Case.Succeed;
            UseTools(Case.Flood, Succeed);
            const QString Dest = Dir.filePath(QStringLiteral("out/clip-%1-%2.avi").arg(Succeed).arg(MEncoder));
            const qint64 PeakBefore = TestSupport::PeakMemoryKB();
            const TOutcome O = MEncoder ? ConvertWith<TVideoTask>(vctAVI, Source, Dest)
                                        : ConvertWith<TVideoTaskFF>(vct3GP, Source, Dest);
            EXPECT_TRUE(O.Percents.contains(50)) << O.Percents.size();
            EXPECT_LE(O.Kept, KeptBound);
            EXPECT_LT(TestSupport::PeakMemoryKB() - PeakBefore, 64 * 1024);
            if (Succeed) {
                EXPECT_TRUE(O.Converted) << O.Error.left(MessageBound).toStdString();
                continue;
            }
            EXPECT_FALSE(O.Converted);
            EXPECT_LE(O.Error.size(), MessageBound);
            const QString Error = O.Error.left(MessageBound);
            EXPECT_TRUE(Error.startsWith(QStringLiteral("The encoder failed (exit code 1)\n"))) << Error.toStdString();
            // The excerpt begins where the tool describes its input and ends with its last words.
            EXPECT_TRUE(Error.contains(QStringLiteral("Input #0, avi, from clip.avi:\n"))) << Error.toStdString();
            EXPECT_TRUE(Error.endsWith(QStringLiteral("Conversion failed: these are the last words")))
                << Error.right(200).toStdString();
            EXPECT_FALSE(QFileInfo::exists(Dest));
        }
}
