#include "tools/convert/ConvertThumbnail.h"

#include "files/VideoFileStore.h"

#include <QFileInfo>
#include <QImageWriter>

int WriteThumbnail(const QString &File, const QString &Out, QString *Error)
{
    const QImage Frame = QFileInfo(File).isFile() ? GrabSourceFrame(File) : QImage();
    if (Frame.isNull()) {
        if (Error)
            *Error = QStringLiteral("No picture could be taken from %1").arg(File);
        return 1;
    }
    QImageWriter Writer(Out, "png");
    if (!Writer.write(MakeThumbnail(Frame))) {
        if (Error)
            *Error = QStringLiteral("Can not write %1: %2").arg(Out, Writer.errorString());
        return 1;
    }
    return 0;
}
