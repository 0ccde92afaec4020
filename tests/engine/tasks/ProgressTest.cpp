// Progress read from the front ends' output. The lines are captured from real runs of drv.mv and
// drv2.mv (a 3-second 320x240 clip); the pieces tests cut them the way a 255-byte pipe read may.
#include "engine/VideoTask.h"
#include "engine/VideoTaskFF.h"

#include "tests/engine/tasks/QtPrinters.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// drv.mv, video: a carriage-return progress line, the last one, and lines around them.
const char FFBanner[] = "drv.mv: FFmpeg front end, built on Dec 12 2026 21:59:11, running ffmpeg\n";
const char FFInput[] = "Input #0, avi, from 'clip.avi':\n";
const char FFFirst[] = "frame=    1 fps=0.0 q=4.7 size=      18kB time=0.05 bitrate=2803.1kbits/s speed=2.52x    \r";
const char FFLast[] = "frame=   75 fps=0.0 q=2.0 Lsize=     124kB time=3.04 bitrate= 334.0kbits/s speed=10.4x    \n";
const char FFStats[] =
    "video:62kB audio:48kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: 13.29%\n";
// drv.mv, audio only.
const char FFAudio[] = "size=      24kB time=3 bitrate=  65.2kbits/s speed=92.3x    \n";
// drv2.mv.
const char MBanner[] = "drv2.mv: MEncoder front end, built on Dec 12 2026 21:59:11, running ffmpeg\n";
const char MSuccess[] = "success: Input #0, avi, from 'clip.avi':\n";
const char MPos[] = "Pos: 2.5s 75f (82%)\n";
const char MX264[] = "[libx264 @ 0x5558d9e96140] frame I:1     Avg QP:17.00  size:  6336\n";

QString S(const char *Text)
{
    return QString::fromUtf8(Text);
}

} // namespace

TEST(FFmpegProgress, Lines)
{
    const struct
    {
        const char *Name;
        QString Line;
        int Duration;
        int Pass;
        bool IsProgress;
        int Percent;
    } Cases[] = {
        {"12.50 s of 50", "frame=  300 fps= 25 q=2.0 size= 100kB time=12.50 bitrate= 65.5kbits/s", 50, 0, true, 24},
        {"first pass takes the first half", "frame=  300 fps= 25 q=2.0 size= 100kB time=12.50 bitrate=x", 50, 1, true,
         12},
        {"second pass the second half", "frame=  300 fps= 25 q=2.0 size= 100kB time=12.50 bitrate=x", 50, 2, true, 62},
        {"captured: first line, 0 whole seconds", S(FFFirst), 3, 0, true, -1},
        {"captured: last line", S(FFLast), 3, 0, true, 100},
        {"captured: last line of a second pass", S(FFLast), 3, 2, true, 100},
        {"past the whole-second play time", S(FFLast), 2, 0, true, 100},
        {"captured: audio only, whole seconds", S(FFAudio), 6, 0, true, 50},
        {"audio only with fractions", "size=     40kB time=2.99 bitrate= 109.6kbits/s speed=50x", 4, 0, true, 50},
        {"unknown time", "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A", 3, 0, true, -1},
        {"no play time: nothing is progress", S(FFLast), 0, 0, false, -1},
        {"banner", S(FFBanner), 3, 0, false, -1},
        {"input line", S(FFInput), 3, 0, false, -1},
        {"metadata holding the word time", "    creation_time   : 2020-01-01T00:00:00.000000Z\n", 3, 0, false, -1},
        {"encoder statistics with frame but no time", "[libx264 @ 0x55] frame I:1     Avg QP:17.00  size:  6336\n", 3,
         0, false, -1},
        {"statistics", S(FFStats), 3, 0, false, -1},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TFFmpegLine Line = ParseFFmpegLine(Case.Line, Case.Duration, Case.Pass);
        EXPECT_EQ(Line.IsProgress, Case.IsProgress);
        EXPECT_EQ(Line.Percent, Case.Percent);
    }
}

