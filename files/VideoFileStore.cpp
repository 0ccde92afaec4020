/*
 * Fills the video columns of a file store and makes its pictures. Level 0 reads media properties
 * through TxMediaInfo. Level 1 grabs one frame, first through the external encoder tool and,
 * failing that, in-process with libavformat/libavcodec, then makes a 64 x 64 thumbnail and a
 * preview frame from it by Lanczos resampling. Both pictures are BMP-encoded on the worker thread,
 * and ApplyInfo then writes them and the properties into the bound columns of the current row.
 * Column pointers are bound lazily once the table exists, and every column getter goes through
 * that binding.
 */
#include "files/VideoFileStore.h"

#include "engine/ConsoleOutput.h"
#include "engine/EncoderTools.h"
#include "media/xMediaInfo.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int A, int B, int C)
{
    // Computed in double so A * B cannot overflow int. For example MulDiv(1080, 64, 1920) = 36,
    // and MulDiv(1, 1, 2) = 0.5 rounds up to 1. Every caller here passes a positive C.
    return static_cast<int>(std::llround(static_cast<double>(A) * B / C));
}

bool StopRequested()
{
    // True only on a QThread whose interruption was requested. The loops below poll it between
    // steps, so a stop takes effect at the next check.
    QThread *Self = QThread::currentThread();
    return Self && Self->isInterruptionRequested();
}

bool IsWebAddress(const QString &Path)
{
    // Only these two schemes, in any letter case, count as web addresses. Anything else goes on to
    // the isFile check in LoadInfo.
    return Path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           Path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

struct TSwsDeleter
{
    void operator()(SwsContext *C) const { sws_freeContext(C); }
};
using TSwsPtr = std::unique_ptr<SwsContext, TSwsDeleter>;

// One 8-bit plane with rows padded for libswscale's vector code.
struct TPlane
{
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    uint8_t *Data = nullptr;

    // The stride rounds the width up to a multiple of 64 (100 gives 128, 64 stays 64). The 64
    // extra bytes leave slack after the last row.
    TPlane(int W, int H) : Width(W), Height(H), Stride((W + 63) & ~63)
    {
        // av_malloc can return null. ResampleLanczos tests Data before it uses the plane.
        Data = static_cast<uint8_t *>(av_malloc(static_cast<size_t>(Stride) * H + 64));
    }
    ~TPlane() { av_free(Data); }
    TPlane(const TPlane &) = delete;
    TPlane &operator=(const TPlane &) = delete;
    uint8_t *Row(int Y) const { return Data + static_cast<ptrdiff_t>(Y) * Stride; }
};

} // namespace

QRect FitRect(int BoxW, int BoxH, int PictureW, int PictureH, bool Cover)
{
    // A non-positive side on either the box or the picture gives a null QRect, which has zero
    // width and height.
    if (PictureW <= 0 || PictureH <= 0 || BoxW <= 0 || BoxH <= 0)
        return QRect();
    int W = PictureW, H = PictureH;
    // Only a picture larger than the box on some side is rescaled; a smaller one keeps its size
    // and is only centred.
    if (PictureW > BoxW || PictureH > BoxH) {
        const double Rw = static_cast<double>(PictureW) / BoxW;
        const double Rh = static_cast<double>(PictureH) / BoxH;
        // Cover: the side that needs the smaller reduction touches the box, the other overhangs.
        const bool WidthTouches = Cover ? Rw <= Rh : Rw > Rh;
        if (WidthTouches) {
            W = BoxW;
            H = MulDiv(PictureH, BoxW, PictureW);
        } else {
            H = BoxH;
            W = MulDiv(PictureW, BoxH, PictureH);
        }
    }
    // Integer halves centre the result. For the cover example, left = 32 - 57 = -25 and top = 0.
    return QRect(BoxW / 2 - W / 2, BoxH / 2 - H / 2, W, H);
}

