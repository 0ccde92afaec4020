/*
 * Indexes the SVG files of one folder under lower-case names, and renders each picture on demand
 * at its natural size for a given device pixel ratio, caching by name and ratio.
 */
#include "skin/SvgPictures.h"

#include <QDir>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

TSvgPictures::TSvgPictures(const QString &Folder) : FFolder(Folder)
{
    const QDir Dir(Folder);
    // chopped(4) removes ".svg". Files whose names differ only in letter case share one key, so
    // only one of them is kept.
    for (const QString &File : Dir.entryList({QStringLiteral("*.svg")}, QDir::Files))
        FFiles.insert(File.chopped(4).toLower(), Dir.filePath(File));
}

bool TSvgPictures::Contains(const QString &Name) const
{
    return FFiles.contains(Name.toLower());
}

QPixmap TSvgPictures::Pixmap(const QString &Name, qreal DevicePixelRatio) const
{
    const QString Key = Name.toLower();
    const auto File = FFiles.constFind(Key);
    if (File == FFiles.constEnd())
        return QPixmap();
    // For example "logo@2". Each ratio has its own entry, because the pixel size differs.
    const QString CacheKey = Key + QLatin1Char('@') + QString::number(DevicePixelRatio);
    // FCache is mutable, so the const Pixmap can fill it.
    if (const auto Hit = FCache.constFind(CacheKey); Hit != FCache.constEnd())
        return *Hit;
    QSvgRenderer Renderer(*File);
    const QSize Size = Renderer.defaultSize();
    // Rounding up keeps the last pixel of a fractional size: 30 at ratio 1.25 is 37.5, which
    // becomes 38.
    QPixmap Result(
        QSize(int(std::ceil(Size.width() * DevicePixelRatio)), int(std::ceil(Size.height() * DevicePixelRatio))));
    Result.fill(Qt::transparent);
    {
        QPainter P(&Result);
        P.setRenderHint(QPainter::Antialiasing);
        Renderer.render(&P);
    }
    Result.setDevicePixelRatio(DevicePixelRatio);
    FCache.insert(CacheKey, Result);
    return Result;
}

QStringList TSvgPictures::Names() const
{
    QStringList Result = FFiles.keys();
    Result.sort();
    return Result;
}
