/*
 * Plays the picture of a media file on a worker thread and hands each frame to the owner's thread.
 * TVideoPlayer lives on the creating thread, owns a QThread running one TPlayerWorker, and sends
 * it queued calls (Open, Close, SetPaused, Seek, SetScreenSize) that carry a generation number.
 * The worker demuxes and decodes with FFmpeg, paces frames against its own clock, scales them with
 * swscale and posts the newest one into the mailbox of TPlayerShared, signalling FramePosted only
 * when the mailbox was empty. The owner bumps RequestedGen for every new session, stop, end or
 * failure, so late signals, frames and seeks of older sessions are ignored and a blocking read is
 * aborted. Seeks pass through a single slot, so only the newest target is carried out.
 */
#include "player/VideoPlayer.h"

#include "core/FileUtils.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

// Example: a 720x576 frame with SAR 16:15 has a display width of 720*16/15 = 768; in a 384x384 box
// Scale = min(1, 0.5, 0.667) = 0.5, giving 384x288.
QSize PlayerFitSize(int BoxW, int BoxH, int FrameW, int FrameH, int SarNum, int SarDen)
{
    if (FrameW <= 0 || FrameH <= 0)
        return {};
    double DispW = FrameW;
    // A missing or zero SAR (0:x) counts as square pixels, so DispW stays FrameW.
    if (SarNum > 0 && SarDen > 0)
        DispW = double(FrameW) * SarNum / SarDen;
    const double DispH = FrameH;
    double Scale = 1.0;
    // Scale is capped at 1, so a frame is never enlarged; a box with a non-positive side leaves
    // the display size unscaled.
    if (BoxW > 0 && BoxH > 0)
        Scale = std::min({1.0, BoxW / DispW, BoxH / DispH});
    const int W = std::max(1, int(std::lround(DispW * Scale)));
    const int H = std::max(1, int(std::lround(DispH * Scale)));
    // Rounding can exceed the box by one pixel, so each side is clamped to its box side; the
    // max(1, ...) above keeps very thin frames at least one pixel.
    return {BoxW > 0 ? std::min(W, BoxW) : W, BoxH > 0 ? std::min(H, BoxH) : H};
}

// What the owner and the decoding thread share. RequestedGen is the session the owner wants;
// a blocking read of any other session is interrupted. The mailbox holds the newest frame not
// yet taken; the seek slot the newest seek not yet started.
struct TPlayerShared
{
    // Read without the lock by Interrupt while FFmpeg blocks inside a read, hence atomic.
    std::atomic<quint64> RequestedGen{0};

    // Guards the mailbox and the seek slot on both threads.
    QMutex Lock;
    bool MailFull = false;
    QImage MailImage;
    qint64 MailPos = 0;
    // The generation the frame was decoded for; TakeFrame drops a frame whose generation is not
    // the owner's current one.
    quint64 MailGen = 0;

    bool SeekWaiting = false;
    qint64 SeekTarget = 0;
    // Incremented by the owner on each Seek and echoed back in SeekDone, so only the newest seek
    // ends SeekPending.
    quint64 SeekSerial = 0;
};

namespace {

// One tick is 100 ns; used with av_rescale_q to convert between stream time bases and player
// positions.
constexpr AVRational TickBase{1, int(PlayerTicksPerSecond)};
// Consecutive late frames dropped before one is shown anyway, so a machine that cannot keep up
// still shows a moving picture.
constexpr int MaxDropsInRow = 8;
// How long the owner's destructor waits for the decoding thread.
constexpr unsigned long ShutdownWaitMs = 3000;

// Process-wide; set only by a successful LoadAVLib.
std::atomic<bool> AVLibReady{false};

} // namespace