QImage ResampleLanczos(const QImage &Source, int Width, int Height)
{
    if (Source.isNull() || Width <= 0 || Height <= 0)
        return QImage();
    // RGB32 makes every pixel 0xffRRGGBB, so one 32-bit read per pixel yields all channels. A
    // same-size request returns this converted copy unscaled.
    const QImage Src = Source.convertToFormat(QImage::Format_RGB32);
    const int SrcW = Src.width(), SrcH = Src.height();
    if (SrcW == Width && SrcH == Height)
        return Src;

    // Each colour channel is resampled as its own grey plane: the scaler then never goes
    // through a YUV colour space with subsampled chroma, so colours and edges stay exact.
    double Param[2] = {3, SWS_PARAM_DEFAULT}; // three lobes
    // One context serves all three channel passes, since they share sizes and format. Param[0]
    // sets the Lanczos lobe count.
    TSwsPtr Ctx(sws_getContext(SrcW, SrcH, AV_PIX_FMT_GRAY8, Width, Height, AV_PIX_FMT_GRAY8,
                               SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, Param));
    if (!Ctx)
        return QImage();

    QImage Out(Width, Height, QImage::Format_RGB32);
    if (Out.isNull())
        return QImage();
    // Both planes are allocated once and reused for each channel.
    TPlane In(SrcW, SrcH), Res(Width, Height);
    if (!In.Data || !Res.Data)
        return QImage();
    // The order of the passes matters. Pass 0 (blue) writes each output pixel whole, with opaque
    // alpha. Passes 1 and 2 OR their byte into the pixel that pass 0 already wrote.
    for (int Channel = 0; Channel < 3; ++Channel) {
        // The shifts 0, 8 and 16 select blue, green and red; the uint8_t cast drops the higher
        // bytes.
        const int Shift = Channel * 8; // blue, green, red of 0xffRRGGBB
        for (int Y = 0; Y < SrcH; ++Y) {
            const QRgb *Line = reinterpret_cast<const QRgb *>(Src.constScanLine(Y));
            uint8_t *Dst = In.Row(Y);
            for (int X = 0; X < SrcW; ++X)
                Dst[X] = static_cast<uint8_t>(Line[X] >> Shift);
        }
        const uint8_t *const SrcSlice[4] = {In.Data, nullptr, nullptr, nullptr};
        const int SrcStride[4] = {In.Stride, 0, 0, 0};
        uint8_t *const DstSlice[4] = {Res.Data, nullptr, nullptr, nullptr};
        const int DstStride[4] = {Res.Stride, 0, 0, 0};
        // The whole picture is scaled as one slice, from row 0 through SrcH.
        sws_scale(Ctx.get(), SrcSlice, SrcStride, 0, SrcH, DstSlice, DstStride);
        for (int Y = 0; Y < Height; ++Y) {
            QRgb *Line = reinterpret_cast<QRgb *>(Out.scanLine(Y));
            const uint8_t *SrcRow = Res.Row(Y);
            if (Channel == 0)
                for (int X = 0; X < Width; ++X)
                    Line[X] = 0xff000000u | SrcRow[X];
            else
                for (int X = 0; X < Width; ++X)
                    Line[X] |= static_cast<QRgb>(SrcRow[X]) << Shift;
        }
    }
    return Out;
}

QImage MakeThumbnail(const QImage &Frame)
{
    if (Frame.isNull())
        return QImage();
    const int W = Frame.width(), H = Frame.height();
    // Example: a 40 x 30 frame is copied to Left = 12, Top = 17, at 4 bytes per pixel.
    if (W <= ThumbnailSize && H <= ThumbnailSize) {
        // Cover mode does not enlarge a picture that fits; it sits in the middle of a black
        // square so that every thumbnail has the same size.
        QImage Square(ThumbnailSize, ThumbnailSize, QImage::Format_RGB32);
        Square.fill(Qt::black);
        const QImage Src = Frame.convertToFormat(QImage::Format_RGB32);
        const int Left = (ThumbnailSize - W) / 2, Top = (ThumbnailSize - H) / 2;
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Square.scanLine(Top + Y) + Left * 4, Src.constScanLine(Y), static_cast<size_t>(W) * 4);
        return Square;
    }
    // For 1920 x 1080 the cover rect is 114 x 64. The cut then starts at Left = 57 - 32 = 25, Top
    // = 0, and the min keeps its size inside the scaled image.
    const QRect R = FitRect(ThumbnailSize, ThumbnailSize, W, H, true);
    const QImage Scaled = ResampleLanczos(Frame, R.width(), R.height());
    if (Scaled.isNull())
        return QImage();
    const int Left = Scaled.width() / 2 - ThumbnailSize / 2;
    const int Top = Scaled.height() / 2 - ThumbnailSize / 2;
    return Scaled.copy(Left, Top, std::min(ThumbnailSize, Scaled.width() - Left),
                       std::min(ThumbnailSize, Scaled.height() - Top));
}

