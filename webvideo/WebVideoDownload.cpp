#include "webvideo/WebVideoDownload.h"

#include "webvideo/xWebVideo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryFile>

int ScaledProgress(quint64 Progress, quint64 ProgressMax, int Scale)
{
    if (ProgressMax == 0)
        return 0;
    const quint64 Twice = 2 * Progress * quint64(Scale);
    return int((Twice + ProgressMax) / (2 * ProgressMax));
}

namespace {

// The portals and their video lists are shared; one page is read and chosen from at a time.
QMutex PortalLock;

struct TChoice
{
    QByteArray DirectLink;
    TVideoQuality Quality = vqLow;
    QString Extension;
};

TChoice ChooseVideo(const QString &Url, int QualityIndex)
{
    QMutexLocker Guard(&PortalLock);
    TVideoPortal *Portal = VideoPortalManager().Find(Url);
    if (!Portal)
        throw EWebVideoError(
            QStringLiteral("The address \"%1\" is not a video page of a supported service (Vimeo, YouTube, Sevenload)")
                .arg(Url));
    const bool Read = Portal->SetURL(Url);
    if (!Read && !Portal->PageError().isEmpty())
        throw EWebVideoError(QStringLiteral("Could not read the video page: %1").arg(Portal->PageError()));
    TWebVideo *Video = nullptr;
    if (Read)
        Video = QualityIndex >= 0 && QualityIndex < Portal->VideoCount() ? Portal->Videos(QualityIndex)
                                                                         : Portal->BestQuality();
    if (!Video)
        throw EWebVideoError(QStringLiteral("No video found on the page \"%1\"").arg(Url));
    return {Video->DirectLink(), Video->Quality(), Video->Extension()};
}

} // namespace

QString DownloadWebVideo(const QString &Url, const QString &DestFolder, const TWebVideoProgress &OnProgress,
                         int QualityIndex)
{
    const TChoice Choice = ChooseVideo(Url, QualityIndex);

    if (!QDir().mkpath(DestFolder))
        throw EWebVideoError(QStringLiteral("Could not create the folder \"%1\"").arg(DestFolder));
    // A name of our own in the destination's folder: the download never replaces the destination
    // or any other existing file, whatever its extension.
    QString FileName;
    {
        QTemporaryFile Reserved(QDir(DestFolder).filePath(QStringLiteral("webvideo-XXXXXX.") + Choice.Extension));
        Reserved.setAutoRemove(false);
        if (!Reserved.open())
            throw EWebVideoError(
                QStringLiteral("Could not create a file in \"%1\": %2").arg(DestFolder, Reserved.errorString()));
        FileName = Reserved.fileName();
    }

    bool Cancelled = false;
    TDownloadProgressEvent Progress;
    int LastPercent = -1;
    QElapsedTimer SinceLast;
    if (OnProgress) {
        // The transfer reports many times a second; the caller hears of each new percent, and at
        // least every 100 ms while it stays the same, so a cancel still takes effect promptly.
        Progress = TDownloadProgressEvent(
            nullptr, [&](void *, quint32 Done, quint32 Max, quint32, const QString &, bool &Cancel) {
                const int Percent = qMin(ScaledProgress(Done, Max, 100), 100);
                if (Percent == LastPercent && SinceLast.isValid() && SinceLast.elapsed() < 100)
                    return;
                LastPercent = Percent;
                SinceLast.start();
                OnProgress(Percent, Cancel);
                Cancelled = Cancelled || Cancel;
            });
    }
    TWebVideo Video(Choice.Quality, Choice.DirectLink, Choice.Extension);
    if (!Video.GetData(FileName, Progress)) {
        QFile::remove(FileName);
        if (Cancelled)
            throw EWebVideoCancelled(QStringLiteral("The download of \"%1\" was cancelled").arg(Url));
        throw EWebVideoError(Video.LastError());
    }
    return FileName;
}
