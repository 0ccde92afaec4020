// Subtitles burnt into the picture by tarsier-convert, for a target of today and an older one:
// a Blu-ray picture subtitle (a white box on a canvas twice the picture's size) and a text
// subtitle over a black clip. The outputs are decoded: the subtitle is in the picture where and
// while it is shown, and only then, and the clip keeps its length.
#include "tests/e2e/E2ESupport.h"
#include "tests/e2e/MediaCheck.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One segment of a Blu-ray subtitle stream (PGS, as in a .sup file): "PG", the time it takes
// effect in 90 kHz ticks, the decoding time (unused), its type and its data.
QByteArray Segment(quint32 Pts, quint8 Type, const QByteArray &Data)
{
    QByteArray S("PG");
    const auto Put = [&S](quint64 Value, int Bytes) {
        for (int I = Bytes - 1; I >= 0; --I)
            S.append(char((Value >> (8 * I)) & 0xFF));
    };
    Put(Pts, 4);
    Put(0, 4);
    Put(Type, 1);
    Put(quint64(Data.size()), 2);
    return S + Data;
}

QByteArray Bytes(std::initializer_list<int> Values)
{
    QByteArray B;
    for (int V : Values)
        B.append(char(V));
    return B;
}

// A subtitle stream that shows an opaque white W x H box at X, Y of a CanvasW x CanvasH canvas
// from From to To seconds.
QByteArray BoxSubtitles(int CanvasW, int CanvasH, int X, int Y, int W, int H, double From, double To)
{
    const auto Hi = [](int V) { return (V >> 8) & 0xFF; };
    const auto Lo = [](int V) { return V & 0xFF; };
    const auto Composition = [&](int Number, bool Shown) {
        // Size, frame rate, number, state (a new epoch, or a plain update), no palette update,
        // palette 0, and the objects shown: object 0 in window 0 at X, Y.
        QByteArray D = Bytes({Hi(CanvasW), Lo(CanvasW), Hi(CanvasH), Lo(CanvasH), 0x10, 0, Number, Shown ? 0x80 : 0, 0,
                              0, Shown ? 1 : 0});
        if (Shown)
            D += Bytes({0, 0, 0, 0, Hi(X), Lo(X), Hi(Y), Lo(Y)});
        return D;
    };
    const QByteArray Window = Bytes({1, 0, Hi(X), Lo(X), Hi(Y), Lo(Y), Hi(W), Lo(W), Hi(H), Lo(H)});
    // Palette 0: entry 1 is white (Y 235, Cr and Cb 128), opaque.
    const QByteArray Palette = Bytes({0, 0, 1, 235, 128, 128, 255});
    // Each line one run of W pixels of entry 1, then the end of the line.
    QByteArray Rle;
    for (int Line = 0; Line < H; ++Line)
        Rle += Bytes({0, 0xC0 | Hi(W), Lo(W), 1, 0, 0});
    const int Length = int(Rle.size()) + 4;
    const QByteArray Object =
        Bytes({0, 0, 0, 0xC0, (Length >> 16) & 0xFF, Hi(Length), Lo(Length), Hi(W), Lo(W), Hi(H), Lo(H)}) + Rle;
    const quint32 Shown = quint32(From * 90000), Hidden = quint32(To * 90000);
    return Segment(Shown, 0x16, Composition(0, true)) + Segment(Shown, 0x17, Window) + Segment(Shown, 0x14, Palette) +
           Segment(Shown, 0x15, Object) + Segment(Shown, 0x80, {}) + Segment(Hidden, 0x16, Composition(1, false)) +
           Segment(Hidden, 0x17, Window) + Segment(Hidden, 0x80, {});
}

// The share in percent of bright pixels (above mid-grey) of the picture at Seconds within the
// crop "w:h:x:y"; -1 when the file cannot be decoded there.
double BrightShare(const QString &Path, double Seconds, const QString &Crop)
{
    QProcess Proc;
    Proc.start(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(Seconds), "-i", Path, "-frames:v", "1",
                                          "-vf", "crop=" + Crop + ",format=gray", "-f", "rawvideo", "-"});
    if (!Proc.waitForFinished(60000) || Proc.exitCode() != 0)
        return -1;
    const QByteArray Out = Proc.readAllStandardOutput();
    if (Out.isEmpty())
        return -1;
    const auto Bright = std::count_if(Out.begin(), Out.end(), [](char C) { return quint8(C) > 128; });
    return 100.0 * double(Bright) / double(Out.size());
}

} // namespace