// The decoding thread's object. Every slot runs on that thread; the event loop stays free
// between frames, so pause, seek and stop are handled between two frames.
class TPlayerWorker : public QObject
{
    Q_OBJECT

public:
    explicit TPlayerWorker(std::shared_ptr<TPlayerShared> Shared) : FShared(std::move(Shared))
    {
        // A child of the worker, so moveToThread carries it to the decoding thread; single-shot
        // because Step schedules each next run itself.
        FTick = new QTimer(this);
        FTick->setSingleShot(true);
        FTick->setTimerType(Qt::PreciseTimer);
        connect(FTick, &QTimer::timeout, this, &TPlayerWorker::Step);
    }
    ~TPlayerWorker() override { CloseFile(); }

public slots:
    void Open(quint64 Gen, const QString &FileName, QSize Screen, bool Paused);
    // A Close carries a generation newer than any Open queued before it and closes that file; a
    // Close older than the session opened since is ignored.
    void Close(quint64 Gen)
    {
        if (Gen >= FGen)
            CloseFile();
    }
    void SetPaused(quint64 Gen, bool Paused);
    void Seek(quint64 Gen);
    void SetScreenSize(QSize Size);

signals:
    void Opened(quint64 Gen, qint64 Duration, int Width, int Height);
    void Failed(quint64 Gen, const QString &Message);
    void Ended(quint64 Gen, int Dropped);
    void SeekDone(quint64 Gen, quint64 Serial);
    void FramePosted();

private:
    // FFmpeg calls this during blocking I/O; a non-zero result aborts the read. It fires once the
    // owner has moved to another generation (Open, Stop, end, failure, destruction).
    static int Interrupt(void *Opaque)
    {
        auto *Self = static_cast<TPlayerWorker *>(Opaque);
        return Self->FShared->RequestedGen.load() != Self->FGen ? 1 : 0;
    }

    void CloseFile();
    void Fail(const QString &Message)
    {
        const quint64 Gen = FGen;
        CloseFile();
        emit Failed(Gen, Message);
    }
    void Finish();
    void Step();
    // The next decoded frame of the video stream into FFrame; false at the end of the stream
    // or on a read error (an interrupted read counts as one).
    bool DecodeNext();
    qint64 FramePos(const AVFrame *Frame);
    QImage Scale(const AVFrame *Frame);
    void Deliver(const QImage &Image, qint64 Pos);

    // nsecsElapsed()/100 turns nanoseconds into ticks; while not running the clock stays frozen at
    // FClockBase.
    qint64 ClockNow() const { return FClockBase + (FClockRunning ? FClock.nsecsElapsed() / 100 : 0); }
    // Anchors the clock so that Pos is "now"; it advances only when not paused.
    void ResetClock(qint64 Pos)
    {
        FClockBase = Pos;
        FClock.restart();
        FClockRunning = !FPaused;
        FClockStarted = true;
    }

    std::shared_ptr<TPlayerShared> FShared;
    QTimer *FTick = nullptr;
    quint64 FGen = 0;
    QSize FScreen;

    AVFormatContext *FFormat = nullptr;
    AVCodecContext *FCodec = nullptr;
    SwsContext *FSws = nullptr;
    AVPacket *FPacket = nullptr;
    AVFrame *FFrame = nullptr;
    AVFrame *FLast = nullptr; // the frame shown last, kept to rescale it while paused
    int FStream = -1;
    qint64 FStartTs = 0;       // stream time base
    qint64 FFrameInterval = 0; // ticks
    // -1 means no frame decoded yet; FramePos extrapolates from it when a frame has no timestamp.
    qint64 FLastPos = -1;
    // Set once a null packet has started the decoder's drain at end of file; no more reads are
    // made after it.
    bool FDraining = false;

    bool FPaused = false;
    bool FShowOneFrame = false; // deliver the next frame although paused (first frame, seek)
    QElapsedTimer FClock;
    qint64 FClockBase = 0;
    bool FClockRunning = false;
    // Started means the base has been anchored to a frame; until then the first frame decoded
    // anchors it instead of being tested for lateness.
    bool FClockStarted = false;

    // A decoded and scaled frame waiting for its time; kept across Steps so a wait does not decode
    // again.
    bool FPendingValid = false;
    QImage FPendingImage;
    qint64 FPendingPos = 0;

    // While set, frames before FSeekTarget are decoded and discarded.
    bool FSeeking = false;
    qint64 FSeekTarget = 0;
    quint64 FSeekSerial = 0;
    int FDropsInRow = 0;
    int FDropped = 0;
};

// Called from Fail at any stage of Open, so some pointers may still be null; the FFmpeg free
// functions reset each pointer they free. FGen, FPaused and FShowOneFrame are left as they are.
void TPlayerWorker::CloseFile()
{
    FTick->stop();
    sws_freeContext(FSws);
    FSws = nullptr;
    av_frame_free(&FFrame);
    av_frame_free(&FLast);
    av_packet_free(&FPacket);
    avcodec_free_context(&FCodec);
    avformat_close_input(&FFormat);
    FStream = -1;
    FPendingValid = false;
    FPendingImage = QImage();
    FSeeking = false;
    FDraining = false;
    FClockStarted = false;
    FLastPos = -1;
}

