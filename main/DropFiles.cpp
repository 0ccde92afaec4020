/*
 * Turns the description document's filter section into file dialog filters and paints the picture
 * shown while files are dragged out. DialogFilterText writes label and patterns pairs joined by
 * '|', and DialogNameFilters reads those pairs back as Qt name filters. MakeDragPicture paints
 * framed thumbnails on an all-black image, where DrawFramed nudges each picture's own pure black
 * to (1, 1, 1), and ClearBlack then makes the remaining pure black transparent.
 */
#include "main/DropFiles.h"

#include "foundation/xml/xXML.h"
#include "project/dmVideo.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QString DialogFilterText(const TxmlNode *Scheme)
{
    // A null Scheme is treated like a document without a filter section and raises the same error.
    const TxmlNode *Filter = Scheme ? Scheme->FindNode("filter") : nullptr;
    if (!Filter)
        throw EInvalidXML(QStringLiteral("Can not find filter description"));
    QString Types;
    QString All;
    for (const TxmlNode *Item : Filter->List("item")) {
        const QString Ext = Item->Values("ext");
        QString Patterns = QStringLiteral("*.") + Ext;
        // Example: ext "mpg;mpeg" gives patterns "*.mpg;*.mpeg", shown as "mpg,mpeg", and the
        // entry "MPEG (mpg,mpeg)|*.mpg;*.mpeg|".
        Patterns.replace(QLatin1Char(';'), QStringLiteral(";*."));
        QString Shown = Ext;
        Shown.replace(QLatin1Char(';'), QLatin1Char(','));
        // The type's name comes from the description document; the catalogues hold its translation.
        Types += TranslateText(Item->Values("name").toUtf8().constData()) + QStringLiteral(" (") + Shown +
                 QStringLiteral(")|") + Patterns + QLatin1Char('|');
        All += Patterns + QLatin1Char(';');
    }
    return TranslateText("All supported video") + QLatin1Char('|') + All + QLatin1Char('|') + Types;
}