TEST(MEncoderProgress, Lines)
{
    const struct
    {
        const char *Line;
        std::optional<int> Percent;
    } Cases[] = {
        {"Pos:  12.3s    296f (12%)", 12},
        {MPos, 82},
        {"Pos: 3.0s 75f (100%)\n", 100},
        {"Pos: 1.0s 25f (12.5%)", 12},
        {"Pos: 1.0s 25f (13.5%)", 14},
        {"Pos: 1.0s 25f (abc%)", 0},
        {"Pos: 1.0s 25f", 0},
        {"junk before Pos: 1.0s 25f (7%) junk after", 7},
        {MSuccess, std::nullopt},
        {MX264, std::nullopt},
        {"frame=   75 fps= 68 q=-1.0 Lsize=      93kB time=00:00:03.03 bitrate= 252.0kbits/s", std::nullopt},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Line);
        EXPECT_EQ(ParseMEncoderLine(QString::fromUtf8(Case.Line)), Case.Percent);
    }
}

namespace {

// Feeds output pieces to a task as the console runner does and records what reaches the converter.
template <class TTask> struct TFeed
{
    explicit TFeed(TVideoConvertType Type)
    {
        Prop.SetConvertType(Type);
        Task = std::make_unique<TTask>(&Prop);
        Task->OnProgress = TConvertProgressEvent(this, [this](void *, int, int Percent, bool &Cancel) {
            Percents.append(Percent);
            Cancel = CancelAt >= 0 && Percent >= CancelAt;
        });
    }
    // Returns bExit of the last piece.
    bool Feed(const QStringList &Pieces)
    {
        bool Exit = false;
        for (const QString &Piece : Pieces)
            Task->MyCallbackFunction(Piece, Exit);
        return Exit;
    }

    TVideoConvertProperties Prop;
    std::unique_ptr<TTask> Task;
    QList<int> Percents;
    int CancelAt = -1;
};

// Cuts Text into pieces of Size characters.
QStringList Cut(const QString &Text, int Size)
{
    QStringList Pieces;
    for (int I = 0; I < Text.size(); I += Size)
        Pieces.append(Text.mid(I, Size));
    return Pieces;
}

} // namespace

TEST(TaskOutput, PiecesAreReadAsWholeLines)
{
    // A progress line cut in the middle of its number must not be read as a smaller number; the
    // collected output keeps every other line whole, from the input description on.
    const QString Output = S(FFBanner) + "garbage before the input\n" + S(FFInput) +
                           "frame=   40 fps=0.0 q=2.0 size=  60kB time=12.50 bitrate=1.0kbits/s    \r" + S(FFLast) +
                           S(FFStats);
    for (int Size : {7, 13, 64, 255, 1000}) {
        SCOPED_TRACE(Size);
        TFeed<TVideoTaskFF> F(vct3GP);
        F.Task->Duration = 24;
        EXPECT_FALSE(F.Feed(Cut(Output, Size)));
        EXPECT_EQ(F.Percents, (QList<int>{50, 12}));
        EXPECT_EQ(F.Task->CollectedOutput(), S(FFBanner) + "garbage before the input\n" + S(FFInput) + S(FFStats));
    }
}

TEST(TaskOutput, TwoPassesAndWebVideoShareTheScale)
{
    const QString Line = "frame=  300 fps= 25 q=2.0 size= 100kB time=10.00 bitrate=x\r";
    TFeed<TVideoTaskFF> HD(vctHDVideo);
    HD.Task->Duration = 20;
    HD.Task->Pass = 1;
    HD.Feed({Line});
    HD.Task->Pass = 2;
    HD.Feed({Line});
    EXPECT_EQ(HD.Percents, (QList<int>{25, 75}));

    // A web video handed to the FFmpeg task: the download took the first half.
    TFeed<TVideoTaskFF> Web(vctWebVideo);
    Web.Task->Duration = 20;
    Web.Feed({Line});
    EXPECT_EQ(Web.Percents, (QList<int>{75}));

    TFeed<TVideoTask> MWeb(vctYouTube);
    MWeb.Feed({"Pos:  12.3s    296f (12%)\n"});
    EXPECT_EQ(MWeb.Percents, (QList<int>{56}));
}

TEST(TaskOutput, CancelAnsweredByTheConverterStopsTheTool)
{
    TFeed<TVideoTask> F(vctAVI);
    F.CancelAt = 50;
    EXPECT_FALSE(F.Feed({S(MBanner), "Pos: 1.0s 25f (33%)\n"}));
    EXPECT_FALSE(F.Task->Cancel);
    // Two lines in one piece: the second is not read once the first asked to stop.
    EXPECT_TRUE(F.Feed({"Pos: 2.0s 50f (66%)\nPos: 2.5s 60f (80%)\n"}));
    EXPECT_TRUE(F.Task->Cancel);
    EXPECT_EQ(F.Percents, (QList<int>{33, 66}));
}
