#include "webvideo/YtDlpUpdate.h"

#include "core/dmProject.h"
#include "foundation/xml/xXMLIni.h"
#include "webvideo/HttpClient.h"
#include "webvideo/YtDlp.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// yt-dlp's single-file program is about 3 MB; anything far larger is no release of it.
constexpr qint64 MaxProgramBytes = 50 * 1024 * 1024;
// A checksum list names a few dozen files.
constexpr qint64 MaxListBytes = 1024 * 1024;
// Of the settings file only this much is read.
constexpr qint64 MaxSettingsBytes = 4 * 1024 * 1024;

const QString ProgramName = QStringLiteral("yt-dlp");
const QString ListName = QStringLiteral("SHA2-256SUMS");

TYtDlpUpdate Failed(const QString &Target, const QString &Why)
{
    TYtDlpUpdate Result;
    Result.Outcome = TYtDlpUpdate::TOutcome::Failed;
    Result.Version = QFileInfo(Target).isFile() ? YtDlpVersion(Target) : QString();
    Result.Message = QStringLiteral("yt-dlp was not updated: %1").arg(Why);
    return Result;
}

QByteArray Sha256Of(QIODevice &Device)
{
    QCryptographicHash Hash(QCryptographicHash::Sha256);
    Device.seek(0);
    Hash.addData(&Device);
    return Hash.result().toHex();
}