TEST(BurntSubtitles, PictureAndTextSubtitlesAreInThePictureWhileShown)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Src = Dir.filePath("src");
    QDir().mkpath(Src);
    // Shown from 0.5 to 1.5 s of a 2-second clip: the picture before and after is untouched.
    TestSupport::WriteFile(Src + "/box.sup", BoxSubtitles(640, 480, 320, 240, 320, 240, 0.5, 1.5));
    TestSupport::WriteFile(Src + "/line.srt", "1\n00:00:00,500 --> 00:00:01,500\nHELLO HELLO\n\n");
    const QStringList Black = {"-f", "lavfi", "-i", "color=c=black:s=320x240:r=25:d=2",
                               "-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    const QStringList Mux = {"-map",    "0",       "-map",      "1",        "-map",    "2",    "-c:v",
                             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"};
    QString Error;
    // The subtitle file's times are kept: ffmpeg would move its first subtitle to the start.
    ASSERT_TRUE(TestSupport::MakeClip(
        Src + "/box.mkv", Black + QStringList{"-i", Src + "/box.sup"} + Mux + QStringList{"-c:s", "copy", "-copyts"},
        &Error))
        << Error.toStdString();
    ASSERT_TRUE(TestSupport::MakeClip(
        Src + "/line.mkv", Black + QStringList{"-i", Src + "/line.srt"} + Mux + QStringList{"-c:s", "srt"}, &Error))
        << Error.toStdString();

    const struct
    {
        const char *Name;
        const char *Source;
        QStringList Args;
        // Where the subtitle is drawn, and a place where it never is.
        QString Subtitle, Elsewhere;
        int Width = 320; // of the picture written
    } Cases[] = {
        // The box fills the canvas's lower right quarter: scaled to the picture, the picture's.
        {"picture subtitle, today's target", "box.mkv", E2E::To("dev:18", {"SubtitleMode=smBurn"}), "160:120:160:120",
         "160:120:0:0"},
        // WebM holds text subtitles only.
        {"picture subtitle, WebM", "box.mkv", E2E::To("WebM", {"SubtitleMode=smBurn"}), "160:120:160:120",
         "160:120:0:0"},
        {"text subtitle, today's target", "line.mkv", E2E::To("dev:18", {"SubtitleMode=smBurn"}), "160:24:80:212",
         "320:120:0:0"},
    };
    std::vector<E2E::TRun> Runs;
    QStringList Folders;
    for (const auto &C : Cases) {
        Folders << Dir.filePath(QStringLiteral("out%1").arg(Folders.size()));
        E2E::TRun Run;
        Run.Args = C.Args + QStringList{"--output", Folders.back(), Src + "/" + C.Source};
        Runs.push_back(Run);
    }
    E2E::RunAll(Runs);
    for (size_t I = 0; I < Runs.size(); ++I) {
        const auto &C = Cases[I];
        SCOPED_TRACE(C.Name);
        ASSERT_EQ(Runs[I].ExitCode, 0) << Runs[I].Out.toStdString() << Runs[I].Err.toStdString();
        const QStringList Files = QDir(Folders[int(I)]).entryList(QDir::Files);
        ASSERT_EQ(Files.size(), 1);
        const QString Out = Folders[int(I)] + "/" + Files.front();
        EXPECT_EQ(E2E::Probe(Out).Width, C.Width);
        EXPECT_NEAR(E2E::DurationOf(Out), 2.0, 0.2);
        // Black before and after, drawn at 1 s.
        const double Before = BrightShare(Out, 0.2, C.Subtitle), Shown = BrightShare(Out, 1.0, C.Subtitle),
                     After = BrightShare(Out, 1.8, C.Subtitle), Aside = BrightShare(Out, 1.0, C.Elsewhere);
        EXPECT_TRUE(Before >= 0 && Before < 0.5) << Before;
        EXPECT_GT(Shown, C.Source == QLatin1String("box.mkv") ? 95 : 3);
        EXPECT_TRUE(After >= 0 && After < 0.5) << After;
        EXPECT_TRUE(Aside >= 0 && Aside < 0.5) << Aside;
    }
}
