// Frame rates and constant quality through the real front ends: 30 and 60 fps sources keep their
// rate through AVI and MP4, a device keeps its ceiling, a variable-rate phone-like recording keeps
// its picture and sound together, and each quality mark writes a smaller file than the one above.
#include "tests/e2e/E2ESupport.h"
#include "tests/engine/tasks/QtPrinters.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString Capture(const QStringList &Args, const QString &Program = QStringLiteral("ffmpeg"))
{
    QProcess Proc;
    Proc.start(Program, Args);
    if (!Proc.waitForFinished(120000))
        return QString();
    return QString::fromUtf8(Proc.readAllStandardOutput());
}

int FrameCount(const QString &Path)
{
    return Capture({"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries", "stream=nb_read_frames",
                    "-of", "csv=p=0", Path},
                   QStringLiteral("ffprobe"))
        .trimmed()
        .toInt();
}

// The times (seconds) at which something starts in one stream of Path: each white flash of the
// picture, or each beep of the sound. A picture of a fixed-rate container (AVI) is timed by its
// place in the row of frames, as its players show it; the others by their own time stamps.
QList<double> Onsets(const QString &Path, bool Picture, double FrameRate)
{
    const QString Filter =
        Picture ? QStringLiteral("signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-")
                : QStringLiteral("asetnsamples=n=240,astats=metadata=1:reset=1,ametadata=print:key=lavfi.astats."
                                 "Overall.RMS_level:file=-");
    const QString Out = Capture({"-v", "error", "-nostdin", "-i", Path, "-map", Picture ? "0:v:0" : "0:a:0",
                                 Picture ? "-vf" : "-af", Filter, "-f", "null", "-"});
    static const QRegularExpression Frame(QStringLiteral("frame:(\\d+)\\s+pts:\\S+\\s+pts_time:(\\S+)"));
    static const QRegularExpression Value(QStringLiteral("=(\\S+)$"));
    QList<double> Result;
    double Time = 0;
    bool On = false;
    for (const QString &Line : Out.split(u'\n', Qt::SkipEmptyParts)) {
        if (const auto M = Frame.match(Line); M.hasMatch()) {
            Time = Picture && FrameRate > 0 ? M.captured(1).toDouble() / FrameRate : M.captured(2).toDouble();
            continue;
        }
        const auto V = Value.match(Line.trimmed());
        if (!V.hasMatch())
            continue;
        const QString Text = V.captured(1);
        const bool Now = Picture ? Text.toDouble() > 200 : Text != u"-inf" && Text.toDouble() > -40;
        if (Now && !On)
            Result.append(Time);
        On = Now;
    }
    return Result;
}

class FrameRates : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Dir = std::make_unique<QTemporaryDir>();
        const auto Clip = [](const QString &Video, const QStringList &Extra) {
            return QStringList{"-f", "lavfi", "-i", Video,
                               "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=2"} +
                   Extra + QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"};
        };
        const struct
        {
            const char *Name;
            QStringList Args;
        } Sources[] = {
            {"thirty.mp4", Clip("testsrc2=size=320x240:rate=30:duration=2", {})},
            {"sixty.mp4", Clip("testsrc2=size=320x240:rate=60:duration=2", {})},
            // Film grain: every quality step shows in the size.
            {"grain.mp4", Clip("testsrc2=size=320x240:rate=25:duration=1,noise=alls=14:allf=t", {"-crf", "12"})},
            // A phone recording whose rate drops from 30 to 10 frames per second between 1 and
            // 2.5 seconds, timed in 1/90000 s; a white flash and a beep together at 0.5 and 3.5 s.
            {"phone.mp4",
             {"-f", "lavfi", "-i",
              "testsrc2=size=320x240:rate=30:duration=4,drawbox=c=white:t=fill:enable='between(t,0.5,0.55)+between(t,"
              "3.5,3.55)',select='not(between(t,1,2.5)*mod(n,3))',settb=1/90000",
              "-f", "lavfi", "-i",
              "aevalsrc='0.5*sin(2*PI*1000*t)*(between(t,0.5,0.6)+between(t,3.5,3.6))':s=48000:d=4", "-fps_mode", "vfr",
              "-video_track_timescale", "90000", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        };
        for (const auto &Source : Sources) {
            QString Error;
            ASSERT_TRUE(TestSupport::MakeClip(Dir->filePath(Source.Name), Source.Args, &Error))
                << Source.Name << ": " << Error.toStdString();
        }
    }
    static void TearDownTestSuite() { Dir.reset(); }

    struct TCase
    {
        QString Name;
        const char *Source;
        QStringList Args;
    };

    // Converts every case into a folder of its own; the written file of each (empty on failure).
    static QStringList Convert(const std::vector<TCase> &Cases)
    {
        std::vector<E2E::TRun> Runs;
        QStringList Folders;
        for (const TCase &Case : Cases) {
            Folders.append(Dir->filePath(QStringLiteral("out%1").arg(++Folder)));
            E2E::TRun Run;
            Run.Args = Case.Args + QStringList{"--output", Folders.back(), Dir->filePath(Case.Source)};
            Runs.push_back(Run);
        }
        E2E::RunAll(Runs);
        QStringList Files;
        for (size_t I = 0; I < Cases.size(); ++I) {
            const QStringList Written = QDir(Folders[int(I)]).entryList(QDir::Files);
            EXPECT_EQ(Runs[I].ExitCode, 0)
                << Cases[I].Name.toStdString() << Runs[I].Out.toStdString() << Runs[I].Err.toStdString();
            Files.append(Written.size() == 1 ? Folders[int(I)] + "/" + Written.front() : QString());
        }
        return Files;
    }

    static std::unique_ptr<QTemporaryDir> Dir;
    static int Folder;
};