void TPlayerWorker::Open(quint64 Gen, const QString &FileName, QSize Screen, bool Paused)
{
    CloseFile();
    FGen = Gen;
    FScreen = Screen;
    FPaused = Paused;
    FShowOneFrame = true;
    FDropsInRow = 0;
    FDropped = 0;
    // The owner already moved on: nothing is opened and no signal is sent.
    if (FShared->RequestedGen.load() != Gen)
        return; // already replaced or stopped
    // Only regular files: a pipe or a device named like a video would block the reads.
    if (!PathIsFile(FileName)) {
        Fail(QStringLiteral("Not a file: ") + FileName);
        return;
    }
    FFormat = avformat_alloc_context();
    if (!FFormat) {
        Fail(QStringLiteral("Out of memory"));
        return;
    }
    // Set before avformat_open_input so opening and probing can be interrupted as well.
    FFormat->interrupt_callback.callback = &TPlayerWorker::Interrupt;
    FFormat->interrupt_callback.opaque = this;
    // The "file:" prefix makes FFmpeg use its file protocol for the name.
    const QByteArray Url = "file:" + PathBytes(FileName);
    if (avformat_open_input(&FFormat, Url.constData(), nullptr, nullptr) < 0) {
        FFormat = nullptr; // freed by avformat_open_input on failure
        Fail(QStringLiteral("Can not open ") + FileName);
        return;
    }
    if (avformat_find_stream_info(FFormat, nullptr) < 0) {
        Fail(QStringLiteral("Can not read ") + FileName);
        return;
    }
    const AVCodec *Decoder = nullptr;
    FStream = av_find_best_stream(FFormat, AVMEDIA_TYPE_VIDEO, -1, -1, &Decoder, 0);
    if (FStream < 0 || !Decoder) {
        Fail(QStringLiteral("No video in ") + FileName);
        return;
    }
    // Other streams are discarded, so the demuxer skips their packets.
    for (unsigned I = 0; I < FFormat->nb_streams; ++I)
        FFormat->streams[I]->discard = int(I) == FStream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream *Stream = FFormat->streams[FStream];
    FCodec = avcodec_alloc_context3(Decoder);
    if (!FCodec || avcodec_parameters_to_context(FCodec, Stream->codecpar) < 0) {
        Fail(QStringLiteral("Out of memory"));
        return;
    }
    FCodec->pkt_timebase = Stream->time_base;
    FCodec->thread_count = 0; // as many as the machine has
    // Both frame and slice threading are allowed; the decoder uses what the codec supports.
    FCodec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(FCodec, Decoder, nullptr) < 0) {
        Fail(QStringLiteral("Can not decode ") + FileName);
        return;
    }
    FPacket = av_packet_alloc();
    FFrame = av_frame_alloc();
    FLast = av_frame_alloc();
    if (!FPacket || !FFrame || !FLast) {
        Fail(QStringLiteral("Out of memory"));
        return;
    }
    // Subtracted from every timestamp so positions count from the start of the file.
    FStartTs = Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time : 0;
    const AVRational Rate = av_guess_frame_rate(FFormat, Stream, nullptr);
    // Example: 25 fps gives 1/25 s = 400000 ticks; 30000/1001 fps gives 333667 ticks. An unknown
    // rate falls back to 25 fps.
    FFrameInterval =
        Rate.num > 0 && Rate.den > 0 ? av_rescale_q(1, av_inv_q(Rate), TickBase) : PlayerTicksPerSecond / 25;

    qint64 Duration = 0;
    // The container duration (in AV_TIME_BASE units) is preferred, then the stream's; 0 means
    // unknown.
    if (FFormat->duration != AV_NOPTS_VALUE && FFormat->duration > 0)
        Duration = av_rescale_q(FFormat->duration, AVRational{1, AV_TIME_BASE}, TickBase);
    else if (Stream->duration != AV_NOPTS_VALUE && Stream->duration > 0)
        Duration = av_rescale_q(Stream->duration, Stream->time_base, TickBase);
    emit Opened(Gen, Duration, FCodec->width, FCodec->height);
    // Step runs from the event loop; FShowOneFrame makes it deliver the first frame even when
    // paused.
    FTick->start(0);
}

