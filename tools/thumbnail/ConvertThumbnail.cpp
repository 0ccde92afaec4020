#include "tools/thumbnail/ConvertThumbnail.h"

#include "videostore/VideoFileStore.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

#include <sys/stat.h>

int WriteThumbnail(const QString &File, const QString &Out, QString *Error)
{
    // A device, pipe or socket at Out (also behind a link) is never replaced by a picture.
    struct stat Info;
    if (::stat(QFile::encodeName(Out).constData(), &Info) == 0 && !S_ISREG(Info.st_mode)) {
        if (Error)
            *Error = QStringLiteral("\"%1\" is not a regular file (a device, pipe or socket): it is never replaced")
                         .arg(Out);
        return 1;
    }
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
