// The player frame on the real message bus, a real file store and clips made at test time.
#include "core/MessageBus.h"
#include "player/VideoPlayer.h"
#include "runner/EncoderTools.h"
#include "tests/player/PlayerClips.h"
#include "tests/support/TestSupport.h"
#include "videostore/VideoFileStore.h"
#include "views/VideoPlayerFrame.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Positions are counted in player ticks; this is the number of ticks in one second.
constexpr qint64 Second = PlayerTicksPerSecond;

// The cases show 10,000,000 ticks per second: 100000000 ticks print as ten seconds. Seconds are
// truncated, not rounded (59 s plus just under one more still shows 59), and hours are not capped
// at two digits.
TEST(PlayTime, FormatsHoursMinutesSeconds)
{
    const struct
    {
        qint64 Position;
        const char *Text;
    } Cases[] = {
        {0, "00.00.00"},
        {99999, "00.00.00"},
        {100000000, "00.00.10"},
        {100000000 + 3600 * Second, "01.00.10"},
        {59 * Second + 9999999, "00.00.59"},
        {61 * Second, "00.01.01"},
        {100 * 3600 * Second, "100.00.00"},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(TVideoPlayerFrame::FormatPlayTime(C.Position), QString::fromLatin1(C.Text)) << C.Position;
}

// A one-colour still, 160 x 120 by default, used as a row's stored preview frame.
QImage Filled(QColor Color, int W = 160, int H = 120)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Color);
    return Image;
}

// Colours match when every channel differs by less than 24, so small differences in the drawn
// picture still compare as the same colour.
bool Near(QColor A, QColor B)
{
    return std::abs(A.red() - B.red()) < 24 && std::abs(A.green() - B.green()) < 24 &&
           std::abs(A.blue() - B.blue()) < 24;
}

class PlayerFrame : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(PlayerClips::Ready()) << qPrintable(PlayerClips::Error()); }

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        // MessageBus is the global the frame publishes and subscribes through; pointing it at Bus
        // gives each test its own bus, and TearDown sets it back to null.
        MessageBus = &Bus;
        Store = std::make_unique<TVideoFileStore>(QStringLiteral("files"));
        Frame = std::make_unique<TVideoPlayerFrame>(nullptr, Store.get());
        // The picture the frame draws takes the frame's size, and the odd width and height make
        // the centring checks below exact.
        Frame->resize(349, 234);
        Frame->show();
        // Errors are collected here instead of being shown, so tests can check that none occurred.
        TVideoPlayerFrame::SetErrorReporter([this](const QString &Message) { Errors << Message; });
        Bus.Subscribe(QStringList{QStringLiteral("video.request.next"), QStringLiteral("video.request.prev")},
                      TMessageBusClientEvent(this, [this](void *, const QString &Subject, const QVariant &Data) {
                          // A request is recorded by subject, with " with data" appended only when
                          // it carried data.
                          Requests << Subject + (Data.isNull() ? QString() : QStringLiteral(" with data"));
                      }));
    }

    void TearDown() override
    {
        // The frame was built with a pointer to the store, so it is destroyed before the store.
        Frame.reset();
        Store.reset();
        Bus.Unsubscribe(this);
        TVideoPlayerFrame::SetErrorReporter({});
        MessageBus = nullptr;
    }

    // Adds Path as the next row with Still as its stored preview frame (none when null).
    int AddRow(const QString &Path, const QImage &Still = QImage())
    {
        Store->BeginUpdate();
        Store->AddFile(nullptr, Path);
        // EndUpdate(false), unlike the test that waits for pictures from the store's workers, so
        // the row keeps only what AddRow writes.
        Store->EndUpdate(false);
        // Record numbers start at 1 and follow the order of adds, which Rows counts.
        const int RecNo = ++Rows;
        EXPECT_TRUE(Store->Locate(RecNo));
        if (!Still.isNull()) {
            Store->Data()->Edit();
            // The still is stored as BMP bytes, written between Edit and Post.
            Store->fieldFrame()->SetAsBytes(EncodeBMP(Still));
            Store->Data()->Post();
        }
        return RecNo;
    }

    // The colour of the middle pixel of the picture the frame currently draws.
    QColor Centre() const
    {
        const QImage P = Frame->VideoPicture();
        return P.pixelColor(P.width() / 2, P.height() / 2);
    }

    // Loops because StateChanged may fire for states on the way; each wait gets only the time
    // still left, and the final check makes a timeout return false.
    bool WaitState(TVideoPlayer::TPlayState State, int TimeoutMs = 10000)
    {
        QSignalSpy Spy(Frame->Player(), &TVideoPlayer::StateChanged);
        QElapsedTimer T;
        T.start();
        while (Frame->Player()->State() != State && T.elapsed() < TimeoutMs)
            Spy.wait(int(TimeoutMs - T.elapsed()));
        return Frame->Player()->State() == State;
    }

    // A real mouse click at the button's centre, so it passes through the button's own event
    // handling.
    void Click(QAbstractButton *Button) { QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center()); }

    QTemporaryDir Dir;
    TMessageBus Bus;
    std::unique_ptr<TVideoFileStore> Store;
    std::unique_ptr<TVideoPlayerFrame> Frame;
    QStringList Errors;
    QStringList Requests;
    int Rows = 0;
};