void TPlayerWorker::SetPaused(quint64 Gen, bool Paused)
{
    if (Gen != FGen || !FFormat || Paused == FPaused)
        return;
    FPaused = Paused;
    // The clock freezes at its current reading; a forced frame (first frame, seek) still pending
    // keeps the tick running so it still arrives.
    if (Paused) {
        FClockBase = ClockNow();
        FClockRunning = false;
        if (!FShowOneFrame)
            FTick->stop();
    } else {
        // The clock runs on from its frozen base, but only if a frame has anchored it; otherwise
        // the next decoded frame anchors it.
        FClock.restart();
        FClockRunning = FClockStarted;
        FTick->start(0);
    }
}

void TPlayerWorker::Seek(quint64 Gen)
{
    qint64 Target = 0;
    quint64 Serial = 0;
    {
        QMutexLocker Guard(&FShared->Lock);
        // The slot is cleared under the lock, so the owner's next Seek queues a new call; a stale
        // seek of an older session is taken and dropped.
        if (!FShared->SeekWaiting)
            return;
        FShared->SeekWaiting = false;
        Target = FShared->SeekTarget;
        Serial = FShared->SeekSerial;
    }
    if (Gen != FGen || !FFormat)
        return;
    AVStream *Stream = FFormat->streams[FStream];
    Target = std::max<qint64>(0, Target);
    // Example: a target of 5 s (50,000,000 ticks) in a 1/90000 time base becomes 450000 plus the
    // start time.
    const qint64 Ts = av_rescale_q(Target, TickBase, Stream->time_base) + FStartTs;
    // The key frame at or before the target; the frames from there to the target are decoded
    // and skipped, so the seek lands on the target's own frame.
    if (av_seek_frame(FFormat, FStream, Ts, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(FFormat, FStream, Ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    // Flushing drops frames buffered from before the seek; the clock is re-anchored by the frame
    // the seek lands on.
    avcodec_flush_buffers(FCodec);
    FDraining = false;
    FPendingValid = false;
    FPendingImage = QImage();
    FSeeking = true;
    FSeekTarget = Target;
    FSeekSerial = Serial;
    FClockStarted = false;
    FClockRunning = false;
    FShowOneFrame = true;
    FTick->start(0);
}

void TPlayerWorker::SetScreenSize(QSize Size)
{
    if (Size == FScreen)
        return;
    FScreen = Size;
    // Only a paused, already shown frame is rescaled: a pending forced frame will be scaled at the
    // new size anyway, and playing frames pick the size up as they come.
    if (FFormat && FPaused && !FShowOneFrame && FLast && FLast->data[0] && FLastPos >= 0)
        Deliver(Scale(FLast), FLastPos);
}

bool TPlayerWorker::DecodeNext()
{
    for (;;) {
        const int R = avcodec_receive_frame(FCodec, FFrame);
        if (R == 0)
            return true;
        // EAGAIN means the decoder needs more input; anything else, including AVERROR_EOF after
        // the drain, ends decoding.
        if (R != AVERROR(EAGAIN))
            return false; // end of stream or a decoding error the decoder cannot pass
        if (FDraining)
            return false;
        const int Read = av_read_frame(FFormat, FPacket);
        if (Read < 0) {
            // Any read error while the generation is unchanged is treated like the end of file; an
            // interrupted read returns at once without draining.
            if (Read != AVERROR_EOF && FShared->RequestedGen.load() != FGen)
                return false; // interrupted
            // End of file (or a read error): take what the decoder still holds.
            FDraining = true;
            avcodec_send_packet(FCodec, nullptr);
            continue;
        }
        if (FPacket->stream_index == FStream)
            avcodec_send_packet(FCodec, FPacket); // a damaged packet is skipped
        // Each packet is released before the next av_read_frame reuses it.
        av_packet_unref(FPacket);
    }
}

// Example: a timestamp 180000 past the start in a 1/90000 time base gives 2 s = 20,000,000 ticks;
// results below zero are clamped to 0.
qint64 TPlayerWorker::FramePos(const AVFrame *Frame)
{
    const qint64 Ts = Frame->best_effort_timestamp;
    if (Ts == AV_NOPTS_VALUE)
        return FLastPos >= 0 ? FLastPos + FFrameInterval : 0;
    return std::max<qint64>(0, av_rescale_q(Ts - FStartTs, FFormat->streams[FStream]->time_base, TickBase));
}

QImage TPlayerWorker::Scale(const AVFrame *Frame)
{
    const AVRational Sar =
        av_guess_sample_aspect_ratio(FFormat, FFormat->streams[FStream], const_cast<AVFrame *>(Frame));
    const QSize Out = PlayerFitSize(FScreen.width(), FScreen.height(), Frame->width, Frame->height, Sar.num, Sar.den);
    if (Out.isEmpty())
        return {};
    // The cached context is reused while the sizes and formats stay the same. RGB32 matches
    // QImage::Format_RGB32; any failure returns a null image.
    FSws = sws_getCachedContext(FSws, Frame->width, Frame->height, static_cast<AVPixelFormat>(Frame->format),
                                Out.width(), Out.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!FSws)
        return {};
    QImage Image(Out, QImage::Format_RGB32);
    if (Image.isNull())
        return {};
    // One plane with QImage's own line length, as its lines may be padded.
    uint8_t *Dst[4] = {Image.bits(), nullptr, nullptr, nullptr};
    int DstStride[4] = {int(Image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(FSws, Frame->data, Frame->linesize, 0, Frame->height, Dst, DstStride) <= 0)
        return {};
    return Image;
}

void TPlayerWorker::Deliver(const QImage &Image, qint64 Pos)
{
    bool WasFull = false;
    {
        QMutexLocker Guard(&FShared->Lock);
        // A frame still waiting is replaced by the newer one without another signal: the
        // FramePosted already queued makes the owner take the newest.
        WasFull = FShared->MailFull;
        FShared->MailFull = true;
        FShared->MailImage = Image;
        FShared->MailPos = Pos;
        FShared->MailGen = FGen;
    }
    if (!WasFull)
        emit FramePosted();
}

void TPlayerWorker::Finish()
{
    const quint64 Gen = FGen;
    // Copied first because CloseFile clears the seek state.
    const bool WasSeeking = FSeeking;
    const quint64 Serial = FSeekSerial;
    const int Dropped = FDropped;
    CloseFile();
    // SeekDone is sent before Ended because WorkerEnded moves the owner to a new generation, after
    // which the SeekDone would be ignored.
    if (WasSeeking)
        emit SeekDone(Gen, Serial);
    emit Ended(Gen, Dropped);
}

void TPlayerWorker::Step()
{
    // Paused with no forced frame: idle until SetPaused or Seek starts the tick again.
    if (!FFormat || (FPaused && !FShowOneFrame))
        return;
    if (!FPendingValid) {
        for (;;) {
            if (!DecodeNext()) {
                // A changed generation means the read was interrupted, so the file is closed
                // quietly; otherwise the stream has ended.
                if (FShared->RequestedGen.load() != FGen)
                    CloseFile(); // stopped while reading: the owner has moved on
                else
                    Finish();
                return;
            }
            const qint64 Pos = FramePos(FFrame);
            FLastPos = Pos;
            if (FSeeking) {
                // A frame counts as the target's when within half an interval: with interval
                // 400000 and target 50,000,000, a frame at 49,800,000 is kept and one at
                // 49,700,000 is skipped.
                if (Pos + FFrameInterval / 2 < FSeekTarget) {
                    av_frame_unref(FFrame);
                    continue;
                }
                ResetClock(Pos);
            } else if (!FClockStarted) {
                ResetClock(Pos);
            } else if (!FShowOneFrame && ClockNow() - Pos > FFrameInterval && FDropsInRow < MaxDropsInRow) {
                ++FDropsInRow;
                ++FDropped;
                av_frame_unref(FFrame);
                continue;
            }
            FDropsInRow = 0;
            FPendingImage = Scale(FFrame);
            FPendingPos = Pos;
            FPendingValid = true;
            av_frame_unref(FLast);
            // The shown frame is kept in FLast for rescaling; the move leaves FFrame empty for the
            // next receive.
            av_frame_move_ref(FLast, FFrame);
            break;
        }
    }
    if (!FPaused && !FShowOneFrame) {
        const qint64 Wait = FPendingPos - ClockNow();
        // Waits over 1 ms are slept: 250000 ticks become a 25 ms timer, and the cap of 1000 ms
        // makes long waits recheck each second.
        if (Wait > PlayerTicksPerSecond / 1000) {
            FTick->start(int(std::min<qint64>(Wait / 10000, 1000)));
            return;
        }
    }
    Deliver(FPendingImage, FPendingPos);
    FPendingValid = false;
    FPendingImage = QImage();
    FShowOneFrame = false;
    if (FSeeking) {
        FSeeking = false;
        emit SeekDone(FGen, FSeekSerial);
    }
    // A zero timer lets the event loop handle queued pause, seek and stop calls between two
    // frames.
    if (!FPaused)
        FTick->start(0);
}

// ---- TVideoPlayer ----

TVideoPlayer::TVideoPlayer(QObject *Parent) : QObject(Parent), FShared(std::make_shared<TPlayerShared>())
{
    // The worker has no parent so it can move threads; it is deleted via deleteLater once the
    // thread finishes. The queued connections run the worker's signals on the owner's thread.
    FThread = new QThread(this);
    FThread->setObjectName(QStringLiteral("VideoPlayer"));
    FWorker = new TPlayerWorker(FShared);
    FWorker->moveToThread(FThread);
    connect(FThread, &QThread::finished, FWorker, &QObject::deleteLater);
    connect(FWorker, &TPlayerWorker::FramePosted, this, &TVideoPlayer::TakeFrame, Qt::QueuedConnection);
    connect(FWorker, &TPlayerWorker::Opened, this, &TVideoPlayer::WorkerOpened, Qt::QueuedConnection);
    connect(FWorker, &TPlayerWorker::Failed, this, &TVideoPlayer::WorkerFailed, Qt::QueuedConnection);
    connect(FWorker, &TPlayerWorker::Ended, this, &TVideoPlayer::WorkerEnded, Qt::QueuedConnection);
    connect(FWorker, &TPlayerWorker::SeekDone, this, &TVideoPlayer::WorkerSeekDone, Qt::QueuedConnection);
    FThread->start();
}

TVideoPlayer::~TVideoPlayer()
{
    // quit ends the event loop only after the slot in progress returns, so the read has to be
    // aborted first.
    FShared->RequestedGen.fetch_add(1); // interrupts a read in progress
    FThread->quit();
    if (!FThread->wait(ShutdownWaitMs)) {
        // A read stuck in the operating system (a dead network mount) cannot be interrupted:
        // the thread is left to end on its own rather than freezing the window's close. It
        // shares nothing with this object but FShared, which it co-owns.
        FThread->setParent(nullptr);
        // The unparented thread deletes itself once it finishes.
        connect(FThread, &QThread::finished, FThread, &QObject::deleteLater);
    }
}

bool TVideoPlayer::AVLibLoaded()
{
    return AVLibReady.load();
}

bool TVideoPlayer::LoadAVLib()
{
    if (AVLibReady.load())
        return true;
    // The libraries found at run time must be the ones this program was built against: their
    // structures are used directly.
    const bool Match = (avformat_version() >> 16) == LIBAVFORMAT_VERSION_MAJOR &&
                       (avcodec_version() >> 16) == LIBAVCODEC_VERSION_MAJOR &&
                       (avutil_version() >> 16) == LIBAVUTIL_VERSION_MAJOR &&
                       (swscale_version() >> 16) == LIBSWSCALE_VERSION_MAJOR;
    if (Match)
        AVLibReady.store(true);
    return Match;
}

quint64 TVideoPlayer::NewSession()
{
    // fetch_add returns the old value, so the new generation is one past it. The mailbox and seek
    // slot are cleared so nothing of the previous session reaches the new one.
    FGen = FShared->RequestedGen.fetch_add(1) + 1;
    {
        QMutexLocker Guard(&FShared->Lock);
        FShared->SeekWaiting = false;
        FShared->MailFull = false;
        FShared->MailImage = QImage();
    }
    FSeekPending = false;
    FPosition = 0;
    FDuration = 0;
    return FGen;
}

void TVideoPlayer::Open(const QString &FileName, const QSize &ScreenSize, bool Paused)
{
    const quint64 Gen = NewSession();
    FFileName = FileName;
    FDropped = 0;
    FImage = QImage();
    // The state changes at once; the worker opens the file later and answers with Opened or
    // Failed.
    QMetaObject::invokeMethod(FWorker, "Open", Qt::QueuedConnection, Q_ARG(quint64, Gen), Q_ARG(QString, FileName),
                              Q_ARG(QSize, ScreenSize), Q_ARG(bool, Paused));
    SetState(Paused ? psPause : psPlay);
}

void TVideoPlayer::Stop()
{
    if (FState == psStop)
        return;
    const bool WasOpen = FileOpen();
    const quint64 Gen = NewSession();
    // After psEnd or a failure the worker has closed the file already; the generation bump aborts
    // a pending read even before Close arrives.
    if (WasOpen)
        QMetaObject::invokeMethod(FWorker, "Close", Qt::QueuedConnection, Q_ARG(quint64, Gen));
    SetState(psStop);
}

void TVideoPlayer::TogglePause()
{
    if (!FileOpen())
        return;
    const bool Pause = FState == psPlay;
    QMetaObject::invokeMethod(FWorker, "SetPaused", Qt::QueuedConnection, Q_ARG(quint64, FGen), Q_ARG(bool, Pause));
    SetState(Pause ? psPause : psPlay);
}

void TVideoPlayer::Seek(qint64 Position)
{
    if (!FileOpen())
        return;
    // Example: with a 100 s duration, 120 s becomes 100 s and -5 s becomes 0.
    if (FDuration > 0)
        Position = std::min(Position, FDuration);
    Position = std::max<qint64>(0, Position);
    bool Queue = false;
    {
        QMutexLocker Guard(&FShared->Lock);
        // Only one Seek call is queued at a time; later targets overwrite the slot and the worker
        // reads the newest.
        Queue = !FShared->SeekWaiting;
        FShared->SeekWaiting = true;
        FShared->SeekTarget = Position;
        FShared->SeekSerial = ++FSeekSerial;
    }
    FSeekTarget = Position;
    FSeekPending = true;
    if (Queue)
        QMetaObject::invokeMethod(FWorker, "Seek", Qt::QueuedConnection, Q_ARG(quint64, FGen));
}

void TVideoPlayer::SetScreenSize(const QSize &Size)
{
    // Carries no generation: it applies to whatever session the worker holds.
    QMetaObject::invokeMethod(FWorker, "SetScreenSize", Qt::QueuedConnection, Q_ARG(QSize, Size));
}

void TVideoPlayer::SetState(TPlayState Value)
{
    if (FState == Value)
        return;
    FState = Value;
    emit StateChanged(Value);
}

void TVideoPlayer::TakeFrame()
{
    QImage Image;
    qint64 Pos = 0;
    {
        QMutexLocker Guard(&FShared->Lock);
        if (!FShared->MailFull || FShared->MailGen != FGen)
            return;
        FShared->MailFull = false;
        Image = std::move(FShared->MailImage);
        FShared->MailImage = QImage();
        Pos = FShared->MailPos;
    }
    // The mailbox is emptied even when the frame is dropped because no file is open.
    if (!FileOpen())
        return;
    FImage = Image;
    FPosition = Pos;
    emit FrameReady(Image, Pos);
}

void TVideoPlayer::WorkerOpened(quint64 Gen, qint64 Duration, int Width, int Height)
{
    // Signals of older sessions or after Stop are ignored.
    if (Gen != FGen || !FileOpen())
        return;
    FDuration = Duration;
    emit FileOpened(Duration, Width, Height);
}

void TVideoPlayer::WorkerFailed(quint64 Gen, const QString &Message)
{
    if (Gen != FGen || !FileOpen())
        return;
    // Moves to a new generation so nothing more of the failed session is accepted.
    FGen = FShared->RequestedGen.fetch_add(1) + 1;
    SetState(psStop);
    emit OpenFailed(Message);
}

void TVideoPlayer::WorkerEnded(quint64 Gen, int Dropped)
{
    if (Gen != FGen || !FileOpen())
        return;
    TakeFrame(); // the last frame may still wait in the mailbox
    FDropped = Dropped;
    // The bump comes after TakeFrame, whose generation check would otherwise drop the last frame.
    FGen = FShared->RequestedGen.fetch_add(1) + 1;
    FSeekPending = false;
    SetState(psEnd);
}

void TVideoPlayer::WorkerSeekDone(quint64 Gen, quint64 Serial)
{
    // Only the newest seek still pending counts; TakeFrame first delivers its frame, so FrameReady
    // comes before SeekFinished and CurrentPosition switches to the frame's position.
    if (Gen != FGen || Serial != FSeekSerial || !FSeekPending)
        return;
    TakeFrame();
    FSeekPending = false;
    emit SeekFinished();
}

#include "VideoPlayer.moc"