QImage MakePreviewFrame(const QImage &Frame, int Width)
{
    if (Frame.isNull() || Width <= 0)
        return QImage();
    // Example: a 1920 x 1080 frame at width 400 gives a height of 225. A 4000 x 1 frame would
    // round to 0, which the max raises to 1.
    const int Height = std::max(1, MulDiv(Frame.height(), Width, Frame.width()));
    return ResampleLanczos(Frame, Width, Height);
}

QByteArray EncodeBMP(const QImage &Picture)
{
    if (Picture.isNull())
        return QByteArray();
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    // Converting to RGB32 first gives every stored picture one pixel layout, whatever the source
    // format. A failed save yields an empty array.
    Buffer.open(QIODevice::WriteOnly);
    if (!Picture.convertToFormat(QImage::Format_RGB32).save(&Buffer, "BMP"))
        return QByteArray();
    return Bytes;
}

QImage DecodeBMP(const QByteArray &Bytes)
{
    QImage Picture;
    // The BMP format is forced, so bytes in any other picture format decode to a null image, as do
    // empty bytes.
    if (Bytes.isEmpty() || !Picture.loadFromData(Bytes, "BMP"))
        return QImage();
    return Picture;
}

// ---- frame grab through the encoder ----

namespace {

// Drops the tool's output; stops the tool when the worker is asked to stop.
class TGrabCallback : public IConsoleCallback
{
public:
    void SetProcessID(qint64) override {}
    // The output text is ignored. Each call reports the current stop request back through bExit.
    int MyCallbackFunction(const QString &, bool &bExit) override
    {
        bExit = StopRequested();
        return 0;
    }
};

} // namespace

QImage GrabFrameWithEncoder(const QString &Path)
{
    if (Path.isEmpty())
        return QImage();
    // Every grab gets its own folder: parallel grabs never meet, and nothing is left behind.
    QTemporaryDir Folder(QDir::tempPath() + QStringLiteral("/tv-frame-XXXXXX"));
    if (!Folder.isValid())
        return QImage();
    const QString Picture = Folder.path() + QStringLiteral("/1.bmp");
    // An absolute source can never be taken for an option of the tool.
    const QString Source = QFileInfo(Path).absoluteFilePath();
    const QString Tool = FFmpegToolPath();
    // The same command goes to GetConsoleOutput twice: as one quoted string and as an argument
    // list that starts with the tool.
    const QString CommandLine =
        Tool + QStringLiteral(" -i \"") + Source + QStringLiteral("\" -ss 1 \"") + Picture + QLatin1Char('"');
    const QStringList Arguments = {Tool,   QStringLiteral("-i"), Source, QStringLiteral("-ss"), QStringLiteral("1"),
                                   Picture};
    try {
        TGrabCallback Callback;
        QString Output;
        GetConsoleOutput(Output, CommandLine, Arguments, &Callback);
    } catch (const std::exception &) {
        return QImage(); // the tool could not run: the in-process decoder takes over
    }
    // No written picture, whether the tool failed or produced nothing, gives a null image.
    if (!QFileInfo::exists(Picture))
        return QImage();
    QImageReader Reader(Picture);
    // The reader decides the format from the file's bytes, not from the .bmp name.
    Reader.setDecideFormatFromContent(true);
    return Reader.read(); // null when the file is not a readable picture
}

// ---- frame grab in-process ----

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

