#include "videostore/FrameGrab.h"

#include "core/FileUtils.h"
#include "runner/ConsoleOutput.h"
#include "runner/EncoderTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <QTransform>

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace {

bool Stopping(const std::atomic<bool> *Stop)
{
    if (Stop && Stop->load(std::memory_order_relaxed))
        return true;
    QThread *Self = QThread::currentThread();
    return Self && Self->isInterruptionRequested();
}

// The size a source frame of W x H is reduced to so that neither side exceeds MaxSourceSide.
QSize BoundedSize(int W, int H)
{
    if (W <= MaxSourceSide && H <= MaxSourceSide)
        return QSize(W, H);
    const double Scale = std::min(static_cast<double>(MaxSourceSide) / W, static_cast<double>(MaxSourceSide) / H);
    return QSize(std::max(1, static_cast<int>(std::lround(W * Scale))),
                 std::max(1, static_cast<int>(std::lround(H * Scale))));
}

// Drops the tool's output; stops the tool when the grab is asked to stop, also while the tool
// writes nothing (a stalled encoder).
class TGrabCallback : public IConsoleCallback
{
public:
    explicit TGrabCallback(const std::atomic<bool> *Stop) : FStop(Stop), FThread(QThread::currentThread()) {}
    void SetProcessID(qint64) override {}
    int MyCallbackFunction(const QString &, bool &bExit) override
    {
        bExit = StopRequested();
        return 0;
    }
    bool StopRequested() override
    {
        return (FStop && FStop->load(std::memory_order_relaxed)) || (FThread && FThread->isInterruptionRequested());
    }

private:
    const std::atomic<bool> *FStop;
    QThread *FThread; // the grabbing thread, which outlives the run
};

} // namespace

QImage GrabFrameWithEncoder(const QString &Path, const std::atomic<bool> *Stop)
{
    if (Path.isEmpty() || Stopping(Stop))
        return QImage();
    // Every grab gets its own folder: parallel grabs never meet, and nothing is left behind.
    QTemporaryDir Folder(QDir::tempPath() + QStringLiteral("/tv-frame-XXXXXX"));
    if (!Folder.isValid())
        return QImage();
    const QString Picture = Folder.path() + QStringLiteral("/1.bmp");
    // An absolute source can never be taken for an option of the tool.
    const QString Source = AbsolutePath(Path);
    const QString Tool = FFmpegToolPath();
    const QString CommandLine =
        Tool + QStringLiteral(" -i \"") + Source + QStringLiteral("\" -ss 1 \"") + Picture + QLatin1Char('"');
    const QStringList Arguments = {Tool,   QStringLiteral("-i"), Source, QStringLiteral("-ss"), QStringLiteral("1"),
                                   Picture};
    try {
        TGrabCallback Callback(Stop);
        QString Output;
        GetConsoleOutput(Output, CommandLine, Arguments, &Callback);
    } catch (const std::exception &) {
        return QImage(); // the tool could not run
    }
    if (Stopping(Stop) || !QFileInfo::exists(Picture))
        return QImage();
    QImageReader Reader(Picture);
    Reader.setDecideFormatFromContent(true);
    const QSize Size = Reader.size();
    if (!Size.isValid() || Size.isEmpty())
        return QImage();
    const QSize Bounded = BoundedSize(Size.width(), Size.height());
    if (Bounded != Size)
        Reader.setScaledSize(Bounded);
    const QImage Frame = Reader.read(); // null when the file is not a readable picture
    return Frame.isNull() ? QImage() : Frame.convertToFormat(QImage::Format_RGB32);
}

// ---- in-process ----

