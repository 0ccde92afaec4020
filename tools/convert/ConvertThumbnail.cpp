/*
 * Grabs one frame from a video file and writes its thumbnail as a PNG, returning 0 on success and
 * 1 on failure, with the reason put into *Error when Error is not null.
 */
#include "tools/convert/ConvertThumbnail.h"

#include "files/VideoFileStore.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

int WriteThumbnail(const QString &File, const QString &Out, QString *Error)
{
    // A path that is not a regular file yields a null image and fails the same way as an
    // unreadable video.
    const QImage Frame = QFileInfo(File).isFile() ? GrabSourceFrame(File) : QImage();
    if (Frame.isNull()) {
        if (Error)
            *Error = QStringLiteral("No picture could be taken from %1").arg(File);
        return 1;
    }
    // Written beside Out and renamed onto it when complete: a failed write leaves no half picture.
    QSaveFile Picture(Out);
    QImageWriter Writer(&Picture, "png");
    if (!Picture.open(QIODevice::WriteOnly) || !Writer.write(MakeThumbnail(Frame)) || !Picture.commit()) {
        if (Error)
            *Error =
                QStringLiteral("Can not write %1: %2")
                    .arg(Out, Picture.error() != QFileDevice::NoError ? Picture.errorString() : Writer.errorString());
        return 1;
    }
    return 0;
}