// Flushes the entries of Folder (a rename in it) to the disk.
void SyncFolder(const QString &Folder)
{
    const int Fd = ::open(QFile::encodeName(Folder).constData(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return;
    ::fsync(Fd);
    ::close(Fd);
}

// Whether Head (the first bytes of an answer) begins as a program does: a script's "#!" line
// (yt-dlp's zip application) or an ELF executable.
bool LooksLikeProgram(const QByteArray &Head)
{
    return Head.startsWith("#!") || Head.startsWith("\x7F"
                                                    "ELF");
}

// A new file of a unique name made from Template ("XXXXXX" replaced), open for reading and
// writing; removed again unless Path is cleared. (QTemporaryFile keeps a writing handle after
// close, and a file open for writing cannot be started.)
struct TNewFile
{
    explicit TNewFile(const QString &Template)
    {
        QByteArray Name = QFile::encodeName(Template);
        const int Fd = ::mkostemp(Name.data(), O_CLOEXEC);
        if (Fd < 0) {
            Error = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        Path = QFile::decodeName(Name);
        if (!File.open(Fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            ::close(Fd);
            Error = File.errorString();
        }
    }
    ~TNewFile()
    {
        File.close();
        if (!Path.isEmpty())
            QFile::remove(Path);
    }
    TNewFile(const TNewFile &) = delete;
    TNewFile &operator=(const TNewFile &) = delete;

    QFile File;
    QString Path;
    QString Error;
};

// The SHA-256 of the program of the release folder Base (with its trailing "/"), from the
// release's checksum list; nothing, with the reason in Error, when it cannot be read.
std::optional<QByteArray> ReleaseChecksum(const QString &Base, QString &Error)
{
    QBuffer List;
    List.open(QIODevice::WriteOnly);
    if (!Http::Fetch((Base + ListName).toUtf8(), List, MaxListBytes, Error))
        return std::nullopt;
    std::optional<QByteArray> Sum = ChecksumFromList(List.data(), ProgramName);
    if (!Sum)
        Error = QStringLiteral("\"%1\" is not a release: its %2 is no checksum list naming %3")
                    .arg(Base, ListName, ProgramName);
    return Sum;
}

QByteArray Sha256OfFile(const QString &Path)
{
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? Sha256Of(File) : QByteArray();
}

} // namespace

QString YtDlpReleaseFolder(const QString &Setting)
{
    QString Folder = qEnvironmentVariable("TV_YTDLP_RELEASES").trimmed();
    if (Folder.isEmpty())
        Folder = Setting.trimmed();
    if (Folder.isEmpty())
        Folder = QString::fromLatin1(DefaultYtDlpReleases);
    if (!Folder.endsWith(u'/'))
        Folder += u'/';
    return Folder;
}

QString YtDlpReleasesSetting()
{
    QFile File(UserSettingsFolder() + QStringLiteral("desktop.xml"));
    if (!File.open(QIODevice::ReadOnly) || File.size() > MaxSettingsBytes)
        return {};
    QBuffer Buffer;
    Buffer.setData(File.read(MaxSettingsBytes));
    if (!Buffer.open(QIODevice::ReadOnly))
        return {};
    try {
        TXMLIni Ini(&Buffer);
        if (!Ini.OpenKey(QStringLiteral("Desktop"), false))
            return {};
        return Ini.ReadString(QStringLiteral("YtDlpReleases"), QString()).trimmed();
    } catch (const Exception &) {
        return {};
    }
}

QString OwnYtDlpPath()
{
    QString Data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (Data.isEmpty())
        Data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(Data).filePath(QStringLiteral("TarsierSoft/TarsierVideoConverter/yt-dlp"));
}

QString ReleaseFolderRefusal(const QString &Folder)
{
    const QUrl Url(Folder, QUrl::StrictMode);
    if (!Url.isValid() || Url.host().isEmpty())
        return QStringLiteral("\"%1\" is not a web address").arg(Folder);
    const QString Scheme = Url.scheme().toLower();
    if (Scheme == u"https")
        return {};
    // The loopback address never leaves this computer (a local mirror, the tests).
    const QString Host = Url.host().toLower();
    static const QRegularExpression Loopback4(QStringLiteral("^127(\\.\\d{1,3}){3}$"));
    if (Scheme == u"http" && (Host == u"localhost" || Host == u"::1" || Loopback4.match(Host).hasMatch()))
        return {};
    return QStringLiteral("the release address \"%1\" is not an https:// address").arg(Folder);
}

std::optional<QByteArray> ChecksumFromList(const QByteArray &List, const QString &Name)
{
    // "<hex>  <name>" (text mode) or "<hex> *<name>" (binary mode), one file a line.
    static const QRegularExpression Line(QStringLiteral("^([0-9A-Fa-f]{64}) [ *](.+)$"));
    std::optional<QByteArray> Found;
    int Lines = 0;
    for (const QByteArray &Raw : List.split('\n')) {
        const QString Text = QString::fromUtf8(Raw).trimmed();
        if (Text.isEmpty())
            continue;
        const QRegularExpressionMatch Match = Line.match(Text);
        if (!Match.hasMatch())
            return std::nullopt; // not a checksum list (a web page, an error text)
        ++Lines;
        if (Match.captured(2) == Name)
            Found = Match.captured(1).toLower().toLatin1();
    }
    return Lines > 0 ? Found : std::nullopt;
}

TYtDlpUpdate UpdateYtDlp(const QString &Folder, const QString &Target)
{
    if (const QString Refusal = ReleaseFolderRefusal(Folder); !Refusal.isEmpty())
        return Failed(Target, Refusal);
    const QString Base = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    QString Error;

    const std::optional<QByteArray> Expected = ReleaseChecksum(Base, Error);
    if (!Expected)
        return Failed(Target, Error);

    // The copy in place is the release already.
    if (QFileInfo(Target).isFile()) {
        if (Sha256OfFile(Target) == *Expected) {
            TYtDlpUpdate Result;
            Result.Outcome = TYtDlpUpdate::TOutcome::UpToDate;
            Result.Version = YtDlpVersion(Target);
            Result.Message = QStringLiteral("yt-dlp %1 is up to date").arg(Result.Version);
            return Result;
        }
    }

    const QString TargetFolder = QFileInfo(Target).absolutePath();
    if (!QDir().mkpath(TargetFolder))
        return Failed(Target, QStringLiteral("cannot create the folder \"%1\"").arg(TargetFolder));
    // Hidden and never named "yt-dlp", so nothing takes it for a program while it is written.
    TNewFile Temp(QDir(TargetFolder).filePath(QStringLiteral(".yt-dlp-XXXXXX")));
    if (!Temp.File.isOpen())
        return Failed(Target, QStringLiteral("cannot create a file in \"%1\" (%2)").arg(TargetFolder, Temp.Error));
    if (!Http::Fetch((Base + ProgramName).toUtf8(), Temp.File, MaxProgramBytes, Error))
        return Failed(Target, Error);
    Temp.File.seek(0);
    if (!LooksLikeProgram(Temp.File.read(4)))
        return Failed(
            Target,
            QStringLiteral("\"%1\" is not a release: its %2 is not a program (a web page?)").arg(Base, ProgramName));
    if (Sha256Of(Temp.File) != *Expected)
        return Failed(Target, QStringLiteral("the checksum of the downloaded %1 differs from the release's %2")
                                  .arg(ProgramName, ListName));
    if (!Temp.File.flush() || ::fsync(Temp.File.handle()) != 0 ||
        ::fchmod(Temp.File.handle(), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) != 0)
        return Failed(
            Target,
            QStringLiteral("cannot write \"%1\" (%2)").arg(Temp.Path, QString::fromLocal8Bit(std::strerror(errno))));
    // Closed before it runs: a file still open for writing cannot be started.
    Temp.File.close();
    QString Version;
    // Another thread of the program that starts a process at this moment may hold the file
    // open for an instant (until that process replaces itself); the start is tried again then.
    for (int Try = 0; Try < 3 && Version.isEmpty(); ++Try) {
        if (Try > 0)
            QThread::msleep(300);
        Version = YtDlpVersion(Temp.Path);
    }
    if (CompareYtDlpVersions(Version, QStringLiteral("0")) <= 0)
        return Failed(Target, QStringLiteral("the downloaded %1 does not run or tells no version").arg(ProgramName));
    if (std::rename(QFile::encodeName(Temp.Path).constData(), QFile::encodeName(Target).constData()) != 0)
        return Failed(
            Target,
            QStringLiteral("cannot replace \"%1\" (%2)").arg(Target, QString::fromLocal8Bit(std::strerror(errno))));
    Temp.Path.clear();
    SyncFolder(TargetFolder);

    TYtDlpUpdate Result;
    Result.Outcome = TYtDlpUpdate::TOutcome::Installed;
    Result.Version = Version;
    Result.Message = QStringLiteral("yt-dlp %1 is installed").arg(Version);
    return Result;
}

TYtDlpState CheckYtDlp(const QString &Folder)
{
    TYtDlpState State;
    State.Program = FindYtDlp();
    if (!State.Program.isEmpty())
        State.Version = YtDlpVersion(State.Program);
    if (const QString Refusal = ReleaseFolderRefusal(Folder); !Refusal.isEmpty()) {
        State.Error = Refusal;
        return State;
    }
    const QString Base = Folder.endsWith(u'/') ? Folder : Folder + u'/';
    const std::optional<QByteArray> Release = ReleaseChecksum(Base, State.Error);
    if (!Release)
        return State;
    const bool Same = !State.Program.isEmpty() && Sha256OfFile(State.Program) == *Release;
    State.Release = Same ? TYtDlpState::TRelease::UpToDate : TYtDlpState::TRelease::Newer;
    return State;
}

bool IsYtDlpOutdatedError(const QString &Message)
{
    return Message.contains(QLatin1String("Unsupported URL"), Qt::CaseInsensitive) ||
           Message.contains(QLatin1String("Unable to extract"), Qt::CaseInsensitive);
}