QStringList DialogNameFilters(const QString &FilterText)
{
    const QStringList Parts = FilterText.split(QLatin1Char('|'));
    QStringList Filters;
    // Labels sit at even indexes with their patterns after them; the empty part after the closing
    // '|' has no partner and is skipped. Example: "AVI (avi)|*.avi;*.mpg;|" gives "AVI (avi)
    // (*.avi *.mpg)".
    for (int I = 0; I + 1 < Parts.size(); I += 2) {
        QStringList Patterns;
        for (const QString &P : Parts[I + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            Patterns.append(P);
        if (Patterns.isEmpty())
            continue;
        Filters.append(Parts[I] + QStringLiteral(" (") + Patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return Filters;
}

namespace {

constexpr QRgb SeeThrough = 0xff000000; // opaque black: the drag shows it as transparent

// One file's picture in its orange frame, its top-left corner at (X, Y).
void DrawFramed(QPainter &P, int X, int Y, const QImage &Thumb)
{
    P.fillRect(QRect(X + 2, Y + 2, 66, 66), QColor(210, 105, 30));
    P.fillRect(QRect(X + 3, Y + 3, 64, 64), QColor(255, 140, 0));
    QImage Picture(64, 64, QImage::Format_RGB32);
    if (Thumb.isNull()) {
        Picture.fill(QColor(128, 128, 128));
    } else {
        Picture.fill(Qt::black);
        QPainter TP(&Picture);
        // Drawn at its own size from the corner: a larger picture is cut off, and a smaller one
        // leaves black that the loop below keeps visible.
        TP.drawImage(0, 0, Thumb.convertToFormat(QImage::Format_RGB32));
    }
    // Pure black is the see-through colour of the drag picture: keep the picture's own black.
    for (int Row = 0; Row < Picture.height(); ++Row) {
        auto *Line = reinterpret_cast<QRgb *>(Picture.scanLine(Row));
        for (int Col = 0; Col < Picture.width(); ++Col)
            if (Line[Col] == SeeThrough)
                Line[Col] = qRgb(1, 1, 1);
    }
    QPainterPath Clip;
    // The rounded clip is 61 wide, so the 64-pixel picture loses its last three columns and rows.
    const QRectF Box(X + 5, Y + 5, 61, 61);
    Clip.addRoundedRect(Box, 4, 4);
    P.save();
    P.setRenderHint(QPainter::Antialiasing, true);
    P.setClipPath(Clip);
    P.drawImage(X + 5, Y + 5, Picture);
    P.setClipping(false);
    P.setPen(QPen(QColor(128, 128, 128), 1));
    P.setBrush(Qt::NoBrush);
    P.drawPath(Clip);
    P.restore();
}

QImage NewPicture(int Width, int Height, qreal PixelRatio)
{
    // Sized in device pixels: 200 x 200 at ratio 1.5 gives a 300 x 300 image that is still painted
    // in 200-pixel coordinates.
    QImage Image(qRound(Width * PixelRatio), qRound(Height * PixelRatio), QImage::Format_ARGB32);
    Image.setDevicePixelRatio(PixelRatio);
    // The untouched background stays pure black, which ClearBlack clears at the end.
    Image.fill(QColor(0, 0, 0));
    return Image;
}

// Every pure black pixel becomes transparent.
void ClearBlack(QImage &Image)
{
    for (int Row = 0; Row < Image.height(); ++Row) {
        auto *Line = reinterpret_cast<QRgb *>(Image.scanLine(Row));
        for (int Col = 0; Col < Image.width(); ++Col)
            if (Line[Col] == SeeThrough)
                Line[Col] = 0;
    }
}

} // namespace

TDragPicture MakeDragPicture(const QList<QImage> &Thumbs, const QStringList &Names, qreal PixelRatio)
{
    const int Count = int(Names.size());
    if (PixelRatio <= 0)
        PixelRatio = 1.0;
    auto ThumbAt = [&](int I) { return I < Thumbs.size() ? Thumbs[I] : QImage(); };
    TDragPicture Result;
    const QFont Font = SkinFont(12);
    if (Count > 2) {
        Result.Image = NewPicture(200, 200, PixelRatio);
        QPainter P(&Result.Image);
        // The two tilted pictures are turned about the image's corner; the third, upright one is
        // painted last, on top.
        P.rotate(-30);
        DrawFramed(P, 0, 48, ThumbAt(0));
        P.resetTransform();
        P.rotate(30);
        DrawFramed(P, 96, -48, ThumbAt(1));
        P.resetTransform();
        DrawFramed(P, 64, 32, ThumbAt(2));
        const QString Text = QString::number(Count);
        P.setFont(Font);
        const QFontMetrics Metrics(Font);
        QRect Badge(0, 0, Metrics.horizontalAdvance(Text), Metrics.height());
        // The count is centred at (96, 16), padded 8 across and 4 down, inside a 2-pixel light
        // border.
        Badge.moveCenter(QPoint(96, 16));
        Badge.adjust(-8, -4, 8, 4);
        P.fillRect(Badge, QColor(240, 230, 140));
        P.fillRect(Badge.adjusted(2, 2, -2, -2), QColor(0, 0, 139));
        P.setPen(Qt::white);
        P.drawText(Badge, Qt::AlignCenter, Text);
        Result.HotSpot = QPoint(112, 80);
    } else if (Count > 0) {
        // 68 pixels per row plus one: 69 high for one file, 137 for two.
        Result.Image = NewPicture(256, Count * 68 + 1, PixelRatio);
        QPainter P(&Result.Image);
        P.setFont(Font);
        const QFontMetrics Metrics(Font);
        for (int I = 0; I < Count; ++I) {
            const int Y = I * 68;
            QLinearGradient Band(32, 0, 256, 0);
            Band.setColorAt(0, QColor(173, 216, 230));
            Band.setColorAt(1, QColor(128, 128, 128));
            P.fillRect(QRect(32, Y + 2, 256 - 32, 66), Band);
            DrawFramed(P, 0, Y, ThumbAt(I));
            const QString Name = QFileInfo(Names[I]).completeBaseName();
            // The name without its last extension, cut with an ellipsis to 256 - 75 - 4 = 177
            // pixels.
            const QString Shown = Metrics.elidedText(Name, Qt::ElideRight, 256 - 75 - 4);
            // Centres the font's line height in the 68-pixel row.
            const int Baseline = Y + (68 - Metrics.height()) / 2 + Metrics.ascent();
            P.setPen(QColor(128, 128, 128));
            P.drawText(74, Baseline - 1, Shown);
            P.setPen(Qt::white);
            P.drawText(75, Baseline, Shown);
        }
        Result.HotSpot = QPoint(48, 48);
    }
    // With no names the image is null and this does nothing; the hot spot stays (0, 0).
    ClearBlack(Result.Image);
    return Result;
}
