// The decoding engine of the preview player on real clips made with ffmpeg at test time.
#include "player/VideoPlayer.h"
#include "tests/player/PlayerClips.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <sys/stat.h>

namespace {

constexpr qint64 Second = PlayerTicksPerSecond;
constexpr qint64 FrameInterval = Second / 25; // the clips run at 25 fps

TEST(PlayerFitSize, KeepsDisplayAspectAndNeverEnlarges)
{
    struct Case
    {
        int BoxW, BoxH, FrameW, FrameH, SarNum, SarDen;
        QSize Expected;
    } const Cases[] = {
        {320, 240, 160, 120, 0, 1, {160, 120}},   // fits: not enlarged
        {320, 240, 1920, 1080, 0, 1, {320, 180}}, // wide: touches the sides
        {320, 240, 480, 640, 1, 1, {180, 240}},   // tall: touches top and bottom
        {400, 400, 160, 120, 2, 1, {320, 120}},   // anamorphic 2:1 pixels, widened
        {160, 160, 160, 120, 2, 1, {160, 60}},    // anamorphic, fitted
        {720, 576, 720, 576, 16, 15, {720, 540}}, // PAL pixels widened beyond the box, fitted
        {0, 0, 640, 480, 0, 1, {640, 480}},       // no box: the display size
        {320, 240, 0, 120, 0, 1, {}},             // no frame
        {3, 3, 1920, 20, 0, 1, {3, 1}},           // never a zero side
    };
    for (const Case &C : Cases)
        EXPECT_EQ(PlayerFitSize(C.BoxW, C.BoxH, C.FrameW, C.FrameH, C.SarNum, C.SarDen), C.Expected)
            << C.BoxW << "x" << C.BoxH << " " << C.FrameW << "x" << C.FrameH << " sar " << C.SarNum << ":" << C.SarDen;
}

class PlayerEngine : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PlayerClips::Ready()) << qPrintable(PlayerClips::Error()); }

    void SetUp() override
    {
        ASSERT_TRUE(TVideoPlayer::LoadAVLib());
        Player = std::make_unique<TVideoPlayer>();
    }

    // Waits until the player reaches State (or Timeout ms pass).
    bool WaitState(TVideoPlayer::TPlayState State, int TimeoutMs = 10000)
    {
        QSignalSpy Spy(Player.get(), &TVideoPlayer::StateChanged);
        QElapsedTimer T;
        T.start();
        while (Player->State() != State && T.elapsed() < TimeoutMs)
            Spy.wait(int(TimeoutMs - T.elapsed()));
        return Player->State() == State;
    }

    std::unique_ptr<TVideoPlayer> Player;
};

TEST_F(PlayerEngine, PlaysTheWholeFileAtRealTimePaceAndEnds)
{
    QSignalSpy Opened(Player.get(), &TVideoPlayer::FileOpened);
    QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
    QElapsedTimer Wall;
    Wall.start();
    Player->Open(PlayerClips::Clip(), QSize(160, 160));
    EXPECT_EQ(Player->State(), TVideoPlayer::psPlay);
    EXPECT_TRUE(Player->FileOpen());
    ASSERT_TRUE(WaitState(TVideoPlayer::psEnd, 15000));
    const qint64 ElapsedMs = Wall.elapsed();

    ASSERT_EQ(Opened.count(), 1);
    EXPECT_NEAR(Opened.at(0).at(0).toLongLong(), 2 * Second, Second / 10);
    EXPECT_EQ(Opened.at(0).at(1).toInt(), 320);
    EXPECT_EQ(Opened.at(0).at(2).toInt(), 240);
    // 50 frames in 2 s; under load a few may be dropped as late, never most of them.
    ASSERT_GE(Frames.count(), 25);
    qint64 Last = -1;
    for (const QList<QVariant> &F : Frames) {
        const QImage Image = F.at(0).value<QImage>();
        EXPECT_EQ(Image.size(), QSize(160, 120)); // fitted into the screen, aspect kept
        EXPECT_GT(F.at(1).toLongLong(), Last);
        Last = F.at(1).toLongLong();
    }
    EXPECT_GE(Last, 2 * Second - 2 * FrameInterval);
    // Paced by the timestamps: not faster than the clip, and not far slower.
    EXPECT_GE(ElapsedMs, 1800);
    EXPECT_LE(ElapsedMs, 8000);
    EXPECT_FALSE(Player->FileOpen());
}

