#include "webvideo/WebVideoDownload.h"

#include "webvideo/xWebVideo.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryFile>

#include <mutex>

#include <dlfcn.h>

extern "C" {
#include <libavformat/avformat.h>
}

int ScaledProgress(quint64 Progress, quint64 ProgressMax, int Scale)
{
    if (ProgressMax == 0)
        return 0;
    const quint64 Twice = 2 * Progress * quint64(Scale);
    return int((Twice + ProgressMax) / (2 * ProgressMax));
}

namespace {

struct TChoice
{
    QByteArray DirectLink;
    TVideoQuality Quality = vqLow;
    QString Extension;
};

// Reads the page with a portal of this download's own (no lock is held while the page is read,
// so other downloads go on) and picks the video. IsCancelled is asked while the page is read.
TChoice ChooseVideo(const QString &Url, int QualityIndex, const std::function<bool()> &IsCancelled)
{
    const std::unique_ptr<TVideoPortal> Portal = VideoPortalManager().Create(Url);
    if (!Portal)
        throw EWebVideoError(
            QStringLiteral("The address \"%1\" is not a video page of a supported service (Vimeo, YouTube, Sevenload)")
                .arg(Url));
    Portal->SetCancelCheck(IsCancelled);
    const bool Read = Portal->SetURL(Url);
    if (Portal->PageCancelled())
        throw EWebVideoCancelled(QStringLiteral("The download of \"%1\" was cancelled").arg(Url));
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

// The entry points of libavformat the check of a download needs, taken from the library when a
// download is first checked: the programs that link this library (tarsier-convert among them)
// do not load libavformat and the many libraries it depends on at their start.
struct TAvFormat
{
    decltype(&avformat_open_input) OpenInput = nullptr;
    decltype(&avformat_find_stream_info) FindStreamInfo = nullptr;
    decltype(&avformat_close_input) CloseInput = nullptr;
};

const TAvFormat *AvFormat()
{
    static TAvFormat Lib;
    static bool Loaded = false;
    static std::once_flag Once;
    std::call_once(Once, [] {
        const QByteArray Name = "libavformat.so." + QByteArray::number(LIBAVFORMAT_VERSION_MAJOR);
        void *Handle = ::dlopen(Name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle)
            Handle = ::dlopen("libavformat.so", RTLD_NOW | RTLD_LOCAL);
        if (!Handle)
            return;
        Lib.OpenInput = reinterpret_cast<decltype(Lib.OpenInput)>(::dlsym(Handle, "avformat_open_input"));
        Lib.FindStreamInfo =
            reinterpret_cast<decltype(Lib.FindStreamInfo)>(::dlsym(Handle, "avformat_find_stream_info"));
        Lib.CloseInput = reinterpret_cast<decltype(Lib.CloseInput)>(::dlsym(Handle, "avformat_close_input"));
        Loaded = Lib.OpenInput && Lib.FindStreamInfo && Lib.CloseInput;
    });
    return Loaded ? &Lib : nullptr;
}

// Why FileName is no media file the conversion can read ("" when it is one): libavformat must
// recognise its format and find at least one audio or video stream in it. Without the library
// the download is taken as it is and the conversion judges it.
QString MediaDefect(const QString &FileName)
{
    if (QFileInfo(FileName).size() == 0)
        return QStringLiteral("the server sent no data");
    const TAvFormat *Av = AvFormat();
    if (!Av)
        return QString();
    AVFormatContext *Format = nullptr;
    const QByteArray Path = "file:" + QFile::encodeName(FileName);
    if (Av->OpenInput(&Format, Path.constData(), nullptr, nullptr) < 0)
        return QStringLiteral("its format is not recognised");
    QString Defect;
    if (Av->FindStreamInfo(Format, nullptr) < 0) {
        Defect = QStringLiteral("its streams cannot be read");
    } else {
        bool HasStream = false;
        for (unsigned I = 0; I < Format->nb_streams; ++I) {
            const AVMediaType Type = Format->streams[I]->codecpar->codec_type;
            HasStream = HasStream || Type == AVMEDIA_TYPE_VIDEO || Type == AVMEDIA_TYPE_AUDIO;
        }
        if (!HasStream)
            Defect = QStringLiteral("it holds no audio or video");
    }
    Av->CloseInput(&Format);
    return Defect;
}

} // namespace

QString DownloadWebVideo(const QString &Url, const QString &DestFolder, const TWebVideoProgress &OnProgress,
                         int QualityIndex)
{
    // While the page is read, the caller is asked about a cancel with no progress (0 %).
    std::function<bool()> IsCancelled;
    if (OnProgress)
        IsCancelled = [&OnProgress] {
            bool Cancel = false;
            OnProgress(0, Cancel);
            return Cancel;
        };
    const TChoice Choice = ChooseVideo(Url, QualityIndex, IsCancelled);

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
    // A server can answer with an empty body or an HTML page (a login or error page) where the
    // video should be: only what the media libraries can open is handed on for conversion.
    const QString NotMedia = MediaDefect(FileName);
    if (!NotMedia.isEmpty()) {
        QFile::remove(FileName);
        throw EWebVideoError(QStringLiteral("The file downloaded from \"%1\" is not a video (%2)")
                                 .arg(QString::fromUtf8(Choice.DirectLink.left(200)), NotMedia));
    }
    return FileName;
}
