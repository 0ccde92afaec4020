#pragma once

#include <QHash>
#include <QPixmap>
#include <QString>
#include <QStringList>

// A named collection of pictures kept as SVG files in a resource folder (":/formats/art", say).
// Names are looked up without regard to letter case; a name that is not there gives a null
// pixmap, never an error. Pictures are rendered at the device pixel ratio they are drawn at,
// so they stay crisp on every screen.
class TSvgPictures
{
public:
    explicit TSvgPictures(const QString &Folder);

    bool Contains(const QString &Name) const;
    // The picture at its natural size (in device-independent pixels) for DevicePixelRatio.
    QPixmap Pixmap(const QString &Name, qreal DevicePixelRatio = 1.0) const;
    // Names of every picture, lower case, sorted.
    QStringList Names() const;

private:
    QString FFolder;
    QHash<QString, QString> FFiles; // lower-case name -> resource path
    mutable QHash<QString, QPixmap> FCache;
};