TEST_F(PlayerEngine, PauseFreezesTheClockAndPlayContinuesWithoutReopening)
{
    QSignalSpy Opened(Player.get(), &TVideoPlayer::FileOpened);
    QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
    Player->Open(PlayerClips::Clip(), QSize(320, 240));
    while (Frames.count() < 5)
        ASSERT_TRUE(Frames.wait(5000));

    Player->TogglePause();
    EXPECT_EQ(Player->State(), TVideoPlayer::psPause);
    Frames.wait(200); // a frame already on its way may still arrive
    const qint64 Paused = Player->CurrentPosition();
    const int Count = int(Frames.count());
    EXPECT_FALSE(Frames.wait(500)) << "frames keep coming while paused";
    EXPECT_EQ(Frames.count(), Count);
    EXPECT_EQ(Player->CurrentPosition(), Paused);

    Player->TogglePause();
    EXPECT_EQ(Player->State(), TVideoPlayer::psPlay);
    ASSERT_TRUE(Frames.wait(5000));
    // The clock was frozen: playing goes on from the paused frame, not from where the wall
    // clock would have got to.
    EXPECT_LE(Player->CurrentPosition(), Paused + 3 * FrameInterval);
    EXPECT_GT(Player->CurrentPosition(), Paused);
    ASSERT_TRUE(WaitState(TVideoPlayer::psEnd, 15000));
    EXPECT_EQ(Opened.count(), 1);
}

TEST_F(PlayerEngine, ABusyReceiverGetsOnlyTheNewestFrame)
{
    QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
    Player->Open(PlayerClips::Clip(), QSize(320, 240));
    ASSERT_TRUE(Frames.wait(5000));
    // The UI thread is busy for half a second: a dozen frames are decoded meanwhile, but they
    // do not queue up; only the newest waits.
    QThread::msleep(500);
    const int Before = int(Frames.count());
    QCoreApplication::processEvents();
    EXPECT_LE(Frames.count() - Before, 1);
    ASSERT_FALSE(Frames.isEmpty());
    EXPECT_GE(Frames.last().at(1).toLongLong(), 3 * Second / 10); // and it is a recent one
}

TEST_F(PlayerEngine, SeekLandsOnTheTargetFrame)
{
    QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
    QSignalSpy Seeked(Player.get(), &TVideoPlayer::SeekFinished);
    Player->Open(PlayerClips::Clip(), QSize(320, 240), /*Paused*/ true);
    ASSERT_TRUE(Frames.wait(5000)); // the first frame is shown although paused
    EXPECT_EQ(Frames.last().at(1).toLongLong(), 0);

    // Paused: each seek shows the frame under the target; targets between key frames included.
    for (const qint64 Target : {Second * 12 / 10, Second / 3, Second * 19 / 10, qint64(0)}) {
        Frames.clear();
        Player->Seek(Target);
        EXPECT_TRUE(Player->SeekPending());
        EXPECT_EQ(Player->CurrentPosition(), Target); // the label follows the thumb at once
        ASSERT_TRUE(Seeked.wait(5000)) << Target;
        EXPECT_FALSE(Player->SeekPending());
        EXPECT_LE(std::abs(Player->CurrentPosition() - Target), FrameInterval) << Target;
        ASSERT_FALSE(Frames.isEmpty()) << Target;
        EXPECT_EQ(Frames.last().at(1).toLongLong(), Player->CurrentPosition());
        EXPECT_EQ(Player->State(), TVideoPlayer::psPause);
    }

    // Playing: a seek backwards plays on from there.
    Player->TogglePause();
    Player->Seek(Second);
    ASSERT_TRUE(Seeked.wait(5000));
    EXPECT_LE(std::abs(Player->CurrentPosition() - Second), FrameInterval);
    ASSERT_TRUE(Frames.wait(5000));
    EXPECT_GT(Player->CurrentPosition(), Second);
}