TEST_F(PlayerFrame, ShowsTheFocusedRowsStillOrBlack)
{
    const int Red = AddRow(PlayerClips::Clip(), Filled(Qt::red));
    const int Bare = AddRow(PlayerClips::AnamorphicClip());

    Bus.Publish(QStringLiteral("view.file.focused"), Red);
    EXPECT_EQ(Frame->CurrentRecNo(), Red);
    EXPECT_TRUE(Frame->StillVisible());
    const QImage P = Frame->VideoPicture();
    EXPECT_EQ(P.size(), QSize(349, 234));
    EXPECT_TRUE(Near(Centre(), Qt::red));
    // Never enlarged: the 160 x 120 still sits in the middle with black around it.
    EXPECT_EQ(P.pixelColor(349 / 2 - 81, 234 / 2), QColor(Qt::black));
    EXPECT_TRUE(Near(P.pixelColor(349 / 2 - 79, 234 / 2), Qt::red));

    Bus.Publish(QStringLiteral("view.file.focused"), Bare);
    // A row with no stored still shows black.
    EXPECT_EQ(Centre(), QColor(Qt::black));

    // Stored bytes that are no picture show black; nothing reaches the publisher.
    const QString Copy = Dir.filePath(QStringLiteral("copy.mp4"));
    ASSERT_TRUE(QFile::copy(PlayerClips::Clip(), Copy));
    const int Damaged = AddRow(Copy);
    Store->Data()->Edit();
    Store->fieldFrame()->SetAsBytes("BM but not a bitmap");
    Store->Data()->Post();
    // Focusing the red row first makes the damaged row a change from a visible still, so the black
    // shows the picture really was replaced.
    Bus.Publish(QStringLiteral("view.file.focused"), Red);
    EXPECT_NO_THROW(Bus.Publish(QStringLiteral("view.file.focused"), Damaged));
    EXPECT_EQ(Centre(), QColor(Qt::black));
    EXPECT_TRUE(Errors.isEmpty());
    // A null focus clears the current row to 0 and leaves nothing to seek in.
    Bus.Publish(QStringLiteral("view.file.focused"), QVariant());
    EXPECT_EQ(Frame->CurrentRecNo(), 0);
    EXPECT_EQ(Centre(), QColor(Qt::black));
    EXPECT_FALSE(Frame->Slider()->isEnabled());
}

TEST_F(PlayerFrame, StillAppearsWhenTheRowsPicturesArrive)
{
    // Points the store's workers at the test binaries so they can grab the pictures; it is reset
    // below whether or not the still arrived.
    SetToolFolder(TestSupport::BinDir());
    Store->BeginUpdate();
    Store->AddFile(nullptr, PlayerClips::Clip());
    Store->EndUpdate(true); // the store's workers grab the pictures in the background
    Bus.Publish(QStringLiteral("view.file.focused"), 1);
    EXPECT_EQ(Centre(), QColor(Qt::black));

    QSignalSpy Applied(Store.get(), &TFileStore::InfoApplied);
    QElapsedTimer T;
    T.start();
    // Waits up to a minute, a second at a time, so a missed InfoApplied signal cannot stall the
    // loop.
    while (Frame->Still().isNull() && T.elapsed() < 60000)
        Applied.wait(1000);
    SetToolFolder(QString());
    ASSERT_FALSE(Frame->Still().isNull());
    EXPECT_NE(Centre(), QColor(Qt::black));
}

