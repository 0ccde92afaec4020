#include "videostore/Pictures.h"
#include "videostore/VideoFileStore.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdlib>

namespace {

QImage Solid(int W, int H, QRgb Colour)
{
    QImage I(W, H, QImage::Format_RGB32);
    I.fill(Colour);
    return I;
}

// A picture whose every column has its own colour, so that a cut at the wrong place shows.
QImage Columns(int W, int H)
{
    QImage I(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            I.setPixel(X, Y, qRgb((X * 7) % 256, (Y * 5) % 256, (X + Y) % 256));
    return I;
}

TEST(FitRect, CoverAndFitModes)
{
    const struct
    {
        int BoxW, BoxH, W, H;
        bool Cover;
        QRect Expected; // left, top, width, height
    } Cases[] = {
        // cover mode: the thumbnail cases
        {64, 64, 640, 480, true, QRect(-10, 0, 85, 64)},
        {64, 64, 480, 640, true, QRect(0, -10, 64, 85)},
        {64, 64, 100, 50, true, QRect(-32, 0, 128, 64)}, // one side over the box: enlarged
        {64, 64, 64, 64, true, QRect(0, 0, 64, 64)},
        {64, 64, 40, 30, true, QRect(12, 17, 40, 30)}, // fits: unchanged, centred
        {64, 64, 1920, 1080, true, QRect(-25, 0, 114, 64)},
        // fit mode: the preview player
        {400, 300, 1280, 720, false, QRect(0, 38, 400, 225)},
        {400, 300, 480, 640, false, QRect(88, 0, 225, 300)},
        {400, 300, 200, 100, false, QRect(100, 100, 200, 100)},
        {100, 100, 301, 100, false, QRect(0, 34, 100, 33)}, // 33.2 rounds down
        {100, 100, 300, 150, false, QRect(0, 25, 100, 50)},
        // empty picture or box
        {64, 64, 0, 480, true, QRect()},
        {64, 64, 640, 0, false, QRect()},
        {0, 64, 640, 480, true, QRect()},
    };
    for (const auto &C : Cases)
        EXPECT_EQ(FitRect(C.BoxW, C.BoxH, C.W, C.H, C.Cover), C.Expected)
            << C.W << "x" << C.H << " in " << C.BoxW << "x" << C.BoxH << (C.Cover ? " cover" : " fit");
}

TEST(Thumbnail, ScaledThenCutInTheMiddle)
{
    const struct
    {
        int W, H;
        QSize Scaled; // size after the Lanczos step
        QPoint Cut;   // top-left of the 64 x 64 square in the scaled picture
    } Cases[] = {
        {640, 480, {85, 64}, {10, 0}},
        {480, 640, {64, 85}, {0, 10}},
        {100, 50, {128, 64}, {32, 0}},
        {1280, 720, {114, 64}, {25, 0}},
    };
    for (const auto &C : Cases) {
        const QImage Source = Columns(C.W, C.H);
        const QImage Thumb = MakeThumbnail(Source);
        ASSERT_EQ(Thumb.size(), QSize(64, 64)) << C.W << "x" << C.H;
        const QImage Expected =
            ResampleLanczos(Source, C.Scaled.width(), C.Scaled.height()).copy(QRect(C.Cut, QSize(64, 64)));
        EXPECT_TRUE(Thumb == Expected.convertToFormat(Thumb.format())) << C.W << "x" << C.H;
    }
}

TEST(Thumbnail, SmallPictureIsCentredOnBlack)
{
    const QImage Thumb = MakeThumbnail(Solid(40, 30, qRgb(200, 10, 10)));
    ASSERT_EQ(Thumb.size(), QSize(64, 64));
    EXPECT_EQ(Thumb.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(Thumb.pixel(11, 17), qRgb(0, 0, 0));
    EXPECT_EQ(Thumb.pixel(12, 17), qRgb(200, 10, 10)); // first picture pixel
    EXPECT_EQ(Thumb.pixel(51, 46), qRgb(200, 10, 10)); // last picture pixel
    EXPECT_EQ(Thumb.pixel(52, 46), qRgb(0, 0, 0));
    EXPECT_EQ(Thumb.pixel(51, 47), qRgb(0, 0, 0));

    EXPECT_EQ(MakeThumbnail(Solid(64, 20, qRgb(1, 2, 3))).size(), QSize(64, 64));
    EXPECT_TRUE(MakeThumbnail(QImage()).isNull());
}

TEST(Resample, KeepsColoursAndSizes)
{
    // Plain colours survive exactly: no trip through a subsampled colour space.
    for (QRgb Colour : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(17, 130, 240)}) {
        const QImage Out = ResampleLanczos(Solid(640, 480, Colour), 85, 64);
        ASSERT_EQ(Out.size(), QSize(85, 64));
        for (QPoint P : {QPoint(0, 0), QPoint(42, 31), QPoint(84, 63)})
            EXPECT_EQ(Out.pixel(P), Colour) << QColor(Colour).name().toStdString();
    }
    // A sharp vertical edge stays where it was (left half dark, right half light).
    QImage Edge = Solid(200, 100, qRgb(0, 0, 0));
    QPainter(&Edge).fillRect(100, 0, 100, 100, Qt::white);
    const QImage Half = ResampleLanczos(Edge, 100, 50);
    EXPECT_LT(qGray(Half.pixel(40, 25)), 10);
    EXPECT_GT(qGray(Half.pixel(60, 25)), 245);
    // Enlarging works too.
    EXPECT_EQ(ResampleLanczos(Solid(10, 10, qRgb(9, 9, 9)), 100, 80).size(), QSize(100, 80));
    EXPECT_TRUE(ResampleLanczos(QImage(), 10, 10).isNull());
    EXPECT_TRUE(ResampleLanczos(Solid(10, 10, 0), 0, 10).isNull());
}

TEST(PreviewFrame, WidthGivenHeightInProportion)
{
    const struct
    {
        int W, H, Width;
        QSize Expected;
    } Cases[] = {
        {1280, 720, 400, {400, 225}},
        {640, 480, 400, {400, 300}},
        {480, 640, 300, {300, 400}},
        {320, 240, 400, {400, 300}}, // enlarged
        {1000, 1, 100, {100, 1}},    // never 0 rows high
        // Extremely tall sources are fitted into Width x 2 * Width, not drawn 1.6 million
        // rows high; the bound itself still keeps the width.
        {4, 16384, 400, {1, 800}},
        {100, 1000, 400, {80, 800}},
        {400, 800, 400, {400, 800}},
        {1280, 720, 100000, {4096, 2304}}, // the width itself is bounded
    };
    for (const auto &C : Cases)
        EXPECT_EQ(MakePreviewFrame(Solid(C.W, C.H, qRgb(5, 6, 7)), C.Width).size(), C.Expected) << C.W << "x" << C.H;
    EXPECT_TRUE(MakePreviewFrame(Solid(10, 10, 0), 0).isNull());
}

// Mean absolute difference of two pictures of the same size, over the three colours.
double MeanDifference(const QImage &A, const QImage &B)
{
    if (A.size() != B.size() || A.isNull())
        return 1e9;
    double Sum = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X) {
            const QRgb P = A.pixel(X, Y), Q = B.pixel(X, Y);
            Sum += std::abs(qRed(P) - qRed(Q)) + std::abs(qGreen(P) - qGreen(Q)) + std::abs(qBlue(P) - qBlue(Q));
        }
    return Sum / (3.0 * A.width() * A.height());
}

TEST(Thumbnail, ElongatedSourcesAreCutBeforeScaling)
{
    // Only the middle of a very long side reaches the square, so the source is cut first; the
    // square must look the same as when the whole source is scaled.
    const struct
    {
        int W, H;
        QSize Scaled;
    } Cases[] = {{2000, 100, {1280, 64}}, {100, 3000, {64, 1920}}};
    for (const auto &C : Cases) {
        const QImage Source = Columns(C.W, C.H);
        const QImage Whole = ResampleLanczos(Source, C.Scaled.width(), C.Scaled.height());
        const QImage Expected =
            Whole.copy(Whole.width() / 2 - 32, Whole.height() / 2 - 32, 64, 64).convertToFormat(QImage::Format_RGB32);
        const QImage Thumb = MakeThumbnail(Source);
        ASSERT_EQ(Thumb.size(), QSize(64, 64));
        EXPECT_LT(MeanDifference(Thumb, Expected), 1.0) << C.W << "x" << C.H;
    }
    // A 4 x 16384 frame (its cover-scaled picture would be 64 x 262144) still gives the square.
    EXPECT_EQ(MakeThumbnail(Solid(4, 16384, qRgb(9, 200, 9))).pixel(32, 32), qRgb(9, 200, 9));
}

TEST(CompactPicture, RoundTripsCloseAndSmall)
{
    QImage Frame(400, 225, QImage::Format_RGB32);
    QPainter Painter(&Frame);
    QLinearGradient Sky(0, 0, 400, 225);
    Sky.setColorAt(0, QColor(20, 60, 200));
    Sky.setColorAt(1, QColor(240, 200, 40));
    Painter.fillRect(Frame.rect(), Sky);
    Painter.fillRect(150, 80, 100, 60, Qt::darkGreen);
    Painter.end();

    const QByteArray Compact = EncodeCompact(Frame);
    ASSERT_TRUE(Compact.startsWith("\xff\xd8")); // a JPEG file image
    EXPECT_LT(Compact.size(), EncodeBMP(Frame).size() / 4);
    const QImage Back = DecodePicture(Compact);
    ASSERT_EQ(Back.size(), Frame.size());
    EXPECT_EQ(Back.format(), QImage::Format_RGB32);
    EXPECT_LT(MeanDifference(Back, Frame), 2.0);
    // BMP images (the thumbnails) decode through the same call.
    EXPECT_TRUE(DecodePicture(EncodeBMP(Columns(64, 64))) == Columns(64, 64));
    EXPECT_TRUE(EncodeCompact(QImage()).isEmpty());
    for (const QByteArray &Bad : {QByteArray(), QByteArray("not a picture"), Compact.left(20)})
        EXPECT_TRUE(DecodePicture(Bad).isNull());
}

TEST(CompactPicture, HugeDeclaredSizeIsRefused)
{
    // A few bytes claiming 20000 x 20000 pixels must not make the reader allocate 1.6 GB.
    QByteArray Bytes = EncodeBMP(Solid(1, 1, qRgb(1, 2, 3)));
    ASSERT_GE(Bytes.size(), 26);
    for (int Offset : {18, 22}) { // width and height of the info header, little endian
        const qint32 Side = 20000;
        for (int i = 0; i < 4; ++i)
            Bytes[Offset + i] = char((Side >> (8 * i)) & 0xff);
    }
    EXPECT_TRUE(DecodePicture(Bytes).isNull());
}

TEST(Bmp, CompleteFileImagesRoundTrip)
{
    const QImage Source = Columns(64, 64);
    const QByteArray Bytes = EncodeBMP(Source);
    ASSERT_TRUE(Bytes.startsWith("BM"));
    // The file header's size field is the whole image.
    const quint32 Size =
        quint8(Bytes[2]) | quint8(Bytes[3]) << 8 | quint8(Bytes[4]) << 16 | quint32(quint8(Bytes[5])) << 24;
    EXPECT_EQ(Size, quint32(Bytes.size()));
    EXPECT_TRUE(DecodeBMP(Bytes).convertToFormat(QImage::Format_RGB32) == Source);
    EXPECT_TRUE(DecodeBMP("not a picture").isNull());
    EXPECT_TRUE(DecodeBMP(Bytes.left(40)).isNull());
    EXPECT_TRUE(EncodeBMP(QImage()).isEmpty());
}

TEST(Duration, DayFractionsAsDateTimes)
{
    for (double Days : {0.0, 0.5, 1.0 / 86400 * 3725, 1.25})
        EXPECT_NEAR(DateTimeToDayFraction(DayFractionToDateTime(Days)), Days, 1e-9);
    EXPECT_EQ(DayFractionToDateTime(1.0 / 24).time(), QTime(1, 0));
    EXPECT_EQ(DateTimeToDayFraction(QDateTime()), 0.0);
}

} // namespace