TEST_F(PlayerEngine, SeeksFasterThanTheDecoderAreCoalesced)
{
    QSignalSpy Seeked(Player.get(), &TVideoPlayer::SeekFinished);
    QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
    Player->Open(PlayerClips::Clip(), QSize(320, 240), true);
    ASSERT_TRUE(Frames.wait(5000));
    // A drag of the thumb: many targets before the event loop runs again; only the last counts.
    for (int I = 1; I <= 20; ++I)
        Player->Seek(Second * I / 20);
    ASSERT_TRUE(Seeked.wait(5000));
    EXPECT_FALSE(Seeked.wait(300));
    EXPECT_EQ(Seeked.count(), 1);
    EXPECT_LE(std::abs(Player->CurrentPosition() - Second), FrameInterval);
}

TEST_F(PlayerEngine, AnamorphicFramesAreWidenedToTheirDisplayAspect)
{
    QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
    Player->Open(PlayerClips::AnamorphicClip(), QSize(640, 480), true);
    ASSERT_TRUE(Frames.wait(5000));
    EXPECT_EQ(Frames.last().at(0).value<QImage>().size(), QSize(320, 120)); // 160x120 with 2:1 pixels

    // A new screen size rescales the paused frame.
    Player->SetScreenSize(QSize(160, 160));
    ASSERT_TRUE(Frames.wait(5000));
    EXPECT_EQ(Frames.last().at(0).value<QImage>().size(), QSize(160, 60));
}

TEST_F(PlayerEngine, StopDiscardsFramesOnTheirWayAndAllowsANewOpen)
{
    QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
    QSignalSpy States(Player.get(), &TVideoPlayer::StateChanged);
    Player->Open(PlayerClips::Clip(), QSize(320, 240));
    ASSERT_TRUE(Frames.wait(5000));
    Player->Stop();
    EXPECT_EQ(Player->State(), TVideoPlayer::psStop);
    EXPECT_FALSE(Player->FileOpen());
    const int Count = int(Frames.count());
    EXPECT_FALSE(Frames.wait(400));
    EXPECT_EQ(Frames.count(), Count);

    // Stop right after Open: nothing of that file arrives.
    Player->Open(PlayerClips::Clip(), QSize(320, 240));
    Player->Stop();
    EXPECT_FALSE(Frames.wait(400));

    Player->Open(PlayerClips::Clip(), QSize(320, 240));
    ASSERT_TRUE(Frames.wait(5000));
    EXPECT_EQ(Player->State(), TVideoPlayer::psPlay);
    // Destroying a playing player ends its thread.
    Player.reset();
}

TEST_F(PlayerEngine, FilesThatCannotBePlayedFailCleanly)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    const QString Garbage = Dir.filePath(QStringLiteral("garbage.mp4"));
    {
        QByteArray Bytes(64 * 1024, '\0');
        for (int I = 0; I < Bytes.size(); ++I)
            Bytes[I] = char((I * 7919) >> 3);
        QFile F(Garbage);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
    }
    const QString AudioOnly = Dir.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(PlayerClips::MakeTone(AudioOnly));
    // A pipe named like a video: reading it would block the decoding thread for good.
    const QString Pipe = Dir.filePath(QStringLiteral("pipe.mp4"));
    ASSERT_EQ(mkfifo(QFile::encodeName(Pipe).constData(), 0600), 0);

    const struct
    {
        const char *What;
        QString Path;
    } Cases[] = {
        {"garbage", Garbage},   {"missing file", Dir.filePath(QStringLiteral("missing.avi"))},
        {"folder", Dir.path()}, {"no video stream", AudioOnly},
        {"pipe", Pipe},
    };
    for (const auto &C : Cases) {
        QSignalSpy Failed(Player.get(), &TVideoPlayer::OpenFailed);
        QSignalSpy Opened(Player.get(), &TVideoPlayer::FileOpened);
        QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
        Player->Open(C.Path, QSize(320, 240));
        ASSERT_TRUE(Failed.wait(10000)) << C.What;
        EXPECT_EQ(Player->State(), TVideoPlayer::psStop) << C.What;
        EXPECT_EQ(Opened.count(), 0) << C.What;
        EXPECT_EQ(Frames.count(), 0) << C.What;
    }
    // The player still plays a good file afterwards.
    QSignalSpy Frames(Player.get(), &TVideoPlayer::FrameReady);
    Player->Open(PlayerClips::Clip(), QSize(320, 240));
    ASSERT_TRUE(Frames.wait(5000));
}

} // namespace