TEST_F(PlayerFrame, PlaysPausesEndsOnTheStillAndPlaysAgain)
{
    const int Row = AddRow(PlayerClips::Clip(), Filled(Qt::red));
    TVideoPlayer *Player = Frame->Player();
    QSignalSpy Opened(Player, &TVideoPlayer::FileOpened);
    QSignalSpy Frames(Player, &TVideoPlayer::FrameReady);

    Bus.Publish(QStringLiteral("view.file.play"), Row);
    // The still is shown first; playing starts once the bus delivery has returned.
    EXPECT_EQ(Player->State(), TVideoPlayer::psStop);
    EXPECT_TRUE(Near(Centre(), Qt::red));
    ASSERT_TRUE(Opened.wait(5000));
    EXPECT_TRUE(Frame->Slider()->isEnabled());
    // The slider's maximum is the clip's duration in ticks, about two seconds.
    EXPECT_NEAR(Frame->Slider()->Max(), double(2 * Second), double(Second) / 10);
    ASSERT_TRUE(Frames.wait(5000));
    // Once the first frame has arrived the still gives way to the video.
    EXPECT_FALSE(Frame->StillVisible());

    Click(Frame->PlayButton()); // pauses, does not open again
    EXPECT_EQ(Player->State(), TVideoPlayer::psPause);
    QKeyEvent Space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(Frame.get(), &Space); // Space resumes
    EXPECT_EQ(Player->State(), TVideoPlayer::psPlay);
    // Pausing and resuming reuse the file that is already open.
    EXPECT_EQ(Opened.count(), 1);

    ASSERT_TRUE(WaitState(TVideoPlayer::psEnd, 15000));
    EXPECT_TRUE(Frame->StillVisible());
    EXPECT_TRUE(Near(Centre(), Qt::red));
    EXPECT_FALSE(Frame->Slider()->isEnabled()); // nothing left to seek in

    Click(Frame->PlayButton()); // after the end the file opens again
    ASSERT_TRUE(Opened.wait(5000));
    EXPECT_EQ(Opened.count(), 2);
    EXPECT_TRUE(Errors.isEmpty()) << qPrintable(Errors.join(QLatin1Char('\n')));
}

TEST_F(PlayerFrame, FocusingAnotherRowStopsPlayback)
{
    const int First = AddRow(PlayerClips::Clip(), Filled(Qt::red));
    // The trailing underscore keeps the name apart from the Second constant.
    const int Second_ = AddRow(PlayerClips::AnamorphicClip(), Filled(Qt::blue));
    QSignalSpy Frames(Frame->Player(), &TVideoPlayer::FrameReady);
    Bus.Publish(QStringLiteral("view.file.play"), First);
    ASSERT_TRUE(Frames.wait(5000));
    // Two frames, so playback is really under way before the focus moves.
    ASSERT_TRUE(Frames.wait(5000));

    Bus.Publish(QStringLiteral("view.file.focused"), Second_);
    // Moving the focus stops the player at once, during the bus delivery itself.
    EXPECT_EQ(Frame->Player()->State(), TVideoPlayer::psStop);
    EXPECT_FALSE(Frame->Slider()->isEnabled());
    EXPECT_EQ(Frame->Slider()->Position(), 0);
    EXPECT_TRUE(Frame->StillVisible());
    EXPECT_TRUE(Near(Centre(), Qt::blue));
    const int Count = int(Frames.count());
    EXPECT_FALSE(Frames.wait(300));
    EXPECT_EQ(Frames.count(), Count);

    // A double-click on a row plays it from its beginning, also while it plays already.
    for (int Round = 0; Round < 2; ++Round) {
        Frames.clear();
        Bus.Publish(QStringLiteral("view.file.play"), First);
        ASSERT_TRUE(Frames.wait(5000)) << Round;
        // Replaying starts from position 0 even when the row was already playing.
        EXPECT_EQ(Frames.first().at(1).toLongLong(), 0) << Round;
        ASSERT_TRUE(Frames.wait(5000)) << Round;
    }
}

