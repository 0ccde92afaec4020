#include "videostore/Pictures.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace {

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int A, int B, int C)
{
    return static_cast<int>(std::llround(static_cast<double>(A) * B / C));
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

    TPlane(int W, int H) : Width(W), Height(H), Stride((W + 63) & ~63)
    {
        Data = static_cast<uint8_t *>(av_malloc(static_cast<size_t>(Stride) * H + 64));
    }
    ~TPlane() { av_free(Data); }
    TPlane(const TPlane &) = delete;
    TPlane &operator=(const TPlane &) = delete;
    uint8_t *Row(int Y) const { return Data + static_cast<ptrdiff_t>(Y) * Stride; }
};

// The cover-scaled picture of a thumbnail is cut to the square anyway; of a very elongated
// source only the middle part can reach the square. Keeping this many squares' worth along
// the long side (plus the filter's reach) gives the same square for a bounded cost.
constexpr int MaxCoverSquares = 8;

} // namespace

QRect FitRect(int BoxW, int BoxH, int PictureW, int PictureH, bool Cover)
{
    if (PictureW <= 0 || PictureH <= 0 || BoxW <= 0 || BoxH <= 0)
        return QRect();
    int W = PictureW, H = PictureH;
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
    return QRect(BoxW / 2 - W / 2, BoxH / 2 - H / 2, W, H);
}

QImage ResampleLanczos(const QImage &Source, int Width, int Height)
{
    if (Source.isNull() || Width <= 0 || Height <= 0)
        return QImage();
    const QImage Src = Source.convertToFormat(QImage::Format_RGB32);
    const int SrcW = Src.width(), SrcH = Src.height();
    if (SrcW == Width && SrcH == Height)
        return Src;

    // Each colour channel is resampled as its own grey plane: the scaler then never goes
    // through a YUV colour space with subsampled chroma, so colours and edges stay exact.
    double Param[2] = {3, SWS_PARAM_DEFAULT}; // three lobes
    TSwsPtr Ctx(sws_getContext(SrcW, SrcH, AV_PIX_FMT_GRAY8, Width, Height, AV_PIX_FMT_GRAY8,
                               SWS_LANCZOS | SWS_ACCURATE_RND, nullptr, nullptr, Param));
    if (!Ctx)
        return QImage();

    QImage Out(Width, Height, QImage::Format_RGB32);
    if (Out.isNull())
        return QImage();
    TPlane In(SrcW, SrcH), Res(Width, Height);
    if (!In.Data || !Res.Data)
        return QImage();
    for (int Channel = 0; Channel < 3; ++Channel) {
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

QImage MakeThumbnail(const QImage &Frame, int Side)
{
    if (Frame.isNull() || Side <= 0)
        return QImage();
    const int W = Frame.width(), H = Frame.height();
    if (W <= Side && H <= Side) {
        // Cover mode does not enlarge a picture that fits; it sits in the middle of a black
        // square so that every thumbnail has the same size.
        QImage Square(Side, Side, QImage::Format_RGB32);
        Square.fill(Qt::black);
        const QImage Src = Frame.convertToFormat(QImage::Format_RGB32);
        const int Left = (Side - W) / 2, Top = (Side - H) / 2;
        for (int Y = 0; Y < H; ++Y)
            std::memcpy(Square.scanLine(Top + Y) + Left * 4, Src.constScanLine(Y), static_cast<size_t>(W) * 4);
        return Square;
    }
    const QRect R = FitRect(Side, Side, W, H, true);
    QImage Source = Frame;
    QRect Scaled(QPoint(0, 0), R.size());
    const int Keep = MaxCoverSquares * Side;
    if (R.width() > Keep || R.height() > Keep) {
        // Only the middle of the long side matters: cut the source to the part that scales to
        // Keep pixels, so the temporary picture stays small whatever the source's shape.
        const bool Wide = R.width() > Keep;
        const int Long = Wide ? W : H;
        const int LongScaled = Wide ? R.width() : R.height();
        const int Part = std::max(1, MulDiv(Long, Keep, LongScaled));
        const int Start = (Long - Part) / 2;
        Source = Wide ? Frame.copy(Start, 0, Part, H) : Frame.copy(0, Start, W, Part);
        Scaled.setSize(Wide ? QSize(Keep, R.height()) : QSize(R.width(), Keep));
    }
    const QImage Resampled = ResampleLanczos(Source, Scaled.width(), Scaled.height());
    if (Resampled.isNull())
        return QImage();
    const int Left = Resampled.width() / 2 - Side / 2;
    const int Top = Resampled.height() / 2 - Side / 2;
    return Resampled.copy(Left, Top, std::min(Side, Resampled.width() - Left),
                          std::min(Side, Resampled.height() - Top));
}

QImage MakePreviewFrame(const QImage &Frame, int Width)
{
    if (Frame.isNull() || Width <= 0)
        return QImage();
    Width = std::min(Width, MaxPreviewWidth);
    const qint64 MaxHeight = static_cast<qint64>(MaxPreviewAspect) * Width;
    const double Exact = static_cast<double>(Frame.height()) * Width / Frame.width();
    if (Exact > MaxHeight) {
        const int W = std::max(1, MulDiv(Frame.width(), static_cast<int>(MaxHeight), Frame.height()));
        return ResampleLanczos(Frame, W, static_cast<int>(MaxHeight));
    }
    const int Height = std::max(1, MulDiv(Frame.height(), Width, Frame.width()));
    return ResampleLanczos(Frame, Width, Height);
}

QByteArray EncodeBMP(const QImage &Picture)
{
    if (Picture.isNull())
        return QByteArray();
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    if (!Picture.convertToFormat(QImage::Format_RGB32).save(&Buffer, "BMP"))
        return QByteArray();
    Buffer.close();
    Bytes.squeeze(); // kept for the life of the row: no slack from the buffer's growth
    return Bytes;
}

QImage DecodeBMP(const QByteArray &Bytes)
{
    QImage Picture;
    if (Bytes.isEmpty() || !Picture.loadFromData(Bytes, "BMP"))
        return QImage();
    return Picture;
}

QByteArray EncodeCompact(const QImage &Picture)
{
    if (Picture.isNull())
        return QByteArray();
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QImageWriter Writer(&Buffer, "JPEG");
    Writer.setQuality(92);
    Writer.setOptimizedWrite(true);
    if (!Writer.write(Picture.convertToFormat(QImage::Format_RGB32)))
        return QByteArray();
    Buffer.close();
    Bytes.squeeze();
    return Bytes;
}

QImage DecodePicture(const QByteArray &Bytes)
{
    if (Bytes.isEmpty())
        return QImage();
    QBuffer Buffer;
    Buffer.setData(Bytes);
    Buffer.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buffer);
    Reader.setDecideFormatFromContent(true);
    const QSize Size = Reader.size();
    if (!Size.isValid() || static_cast<qint64>(Size.width()) * Size.height() > MaxDecodedPixels)
        return QImage();
    QImage Picture = Reader.read();
    if (Picture.isNull())
        return QImage();
    return Picture.convertToFormat(QImage::Format_RGB32);
}