namespace {

struct TFormatCloser
{
    void operator()(AVFormatContext *C) const { avformat_close_input(&C); }
};
struct TCodecCloser
{
    void operator()(AVCodecContext *C) const { avcodec_free_context(&C); }
};
struct TFrameFree
{
    void operator()(AVFrame *F) const { av_frame_free(&F); }
};
struct TPacketFree
{
    void operator()(AVPacket *P) const { av_packet_free(&P); }
};
struct TSwsDeleter
{
    void operator()(SwsContext *C) const { sws_freeContext(C); }
};

// What the I/O interrupt callback of libavformat reads: a long read or probe ends as soon as
// the grab is stopped.
struct TInterrupt
{
    const std::atomic<bool> *Stop = nullptr;
    QThread *Thread = nullptr;
};

int InterruptCallback(void *Opaque)
{
    const auto *I = static_cast<const TInterrupt *>(Opaque);
    return (I->Stop && I->Stop->load(std::memory_order_relaxed)) || (I->Thread && I->Thread->isInterruptionRequested());
}

QImage FrameToImage(const AVFrame *Frame)
{
    const int W = Frame->width, H = Frame->height;
    if (W <= 0 || H <= 0)
        return QImage();
    const QSize Out = BoundedSize(W, H);
    std::unique_ptr<SwsContext, TSwsDeleter> Ctx(
        sws_getContext(W, H, static_cast<AVPixelFormat>(Frame->format), Out.width(), Out.height(), AV_PIX_FMT_RGB32,
                       SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!Ctx)
        return QImage();
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the layout of QImage::Format_ARGB32.
    QImage Image(Out, QImage::Format_ARGB32);
    if (Image.isNull())
        return QImage();
    uint8_t *const Dst[4] = {Image.bits(), nullptr, nullptr, nullptr};
    const int DstStride[4] = {static_cast<int>(Image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(Ctx.get(), Frame->data, Frame->linesize, 0, H, Dst, DstStride) <= 0)
        return QImage();
    return Image.convertToFormat(QImage::Format_RGB32);
}

// The clockwise turn, in degrees (0, 90, 180 or 270), that shows the stream upright, as the
// encoder turns it.
int DisplayTurn(AVStream *Stream)
{
    const auto *Matrix =
        reinterpret_cast<const int32_t *>(av_stream_get_side_data(Stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!Matrix)
        return 0;
    double Theta = -std::round(av_display_rotation_get(Matrix));
    if (std::isnan(Theta))
        return 0;
    Theta -= 360 * std::floor(Theta / 360 + 0.9 / 360);
    for (int Turn : {90, 180, 270})
        if (std::fabs(Theta - Turn) < 1)
            return Turn;
    return 0;
}

class TMediaGrab
{
public:
    TMediaGrab(const std::atomic<bool> *Stop) { FInterrupt.Stop = Stop, FInterrupt.Thread = QThread::currentThread(); }

    QImage Grab(const QString &Path);

private:
    bool Open(const QString &Path);
    // Decodes from a seek to Target on; the first frame at or after Target (or the last one the
    // stream has, when AllowShort) goes to FBest. False when no such frame came.
    bool DecodeAt(int64_t Target, bool AllowShort);
    bool Stopped() const { return InterruptCallback(const_cast<TInterrupt *>(&FInterrupt)) != 0; }

    TInterrupt FInterrupt;
    std::unique_ptr<AVFormatContext, TFormatCloser> FFormat;
    std::unique_ptr<AVCodecContext, TCodecCloser> FCodec;
    std::unique_ptr<AVFrame, TFrameFree> FBest{av_frame_alloc()};
    AVStream *FStream = nullptr;
    int FIndex = -1;
};

bool TMediaGrab::Open(const QString &Path)
{
    AVFormatContext *Raw = avformat_alloc_context();
    if (!Raw)
        return false;
    Raw->interrupt_callback.callback = InterruptCallback;
    Raw->interrupt_callback.opaque = &FInterrupt;
    // Only local files: a "file:" open never turns into a network request.
    const QByteArray FileName = "file:" + PathBytes(Path);
    if (avformat_open_input(&Raw, FileName.constData(), nullptr, nullptr) < 0)
        return false; // the context was freed by the failed open
    FFormat.reset(Raw);
    if (avformat_find_stream_info(FFormat.get(), nullptr) < 0)
        return false;
    const AVCodec *Decoder = nullptr;
    FIndex = av_find_best_stream(FFormat.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &Decoder, 0);
    if (FIndex < 0 || !Decoder)
        return false;
    FStream = FFormat->streams[FIndex];
    FCodec.reset(avcodec_alloc_context3(Decoder));
    if (!FCodec || avcodec_parameters_to_context(FCodec.get(), FStream->codecpar) < 0)
        return false;
    // Several files are grabbed at once by the store's pool: one thread per decode.
    FCodec->thread_count = 1;
    return avcodec_open2(FCodec.get(), Decoder, nullptr) >= 0 && FBest;
}

bool TMediaGrab::DecodeAt(int64_t Target, bool AllowShort)
{
    avcodec_flush_buffers(FCodec.get());
    // Lands on the key frame before the target; decoding runs on to the target. When seeking
    // fails, decoding starts where the reader is and still stops at the target.
    if (Target > (FStream->start_time != AV_NOPTS_VALUE ? FStream->start_time : 0))
        av_seek_frame(FFormat.get(), FIndex, Target, AVSEEK_FLAG_BACKWARD);
    else
        av_seek_frame(FFormat.get(), FIndex, Target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);

    std::unique_ptr<AVPacket, TPacketFree> Packet(av_packet_alloc());
    std::unique_ptr<AVFrame, TFrameFree> Frame(av_frame_alloc());
    if (!Packet || !Frame)
        return false;
    bool Have = false, Reached = false;
    av_frame_unref(FBest.get());
    auto Drain = [&]() {
        while (!Reached && avcodec_receive_frame(FCodec.get(), Frame.get()) == 0) {
            av_frame_unref(FBest.get());
            av_frame_move_ref(FBest.get(), Frame.get());
            Have = true;
            const int64_t Pts = FBest->best_effort_timestamp;
            if (Pts == AV_NOPTS_VALUE || Pts >= Target)
                Reached = true;
        }
    };
    while (!Reached && !Stopped()) {
        const int Read = av_read_frame(FFormat.get(), Packet.get());
        if (Read < 0) {
            avcodec_send_packet(FCodec.get(), nullptr); // end of file: take what the decoder holds
            Drain();
            break;
        }
        if (Packet->stream_index == FIndex && avcodec_send_packet(FCodec.get(), Packet.get()) >= 0)
            Drain();
        av_packet_unref(Packet.get());
    }
    return !Stopped() && (Reached || (AllowShort && Have));
}

QImage TMediaGrab::Grab(const QString &Path)
{
    if (!Open(Path) || Stopped())
        return QImage();
    const AVRational Base = FStream->time_base;
    if (Base.num <= 0 || Base.den <= 0)
        return QImage();
    const int64_t Start = FStream->start_time != AV_NOPTS_VALUE ? FStream->start_time : 0;

    bool Found = false;
    if (FStream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
        Found = DecodeAt(Start, true); // a cover picture: its only frame
    } else {
        // The encoder's frame: the first one at one second.
        Found = DecodeAt(Start + av_rescale_q(1, AVRational{1, 1}, Base), false);
        if (!Found && !Stopped()) {
            // Shorter than a second: the middle frame, from the frame count (the container's,
            // else duration times frame rate).
            const AVRational Rate = FStream->avg_frame_rate.num > 0 ? FStream->avg_frame_rate : FStream->r_frame_rate;
            int64_t Count = FStream->nb_frames;
            if (Count <= 0 && Rate.num > 0 && Rate.den > 0) {
                double Seconds = 0;
                if (FStream->duration != AV_NOPTS_VALUE)
                    Seconds = FStream->duration * av_q2d(Base);
                else if (FFormat->duration != AV_NOPTS_VALUE)
                    Seconds = FFormat->duration / static_cast<double>(AV_TIME_BASE);
                Count = std::llround(Seconds * av_q2d(Rate));
            }
            if (Count > 0) {
                int64_t Target = Start;
                if (Count / 2 > 0 && Rate.num > 0 && Rate.den > 0)
                    Target = Start + av_rescale_q(Count / 2, av_inv_q(Rate), Base);
                Found = DecodeAt(Target, true);
            }
        }
    }
    if (!Found || Stopped())
        return QImage();
    QImage Image = FrameToImage(FBest.get());
    if (const int Turn = DisplayTurn(FStream); Turn != 0 && !Image.isNull())
        Image = Image.transformed(QTransform().rotate(Turn));
    return Image;
}

} // namespace

QImage GrabFrameFromMedia(const QString &Path, const std::atomic<bool> *Stop)
{
    if (Path.isEmpty() || Stopping(Stop))
        return QImage();
    TMediaGrab Grab(Stop);
    return Grab.Grab(Path);
}

QImage GrabSourceFrame(const QString &Path, const std::atomic<bool> *Stop)
{
    // Nothing here may fail the caller: a file without a picture (audio only, damaged, a format
    // neither decoder knows) simply has no frame.
    try {
        QImage Source = GrabFrameFromMedia(Path, Stop);
        if (Source.width() <= 0 && !Stopping(Stop))
            Source = GrabFrameWithEncoder(Path, Stop);
        return Source.width() > 0 && !Stopping(Stop) ? Source : QImage();
    } catch (...) {
        return QImage();
    }
}