TEST_F(PlayerFrame, PlayRequestIsDroppedWhenTheFocusMovesBeforeItRuns)
{
    const int First = AddRow(PlayerClips::Clip(), Filled(Qt::red));
    const int Other = AddRow(PlayerClips::AnamorphicClip(), Filled(Qt::blue));
    QSignalSpy Opened(Frame->Player(), &TVideoPlayer::FileOpened);
    Bus.Publish(QStringLiteral("view.file.play"), First);
    // The focus moves before the event loop runs the deferred play request, so that request finds
    // another row focused and is dropped.
    Bus.Publish(QStringLiteral("view.file.focused"), Other);
    EXPECT_FALSE(Opened.wait(500));
    EXPECT_EQ(Frame->Player()->State(), TVideoPlayer::psStop);
    EXPECT_TRUE(Near(Centre(), Qt::blue));
}

TEST_F(PlayerFrame, FilesThatCannotPlayKeepTheStill)
{
    const QString Garbage = Dir.filePath(QStringLiteral("garbage.avi"));
    // The explicit length of 16 is needed because the header holds NUL bytes, which would end a
    // plain C-string conversion early.
    TestSupport::WriteFile(Garbage, QByteArray("RIFF\x10\x00\x00\x00"
                                               "AVI LIST",
                                               16) +
                                        QByteArray(4000, '\x5a'));
    const int Row = AddRow(Garbage, Filled(Qt::red));
    QSignalSpy Failed(Frame->Player(), &TVideoPlayer::OpenFailed);
    Bus.Publish(QStringLiteral("view.file.play"), Row);
    ASSERT_TRUE(Failed.wait(10000));
    EXPECT_EQ(Frame->Player()->State(), TVideoPlayer::psStop);
    EXPECT_TRUE(Frame->StillVisible());
    EXPECT_TRUE(Near(Centre(), Qt::red));
    EXPECT_FALSE(Frame->Slider()->isEnabled());
}

TEST_F(PlayerFrame, FileWithoutDurationPlaysWithTheSliderDisabled)
{
    // A raw H.264 stream has no container, so no duration is known: FileOpened reports 0 and the
    // slider stays disabled while frames still play.
    const QString Raw = Dir.filePath(QStringLiteral("raw.h264"));
    ASSERT_TRUE(
        TestSupport::MakeClip(Raw, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc=size=160x120:rate=25:duration=1"), QStringLiteral("-c:v"),
                                    QStringLiteral("libx264"), QStringLiteral("-f"), QStringLiteral("h264")}));
    const int Row = AddRow(Raw);
    QSignalSpy Opened(Frame->Player(), &TVideoPlayer::FileOpened);
    QSignalSpy Frames(Frame->Player(), &TVideoPlayer::FrameReady);
    Bus.Publish(QStringLiteral("view.file.play"), Row);
    ASSERT_TRUE(Opened.wait(5000));
    EXPECT_EQ(Opened.at(0).at(0).toLongLong(), 0);
    ASSERT_TRUE(Frames.wait(5000));
    EXPECT_FALSE(Frame->Slider()->isEnabled());
}

TEST_F(PlayerFrame, TheThumbStaysWhereTheUserHoldsIt)
{
    const int Row = AddRow(PlayerClips::Clip());
    QSignalSpy Frames(Frame->Player(), &TVideoPlayer::FrameReady);
    Bus.Publish(QStringLiteral("view.file.play"), Row);
    ASSERT_TRUE(Frames.wait(5000));
    TxSlider *Slider = Frame->Slider();
    ASSERT_TRUE(Slider->isEnabled());

    // Builds a mouse event at X on the slider's middle line: a move carries the left button as
    // held but not as the event's button, a release the reverse; sendEvent delivers it at once.
    auto Send = [&](QEvent::Type Type, int X) {
        const QPointF P(X, Slider->height() / 2);
        QMouseEvent E(Type, P, Slider->mapToGlobal(P), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Slider, &E);
    };
    // Pressing on the thumb's own pixel starts a thumb drag rather than a jump.
    Send(QEvent::MouseButtonPress, Slider->ValueToPos(Slider->Position()));
    ASSERT_EQ(Slider->DragState(), dsThumb);
    const int Target = Slider->ValueToPos(Slider->Max() * 0.75);
    Send(QEvent::MouseMove, Target);
    const double Held = Slider->Position();
    EXPECT_NEAR(Held, Slider->Max() * 0.75, Slider->Max() / 100);
    // Moving the thumb seeks while the button is still held.
    EXPECT_TRUE(Frame->Player()->SeekPending());
    // Frames go on arriving; the thumb does not jump back to them.
    for (int I = 0; I < 3; ++I)
        ASSERT_TRUE(Frames.wait(5000));
    // Exact equality: frames arriving during the drag leave the thumb where it is held.
    EXPECT_EQ(Slider->Position(), Held);
    Send(QEvent::MouseButtonRelease, Target);
    // Playing goes on from the place the thumb was dropped.
    ASSERT_TRUE(Frames.wait(5000));
    // One frame of tolerance, Second / 25 at the clips' 25 fps.
    EXPECT_GE(Frame->Player()->CurrentPosition(), qint64(Held) - Second / 25);
}

