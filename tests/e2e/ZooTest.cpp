// The media zoo (tests/zoo/make_zoo.sh: variable frame rate, rotation, HDR HEVC, interlacing,
// edit lists, late timestamps, several tracks, subtitles, chapters, cover art, data streams, a
// channel switch, containers without a bit rate, awkward sound) through MP4, AVI and a device,
// each output decoded whole and checked.
#include "tests/e2e/E2ESupport.h"
#include "tests/e2e/MediaCheck.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(MediaZoo, EveryFileConvertsToEveryTarget)
{
    QTemporaryDir Dir;
    const QString Zoo = Dir.filePath("zoo");
    QString Out;
    ASSERT_EQ(TestSupport::Run("bash", {TestSupport::SourceDir() + "/tests/zoo/make_zoo.sh", Zoo}, &Out, 600000), 0)
        << Out.toStdString();
    const QStringList Files = QDir(Zoo).entryList(QDir::Files, QDir::Name);
    ASSERT_GE(Files.size(), 15) << Files.join(u' ').toStdString();

    const char *const Targets[] = {"MP4", "AVI", "iPhone"};
    struct TCase
    {
        QString File, Target;
    };
    std::vector<TCase> Cases;
    std::vector<E2E::TRun> Runs;
    for (const QString &File : Files)
        for (const char *Target : Targets) {
            E2E::TRun Run;
            Run.Args = E2E::To(Target) + QStringList{"--output", Dir.filePath(QStringLiteral("out%1").arg(Runs.size())),
                                                     Zoo + "/" + File};
            Runs.push_back(Run);
            Cases.push_back({File, Target});
        }
    E2E::RunAll(Runs);

    for (size_t I = 0; I < Cases.size(); ++I) {
        const E2E::TRun &Run = Runs[I];
        SCOPED_TRACE((Cases[I].File + " to " + Cases[I].Target).toStdString());
        // Every file is checked, whichever failed before it.
        const QStringList Outputs = E2E::ConvertedFiles(Run.Out);
        EXPECT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
        EXPECT_EQ(Outputs.size(), 1) << Run.Out.toStdString();
        if (Run.ExitCode != 0 || Outputs.size() != 1)
            continue;
        const E2E::TDecoded D = E2E::Decode(Outputs[0]);
        EXPECT_TRUE(D.Ran) << D.Log.toStdString();
        EXPECT_TRUE(D.Errors.isEmpty()) << D.Errors.join(u'\n').toStdString();
        const double Source = E2E::DurationOf(Zoo + "/" + Cases[I].File);
        EXPECT_NEAR(D.Duration, Source, qMax(0.2, Source * 0.02));
        EXPECT_GE(D.VideoStart, 0) << "a picture";
        EXPECT_TRUE(D.HasAudio);
        EXPECT_NEAR(D.AudioStart, D.VideoStart, 0.1) << "picture and sound start together";
        EXPECT_EQ(D.BadSamples, 0) << "no NaN or infinite sample";
    }
}
