#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

// Position and duration unit of the player: 10,000,000 steps per second.
inline constexpr qint64 PlayerTicksPerSecond = 10000000;

// The size a frame of FrameW x FrameH pixels (sample aspect SarNum:SarDen, 0:x meaning square
// pixels) is shown at inside a box of BoxW x BoxH: the display aspect kept, scaled down to fit
// the box but never up. An empty box gives the display size itself; an empty frame an empty
// size.
QSize PlayerFitSize(int BoxW, int BoxH, int FrameW, int FrameH, int SarNum = 0, int SarDen = 1);

class TPlayerWorker;
struct TPlayerShared;

// The preview player: plays the picture of a media file (no sound) in real time on its own
// decoding thread and hands each shown frame to the owner's thread as a QImage already scaled
// to the screen size given at Open (display aspect respected, never enlarged).
//
// All operations are called on the thread that created the player (the UI thread) and never
// block: the file is opened and probed on the decoding thread, and a read that stalls (slow
// mount, broken file) is interrupted by Stop or by the next Open. Results arrive as signals
// on the owner's thread. Frames are paced by their timestamps against a clock that pause
// freezes and a seek resets; frames that are late by more than one frame interval are dropped.
// A slow receiver never builds a queue: only the newest frame waits to be taken.
//
// Positions and durations are in PlayerTicksPerSecond units from the start of the file.
class TVideoPlayer : public QObject
{
    Q_OBJECT

public:
    enum TPlayState { psStop, psPlay, psPause, psEnd };
    Q_ENUM(TPlayState)

    explicit TVideoPlayer(QObject *Parent = nullptr);
    // Interrupts what the decoding thread does and waits for it to end.
    ~TVideoPlayer() override;

    // The decoding libraries: loaded (checked and initialised) once per process; false when the
    // libraries present at run time cannot serve this build.
    static bool AVLibLoaded();
    static bool LoadAVLib();

    // Starts playing FileName (paused on its first frame when Paused). Stops what played before.
    // State becomes psPlay (psPause) at once; FileOpened follows when the file could be opened,
    // OpenFailed (and psStop) when not.
    void Open(const QString &FileName, const QSize &ScreenSize, bool Paused = false);
    // Ends playback at once; frames still on their way are discarded. State psStop.
    void Stop();
    // Play <-> pause while a file is open; nothing otherwise.
    void TogglePause();
    // Moves to Position (clamped to the file); while paused the frame there is shown. Seeks
    // asked for faster than the decoder lands are coalesced: only the newest is carried out.
    void Seek(qint64 Position);
    // Frames after this call are scaled for the new size; a paused frame is scaled again.
    void SetScreenSize(const QSize &Size);

    TPlayState State() const noexcept { return FState; }
    // A file is being opened, plays or is paused.
    bool FileOpen() const noexcept { return FState == psPlay || FState == psPause; }
    // The position of the last frame shown, or the target of a seek still under way.
    qint64 CurrentPosition() const noexcept { return FSeekPending ? FSeekTarget : FPosition; }
    qint64 Duration() const noexcept { return FDuration; }
    bool SeekPending() const noexcept { return FSeekPending; }
    QString FileName() const { return FFileName; }
    // The last frame shown (null before the first).
    QImage CurrentImage() const { return FImage; }
    // Frames the decoding thread dropped because they were late, this file.
    int DroppedFrames() const noexcept { return FDropped; }

signals:
    // The file is open: duration (0 when unknown) and the coded frame size.
    void FileOpened(qint64 Duration, int FrameWidth, int FrameHeight);
    void OpenFailed(const QString &Message);
    void FrameReady(const QImage &Frame, qint64 Position);
    void StateChanged(TVideoPlayer::TPlayState State);
    // The newest seek has landed (its frame was delivered, or the file ended).
    void SeekFinished();

private:
    void SetState(TPlayState Value);
    void TakeFrame();
    void WorkerOpened(quint64 Gen, qint64 Duration, int Width, int Height);
    void WorkerFailed(quint64 Gen, const QString &Message);
    void WorkerEnded(quint64 Gen, int Dropped);
    void WorkerSeekDone(quint64 Gen, quint64 Serial);
    quint64 NewSession();

    std::shared_ptr<TPlayerShared> FShared;
    class QThread *FThread = nullptr;
    TPlayerWorker *FWorker = nullptr;
    quint64 FGen = 0;
    quint64 FSeekSerial = 0;
    TPlayState FState = psStop;
    QString FFileName;
    qint64 FDuration = 0;
    qint64 FPosition = 0;
    qint64 FSeekTarget = 0;
    bool FSeekPending = false;
    int FDropped = 0;
    QImage FImage;
};