TEST_F(PlayerFrame, KeysPlayPauseAndSeekFiveSeconds)
{
    const int Row = AddRow(PlayerClips::LongClip());
    TVideoPlayer *Player = Frame->Player();
    QSignalSpy Frames(Player, &TVideoPlayer::FrameReady);
    QSignalSpy Seeked(Player, &TVideoPlayer::SeekFinished);
    // The row is only focused; Space starts it playing and a second Space pauses it.
    Bus.Publish(QStringLiteral("view.file.focused"), Row);
    auto Key = [&](int K) {
        QKeyEvent E(QEvent::KeyPress, K, Qt::NoModifier);
        QApplication::sendEvent(Frame.get(), &E);
    };
    Key(Qt::Key_Space);
    ASSERT_TRUE(Frames.wait(5000));
    Key(Qt::Key_Space);
    ASSERT_EQ(Player->State(), TVideoPlayer::psPause);
    // Lets a frame already on its way arrive before reading the start position.
    Frames.wait(200);
    const qint64 From = Player->CurrentPosition();

    // From an early pause, two 5-second steps forward and one back stay inside the 12-second clip;
    // each seek must keep the player paused with the slider following it.
    const struct
    {
        int Key;
        qint64 Expected;
    } Steps[] = {
        {Qt::Key_Right, From + 5 * Second}, {Qt::Key_Right, From + 10 * Second}, {Qt::Key_Left, From + 5 * Second}};
    for (const auto &S : Steps) {
        Key(S.Key);
        ASSERT_TRUE(Seeked.wait(5000)) << S.Expected;
        EXPECT_LE(std::abs(Player->CurrentPosition() - S.Expected), Second / 25) << S.Expected;
        EXPECT_NEAR(Frame->Slider()->Position(), double(Player->CurrentPosition()), double(Second) / 25);
        EXPECT_EQ(Player->State(), TVideoPlayer::psPause);
    }
}

TEST_F(PlayerFrame, NextAndPreviousAskTheWindow)
{
    Click(Frame->NextButton());
    Click(Frame->PrevButton());
    // Both requests arrive in click order and carry no data.
    EXPECT_EQ(Requests, (QStringList{QStringLiteral("video.request.next"), QStringLiteral("video.request.prev")}));
}

TEST_F(PlayerFrame, OverlayControlsLieInsideTheFrameAndCanBeHidden)
{
    const QRect Area = Frame->rect();
    const QList<QWidget *> Controls{Frame->PlayButton(), Frame->NextButton(), Frame->PrevButton(), Frame->Slider(),
                                    Frame->TimePanel()};
    for (QWidget *W : Controls) {
        // Every control's geometry must lie inside the frame's rectangle and be shown.
        EXPECT_TRUE(Area.contains(W->geometry())) << qPrintable(W->objectName());
        EXPECT_TRUE(W->isVisible()) << qPrintable(W->objectName());
    }
    // The buttons do not cover the time, nor each other.
    EXPECT_FALSE(Frame->TimePanel()->geometry().intersects(Frame->PrevButton()->geometry()));
    EXPECT_FALSE(Frame->PrevButton()->geometry().intersects(Frame->PlayButton()->geometry()));
    // ShowControls(false) hides all five controls.
    Frame->ShowControls(false);
    for (QWidget *W : Controls)
        EXPECT_FALSE(W->isVisible()) << qPrintable(W->objectName());
}

} // namespace