QImage FrameToImage(const AVFrame *Frame)
{
    const int W = Frame->width, H = Frame->height;
    if (W <= 0 || H <= 0)
        return QImage();
    TSwsPtr Ctx(sws_getContext(W, H, static_cast<AVPixelFormat>(Frame->format), W, H, AV_PIX_FMT_RGB32,
                               SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!Ctx)
        return QImage();
    // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native order, the layout of QImage::Format_ARGB32.
    QImage Image(W, H, QImage::Format_ARGB32);
    if (Image.isNull())
        return QImage();
    uint8_t *const Dst[4] = {Image.bits(), nullptr, nullptr, nullptr};
    const int DstStride[4] = {static_cast<int>(Image.bytesPerLine()), 0, 0, 0};
    if (sws_scale(Ctx.get(), Frame->data, Frame->linesize, 0, H, Dst, DstStride) <= 0)
        return QImage();
    return Image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage GrabFrameFromMedia(const QString &Path)
{
    if (Path.isEmpty())
        return QImage();
    AVFormatContext *RawFormat = nullptr;
    // encodeName gives the local 8-bit file-name bytes that the C API expects.
    const QByteArray FileName = QFile::encodeName(Path);
    // Only local files: a "file:" open never turns into a network request.
    if (avformat_open_input(&RawFormat, ("file:" + FileName).constData(), nullptr, nullptr) < 0)
        return QImage();
    std::unique_ptr<AVFormatContext, TFormatCloser> Format(RawFormat);
    // Stream info fills in the rates and durations that the frame count below relies on.
    if (avformat_find_stream_info(Format.get(), nullptr) < 0)
        return QImage();
    const AVCodec *Decoder = nullptr;
    // The decoder for the chosen stream comes back through the out-parameter; no decoder means no
    // picture.
    const int Index = av_find_best_stream(Format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &Decoder, 0);
    if (Index < 0 || !Decoder)
        return QImage();
    AVStream *Stream = Format->streams[Index];

    // The frame count: from the container, else the duration times the frame rate.
    AVRational Rate = Stream->avg_frame_rate.num > 0 ? Stream->avg_frame_rate : Stream->r_frame_rate;
    int64_t Count = Stream->nb_frames;
    if (Count <= 0 && Rate.num > 0 && Rate.den > 0) {
        double Seconds = 0;
        if (Stream->duration != AV_NOPTS_VALUE)
            Seconds = Stream->duration * av_q2d(Stream->time_base);
        else if (Format->duration != AV_NOPTS_VALUE)
            Seconds = Format->duration / static_cast<double>(AV_TIME_BASE);
        // Example: a 10-second stream at 25/1 gives Count = 250. That makes Middle = 125, which is
        // 5 seconds; with a time base of 1/12800 that is 64000 ticks after Start.
        Count = std::llround(Seconds * av_q2d(Rate));
    }
    // An attached picture (cover art) counts as one frame. Middle is then 0, so no seek happens
    // and the first decoded frame is taken.
    if (Stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
        Count = 1;
    if (Count <= 0)
        return QImage();

    std::unique_ptr<AVCodecContext, TCodecCloser> Codec(avcodec_alloc_context3(Decoder));
    if (!Codec || avcodec_parameters_to_context(Codec.get(), Stream->codecpar) < 0 ||
        avcodec_open2(Codec.get(), Decoder, nullptr) < 0)
        return QImage();

    const int64_t Start = Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time : 0;
    int64_t Target = Start;
    const int64_t Middle = Count / 2;
    if (Middle > 0 && Rate.num > 0 && Rate.den > 0) {
        Target = Start + av_rescale_q(Middle, av_inv_q(Rate), Stream->time_base);
        // Lands on the key frame before the target; decoding runs on to the target. When
        // seeking fails, decoding starts at the beginning and still stops at the target.
        av_seek_frame(Format.get(), Index, Target, AVSEEK_FLAG_BACKWARD);
    }

    std::unique_ptr<AVPacket, TPacketFree> Packet(av_packet_alloc());
    std::unique_ptr<AVFrame, TFrameFree> Frame(av_frame_alloc());
    std::unique_ptr<AVFrame, TFrameFree> Best(av_frame_alloc());
    if (!Packet || !Frame || !Best)
        return QImage();
    bool HaveFrame = false;
    bool Done = false;
    // Takes every frame the decoder has ready, each one replacing Best, so Best always holds the
    // latest frame. The search ends at the first frame at or after Target, or at a frame without a
    // timestamp, since its position cannot be compared.
    auto Drain = [&]() {
        while (!Done && avcodec_receive_frame(Codec.get(), Frame.get()) == 0) {
            av_frame_unref(Best.get());
            av_frame_move_ref(Best.get(), Frame.get());
            HaveFrame = true;
            const int64_t Pts = Best->best_effort_timestamp;
            if (Pts == AV_NOPTS_VALUE || Pts >= Target)
                Done = true;
        }
    };
    // Packets of other streams are read and dropped; a stop request ends the loop between packets.
    while (!Done && !StopRequested()) {
        const int Read = av_read_frame(Format.get(), Packet.get());
        if (Read < 0) {
            // A null packet flushes the decoder, so frames it still holds reach Drain.
            avcodec_send_packet(Codec.get(), nullptr); // end of file: take what the decoder holds
            Drain();
            break;
        }
        if (Packet->stream_index == Index && avcodec_send_packet(Codec.get(), Packet.get()) >= 0)
            Drain();
        // Every packet is unreferenced before the next read, whether or not it was sent.
        av_packet_unref(Packet.get());
    }
    // After a stop request even a found frame is discarded.
    if (!HaveFrame || StopRequested())
        return QImage();
    return FrameToImage(Best.get());
}

QImage GrabSourceFrame(const QString &Path)
{
    // Nothing here may fail the caller: a file without a picture (audio only, damaged, a format
    // neither decoder knows) simply has no frame.
    try {
        // The in-process decoder runs only when the encoder gave nothing and no stop was
        // requested.
        QImage Source = GrabFrameWithEncoder(Path);
        if (Source.width() <= 0 && !StopRequested())
            Source = GrabFrameFromMedia(Path);
        return Source.width() > 0 ? Source : QImage();
    } catch (...) {
        return QImage();
    }
}

QDateTime DayFractionToDateTime(double Days)
{
    // The zero moment is 30 Dec 1899, 00:00 UTC. For example, 0.5 adds 43,200,000 ms, which is
    // 12:00 that day; results are rounded to whole milliseconds.
    static const QDateTime Zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return Zero.addMSecs(std::llround(Days * 86400000.0));
}

double DateTimeToDayFraction(const QDateTime &Value)
{
    static const QDateTime Zero(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    if (!Value.isValid())
        return 0;
    // An invalid date-time gives 0. For example, 31 Dec 1899 06:00 UTC gives 1.25.
    return Zero.msecsTo(Value) / 86400000.0;
}

// ---- TVideoFileStore ----

TVideoFileStore::TVideoFileStore(const QString &AName, QObject *Parent) : TFileStore(AName, Parent)
{
    // Two info levels, matching the two that LoadInfo and ApplyInfo handle (0 and 1).
    SetInfoLevels(2);
}

TVideoFileStore::~TVideoFileStore()
{
    // The workers use FMediaInfo and FFrameWidth: they must be gone before those are.
    StopInfoTasks();
}

void TVideoFileStore::CreateFields(TMemData *Table)
{
    // The base columns come first, then the twelve video columns. Size 128 is descriptive only;
    // values are never cut to it.
    TFileStore::CreateFields(Table);
    Table->AddField(QStringLiteral("Duration"), TFieldType::ftDateTime);
    Table->AddField(QStringLiteral("Thumbnail"), TFieldType::ftBlob);
    Table->AddField(QStringLiteral("Frame"), TFieldType::ftBlob);
    Table->AddField(QStringLiteral("VideoCompression"), TFieldType::ftString, 128);
    Table->AddField(QStringLiteral("VideoBitrate"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("VideoFramerate"), TFieldType::ftFloat);
    Table->AddField(QStringLiteral("VideoWidth"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("VideoHeight"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("AudioCompression"), TFieldType::ftString, 128);
    Table->AddField(QStringLiteral("AudioSamplerate"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("AudioBitrate"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("AudioChannels"), TFieldType::ftInteger);
}

void TVideoFileStore::BindVideoFields()
{
    // All twelve pointers are set together, so a non-null FfieldDuration means binding is done.
    if (FfieldDuration)
        return;
    // Called for its side effect of building the table, so the columns exist before binding.
    Data(); // builds the table
    FfieldDuration = BindField<TDateTimeField>(QStringLiteral("Duration"));
    FfieldThumbnail = BindField<TBlobField>(QStringLiteral("Thumbnail"));
    FfieldFrame = BindField<TBlobField>(QStringLiteral("Frame"));
    FFieldVideoCompression = BindField<TStringField>(QStringLiteral("VideoCompression"));
    FFieldVideoBitrate = BindField<TIntegerField>(QStringLiteral("VideoBitrate"));
    FFieldVideoFramerate = BindField<TFloatField>(QStringLiteral("VideoFramerate"));
    FFieldVideoWidth = BindField<TIntegerField>(QStringLiteral("VideoWidth"));
    FFieldVideoHeight = BindField<TIntegerField>(QStringLiteral("VideoHeight"));
    FFieldAudioCompression = BindField<TStringField>(QStringLiteral("AudioCompression"));
    FFieldAudioSampleRate = BindField<TIntegerField>(QStringLiteral("AudioSamplerate"));
    FFieldAudioBitrate = BindField<TIntegerField>(QStringLiteral("AudioBitrate"));
    FFieldAudioChannels = BindField<TIntegerField>(QStringLiteral("AudioChannels"));
}

// Each getter binds lazily, so it is usable before anything else has bound the columns.
#define TV_VIDEO_FIELD(Type, Getter, Member)                                                                           \
    Type *TVideoFileStore::Getter()                                                                                    \
    {                                                                                                                  \
        BindVideoFields();                                                                                             \
        return Member;                                                                                                 \
    }
TV_VIDEO_FIELD(TDateTimeField, fieldDuration, FfieldDuration)
TV_VIDEO_FIELD(TBlobField, fieldThumbnail, FfieldThumbnail)
TV_VIDEO_FIELD(TBlobField, fieldFrame, FfieldFrame)
TV_VIDEO_FIELD(TStringField, FieldVideoCompression, FFieldVideoCompression)
TV_VIDEO_FIELD(TIntegerField, FieldVideoBitrate, FFieldVideoBitrate)
TV_VIDEO_FIELD(TFloatField, FieldVideoFramerate, FFieldVideoFramerate)
TV_VIDEO_FIELD(TIntegerField, FieldVideoWidth, FFieldVideoWidth)
TV_VIDEO_FIELD(TIntegerField, FieldVideoHeight, FFieldVideoHeight)
TV_VIDEO_FIELD(TStringField, FieldAudioCompression, FFieldAudioCompression)
TV_VIDEO_FIELD(TIntegerField, FieldAudioSampleRate, FFieldAudioSampleRate)
TV_VIDEO_FIELD(TIntegerField, FieldAudioBitrate, FFieldAudioBitrate)
TV_VIDEO_FIELD(TIntegerField, FieldAudioChannels, FFieldAudioChannels)
#undef TV_VIDEO_FIELD

std::unique_ptr<TVideoFileStore::TInfo> TVideoFileStore::ReadMediaInfo(TxMediaInfo &Reader, const QString &Path)
{
    // The result starts as empty strings and zeros, which is what an unreadable file keeps.
    auto Info = std::make_unique<TInfo>();
    // A file without readable information still becomes loaded, with empty media columns.
    if (!Reader.Load(Path))
        return Info;
    Info->Duration = Reader.PlayTime();
    const TMediaVideoInfo &Video = Reader.Video();
    Info->VideoCompression = Video.Codec();
    Info->VideoBitrate = Video.Bitrate();
    Info->VideoFramerate = Video.FrameRate();
    Info->VideoWidth = Video.Width();
    Info->VideoHeight = Video.Height();
    const TMediaAudioInfo &Audio = Reader.Audio();
    Info->AudioCompression = Audio.Codec();
    Info->AudioSamplerate = Audio.SampleRate();
    Info->AudioBitrate = Audio.Bitrate();
    Info->AudioChannels = Audio.Channels();
    return Info;
}

std::unique_ptr<TVideoFileStore::TFrameInfo> TVideoFileStore::ReadFrames(const QString &Path) const
{
    auto Info = std::make_unique<TFrameInfo>();
    // Errors are swallowed: a row without pictures keeps its empty thumbnail box.
    try {
        // GrabSourceFrame never throws; the try covers the resampling and the BMP encoding that
        // follow.
        const QImage Source = GrabSourceFrame(Path);
        if (Source.width() > 0) {
            Info->Thumbnail = MakeThumbnail(Source);
            // FrameWidth is read atomically, because the UI thread sets it while this runs on a
            // worker.
            Info->Frame = MakePreviewFrame(Source, FrameWidth());
            // Encoding here, on the worker, leaves the UI thread only storing bytes in ApplyInfo.
            Info->ThumbnailBMP = EncodeBMP(Info->Thumbnail);
            Info->FrameBMP = EncodeBMP(Info->Frame);
        }
    } catch (...) {
        *Info = TFrameInfo();
    }
    return Info;
}

std::unique_ptr<TInfoObject> TVideoFileStore::LoadInfo(const QString &Path, int Level)
{
    // Only regular files are read. A web address is fetched by the conversion, not here:
    // reading it now would start a download per added row. A pipe or device with a video
    // extension would block the worker (and the program's exit) on open. Such rows become
    // loaded with empty columns.
    const bool Readable = !IsWebAddress(Path) && QFileInfo(Path).isFile();
    if (Level == 0) {
        if (!Readable)
            return std::make_unique<TInfo>();
        // The TxMediaInfo object is created on the first level-0 call and reused for every later
        // one.
        if (!FMediaInfo)
            FMediaInfo = std::make_unique<TxMediaInfo>();
        return ReadMediaInfo(*FMediaInfo, Path);
    }
    if (Level == 1)
        return Readable ? ReadFrames(Path) : std::make_unique<TFrameInfo>();
    // Any other level gets no info object.
    return nullptr;
}

void TVideoFileStore::ApplyInfo(TInfoObject *Info, int Level)
{
    // The members are used directly below, not through the getters, so they must be bound first.
    BindVideoFields();
    if (Level == 0) {
        const auto *I = dynamic_cast<const TInfo *>(Info);
        if (!I)
            return;
        // The day fraction becomes a UTC date-time.
        FfieldDuration->SetValue(DayFractionToDateTime(I->Duration));
        FFieldVideoCompression->SetAsString(I->VideoCompression);
        FFieldVideoBitrate->SetAsInteger(I->VideoBitrate);
        FFieldVideoFramerate->SetAsFloat(I->VideoFramerate);
        FFieldVideoWidth->SetAsInteger(I->VideoWidth);
        FFieldVideoHeight->SetAsInteger(I->VideoHeight);
        FFieldAudioCompression->SetAsString(I->AudioCompression);
        FFieldAudioSampleRate->SetAsInteger(I->AudioSamplerate);
        FFieldAudioBitrate->SetAsInteger(I->AudioBitrate);
        FFieldAudioChannels->SetAsInteger(I->AudioChannels);
    } else if (Level == 1) {
        const auto *F = dynamic_cast<const TFrameInfo *>(Info);
        if (!F)
            return;
        // A picture is written only when both the image and its BMP bytes exist; otherwise the
        // cell keeps its previous value.
        if (F->Thumbnail.width() > 0 && !F->ThumbnailBMP.isEmpty())
            FfieldThumbnail->SetAsBytes(F->ThumbnailBMP);
        if (F->Frame.width() > 0 && !F->FrameBMP.isEmpty())
            FfieldFrame->SetAsBytes(F->FrameBMP);
    }
}

QImage TVideoFileStore::DecodeBlob(TBlobField *Field)
{
    // A null cell or empty bytes mean no picture. Bytes that are present but not a BMP throw
    // instead.
    if (Field->IsNull())
        return QImage();
    const QByteArray Bytes = Field->AsBytes();
    if (Bytes.isEmpty())
        return QImage();
    QImage Picture = DecodeBMP(Bytes);
    if (Picture.isNull())
        throw Exception(QStringLiteral("Bitmap image is not valid"));
    return Picture;
}

QImage TVideoFileStore::CurrentThumbnail()
{
    return DecodeBlob(fieldThumbnail());
}

QImage TVideoFileStore::CurrentFrame()
{
    return DecodeBlob(fieldFrame());
}

QString TVideoFileStore::CurrentDurationText()
{
    // A null duration cell converts to an invalid QDateTime, hence a day fraction of 0, which
    // FormatPlayTime is given as the unknown duration.
    return FormatPlayTime(DateTimeToDayFraction(fieldDuration()->Value().toDateTime()));
}