std::unique_ptr<QTemporaryDir> FrameRates::Dir;
int FrameRates::Folder = 0;

using E2E::To;

} // namespace

TEST_F(FrameRates, SourcesKeepTheirRateWithinTheTargetsCeiling)
{
    const struct
    {
        const char *Name, *Source;
        QStringList Args;
        const char *Rate;
        int Frames; // 0: not checked
    } Cases[] = {
        {"30 fps to AVI", "thirty.mp4", To("AVI"), "30/1", 60},
        {"30 fps to MP4", "thirty.mp4", To("MP4"), "30/1", 60},
        {"60 fps to AVI", "sixty.mp4", To("AVI"), "60/1", 120},
        {"60 fps to MP4", "sixty.mp4", To("MP4"), "60/1", 120},
        {"60 fps to AVI in MPEG-4", "sixty.mp4", To("AVI", {"VideoCodec=vcMP4"}), "60/1", 120},
        {"a rate of the user's", "sixty.mp4", To("AVI", {"FrameRate=25"}), "25/1", 0},
        {"a phone keeps its ceiling", "sixty.mp4", To("iPhone"), "30/1", 0},
        {"home DVD players: half of 60", "sixty.mp4", To("HomeDVD"), "30/1", 0},
        {"DVD: a broadcast rate", "thirty.mp4", To("MPEG", {"Cinemascope=csPAL"}), "25/1", 0},
    };
    std::vector<TCase> Runs;
    for (const auto &C : Cases)
        Runs.push_back({C.Name, C.Source, C.Args});
    const QStringList Files = Convert(Runs);
    for (size_t I = 0; I < std::size(Cases); ++I) {
        SCOPED_TRACE(Cases[I].Name);
        ASSERT_FALSE(Files[int(I)].isEmpty());
        const E2E::TProbe P = E2E::Probe(Files[int(I)]);
        EXPECT_EQ(P.FrameRate, QString::fromLatin1(Cases[I].Rate));
        if (Cases[I].Frames) {
            EXPECT_NEAR(FrameCount(Files[int(I)]), Cases[I].Frames, 1);
        }
    }
}

TEST_F(FrameRates, VariableRateRecordingKeepsSoundInStep)
{
    const QString Source = Dir->filePath("phone.mp4");
    const int SourceFrames = FrameCount(Source);
    const QStringList Files = Convert({{"AVI", "phone.mp4", To("AVI")}, {"MP4", "phone.mp4", To("MP4")}});
    ASSERT_EQ(Files.size(), 2);
    for (const QString &File : Files) {
        SCOPED_TRACE(File.toStdString());
        ASSERT_FALSE(File.isEmpty());
        const bool Avi = File.endsWith(".avi");
        const QString Rate = E2E::Probe(File).FrameRate;
        const double Fps =
            Avi ? Rate.section(u'/', 0, 0).toDouble() / qMax(1.0, Rate.section(u'/', 1, 1).toDouble()) : 0.0;
        const QList<double> Flashes = Onsets(File, true, Fps);
        const QList<double> Beeps = Onsets(File, false, 0);
        ASSERT_EQ(Flashes.size(), 2) << Flashes.size();
        ASSERT_EQ(Beeps.size(), 2) << Beeps.size();
        // At the start and at the end, picture and sound within 40 ms of each other, and at the
        // source's times.
        for (int I = 0; I < 2; ++I) {
            EXPECT_NEAR(Flashes[I], Beeps[I], 0.040) << "flash " << Flashes[I] << " beep " << Beeps[I];
            EXPECT_NEAR(Flashes[I], I == 0 ? 0.5 : 3.5, 0.040);
        }
        // The MP4 family stores each frame at its own time: nothing filled in, nothing dropped.
        if (!Avi) {
            EXPECT_EQ(FrameCount(File), SourceFrames);
        }
    }
}

TEST_F(FrameRates, EachQualityMarkWritesLessThanTheOneAbove)
{
    const char *Marks[] = {"veqVeryHigh", "veqHigh", "veqNormal", "veqFast"};
    const struct
    {
        const char *Name, *Target, *Codec;
    } Encoders[] = {
        {"AVI, H.264", "AVI", "vc264"},
        {"MP4, H.264", "MP4", "vc264"},
        {"AVI, MPEG-4", "AVI", "vcMP4"},
        {"AVI, XviD", "AVI", "vcXVID"},
    };
    std::vector<TCase> Runs;
    for (const auto &E : Encoders)
        for (const char *Mark : Marks)
            Runs.push_back({QStringLiteral("%1 %2").arg(E.Name, Mark), "grain.mp4",
                            To(E.Target, {QStringLiteral("VideoCodec=%1").arg(E.Codec),
                                          QStringLiteral("VideoEncodeQuality=%1").arg(Mark)})});
    const QStringList Files = Convert(Runs);
    for (size_t E = 0; E < std::size(Encoders); ++E) {
        for (size_t M = 1; M < std::size(Marks); ++M) {
            const QString &Higher = Files[int(E * std::size(Marks) + M - 1)];
            const QString &Lower = Files[int(E * std::size(Marks) + M)];
            ASSERT_FALSE(Higher.isEmpty() || Lower.isEmpty());
            EXPECT_LT(QFileInfo(Lower).size(), QFileInfo(Higher).size())
                << Encoders[E].Name << ": " << Marks[M] << " against " << Marks[M - 1];
        }
    }
}
