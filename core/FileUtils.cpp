/*
 * Path and file helpers for a system where only "/" separates folders. They split names and
 * extensions, find known folders and unique names, open files with the desktop's handler, resolve
 * Windows shortcut (.lnk) files to local paths, move entries to the user's trash, and carry file
 * names whose bytes are not valid UTF-8. The .lnk reader walks the header, the optional ID list,
 * the link info and the string data in that order, each read bounds-checked through TLinkReader;
 * ResolveShortcut then prefers a target that exists. A path with raw bytes travels as a QString in
 * which each invalid byte is a lone low surrogate U+DC80..U+DCFF: PathFromBytes makes these,
 * PathBytes turns them back into the exact bytes, and the Path* stat helpers and CanonicalPath go
 * through that round trip.
 */
#include "core/FileUtils.h"

#include "foundation/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QDateTime>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only "/" separates folders here; "\" is an ordinary character of a file name.
bool IsDelimiter(QChar C)
{
    return C == QLatin1Char('/');
}

qsizetype LastDelimiter(const QString &Path)
{
    return Path.lastIndexOf(QLatin1Char('/'));
}

// Position of the extension's dot, or -1. The dot must lie in the file name part and not be its
// first character (".profile" is a name, not an extension).
qsizetype ExtDot(const QString &Path)
{
    // With no "/" NameStart is 0. "clip.avi" gives 4; ".profile" (dot at NameStart) gives -1;
    // "a.b/c" gives -1 because the last dot lies before the name.
    const qsizetype NameStart = LastDelimiter(Path) + 1;
    const qsizetype Dot = Path.lastIndexOf(QLatin1Char('.'));
    return Dot > NameStart ? Dot : -1;
}

// An entry of this name exists, or a link of this name exists even if its target does not.
bool EntryExists(const QString &Path)
{
    const QFileInfo Info(Path);
    // QFileInfo::exists follows links, so a dangling link reports false; isSymLink catches it, so
    // a name held by a broken link still counts as taken.
    return Info.exists() || Info.isSymLink();
}

QString StripTrailingDelimiter(QString Path)
{
    // Size > 1 keeps a lone "/" as the root; "/a//" becomes "/a".
    while (Path.size() > 1 && IsDelimiter(Path.back()))
        Path.chop(1);
    return Path;
}

QString ExistingFolder(const QString &Path)
{
    // A location that is not an existing folder gives "", which GetKnownFolder takes as the cue to
    // fall back.
    if (Path.isEmpty() || !QFileInfo(Path).isDir())
        return QString();
    return StripTrailingDelimiter(Path);
}

// Maps the kf* kinds to Qt standard locations; an unknown kind gives "" without any lookup.
QString StandardFolder(int Kind)
{
    QStandardPaths::StandardLocation Location;
    switch (Kind) {
    case kfLocalAppData:
        Location = QStandardPaths::GenericDataLocation;
        break;
    case kfDesktop:
        Location = QStandardPaths::DesktopLocation;
        break;
    case kfPictures:
        Location = QStandardPaths::PicturesLocation;
        break;
    case kfDocuments:
        Location = QStandardPaths::DocumentsLocation;
        break;
    case kfMusic:
        Location = QStandardPaths::MusicLocation;
        break;
    case kfVideos:
        Location = QStandardPaths::MoviesLocation;
        break;
    default:
        return QString();
    }
    return ExistingFolder(QStandardPaths::writableLocation(Location));
}

// ---- Shell Link (.lnk) reading -------------------------------------------------------------

// Bounds-checked little-endian reads over the file image; any read outside marks it failed.
class TLinkReader
{
public:
    // Holds a reference, so Data must outlive the reader. FOk stays false once any read fails, so
    // a parse can make several reads and check Ok once.
    explicit TLinkReader(const QByteArray &Data) : FData(Data) {}

    bool Ok() const { return FOk; }
    qsizetype Size() const { return FData.size(); }

    // Pos + Len <= size means Len bytes at Pos fit; Has(Pos, 0) accepts Pos equal to the size, an
    // empty tail.
    bool Has(qint64 Pos, qint64 Len) const { return Pos >= 0 && Len >= 0 && Pos + Len <= FData.size(); }

    quint32 U32(qint64 Pos)
    {
        // A short read returns 0 through Fail, so a 0 is only trustworthy after checking Ok.
        if (!Has(Pos, 4))
            return Fail();
        const auto *P = reinterpret_cast<const uchar *>(FData.constData() + Pos);
        return quint32(P[0]) | quint32(P[1]) << 8 | quint32(P[2]) << 16 | quint32(P[3]) << 24;
    }

    quint16 U16(qint64 Pos)
    {
        if (!Has(Pos, 2))
            return quint16(Fail());
        const auto *P = reinterpret_cast<const uchar *>(FData.constData() + Pos);
        return quint16(P[0] | P[1] << 8);
    }

    // A zero-terminated 8-bit string starting at Pos that must end before Limit.
    QString Ansi(qint64 Pos, qint64 Limit)
    {
        // Limit is clamped to the data; reaching it without a terminator is a failure, not a
        // shortened string.
        Limit = qMin<qint64>(Limit, FData.size());
        for (qint64 i = Pos; i >= 0 && i < Limit; ++i) {
            if (FData.at(i) == '\0') {
                const QByteArray Bytes = FData.mid(Pos, i - Pos);
                // Windows writes these in its ANSI code page; text that is not UTF-8 is read as Latin-1.
                QString Text = QString::fromUtf8(Bytes);
                if (Text.contains(QChar::ReplacementCharacter))
                    Text = QString::fromLatin1(Bytes);
                return Text;
            }
        }
        Fail();
        return QString();
    }

    // A zero-terminated UTF-16LE string starting at Pos that must end before Limit.
    QString Unicode(qint64 Pos, qint64 Limit)
    {
        Limit = qMin<qint64>(Limit, FData.size());
        QString Text;
        // Steps two bytes at a time; i + 1 < Limit keeps both bytes of each unit before Limit.
        for (qint64 i = Pos; i >= 0 && i + 1 < Limit; i += 2) {
            const quint16 C = U16(i);
            if (C == 0)
                return Text;
            Text.append(QChar(C));
        }
        Fail();
        return QString();
    }

    // Counted string of the StringData section (count in characters).
    QString Counted(qint64 &Pos, bool IsUnicode)
    {
        // The count is 16-bit and in characters: Count 5 in a Unicode link takes 10 bytes after
        // the 2-byte count.
        const quint16 Count = U16(Pos);
        Pos += 2;
        const qint64 Bytes = qint64(Count) * (IsUnicode ? 2 : 1);
        // FOk is checked because a failed U16 returns 0, and a Count of 0 would otherwise pass the
        // size check.
        if (!FOk || !Has(Pos, Bytes)) {
            Fail();
            return QString();
        }
        QString Text;
        if (IsUnicode) {
            Text.reserve(Count);
            for (qint64 i = 0; i < Count; ++i)
                Text.append(QChar(U16(Pos + 2 * i)));
        } else {
            // Plain Latin-1 here, unlike Ansi, which tries UTF-8 first.
            Text = QString::fromLatin1(FData.constData() + Pos, Count);
        }
        // Pos moves past the string even when it is then rejected for holding a NUL.
        Pos += Bytes;
        if (Text.contains(QChar(0))) { // no path holds a NUL character
            Fail();
            return QString();
        }
        return Text;
    }

    // Returns 0 so the integer readers can return its result directly.
    quint32 Fail()
    {
        FOk = false;
        return 0;
    }

private:
    const QByteArray &FData;
    bool FOk = true;
};

struct TLinkTarget
{
    QString LocalPath;    // local base path + common path suffix, Windows form
    QString NetworkPath;  // net name + "\" + common path suffix, Windows form
    QString RelativePath; // relative to the link's folder, Windows form
};

// Joins without doubling a separator: ("C:\", "a.avi") gives "C:\a.avi", ("C:\x", "a.avi") gives
// "C:\x\a.avi"; an empty Suffix leaves Base unchanged.
QString JoinWindowsPath(const QString &Base, const QString &Suffix)
{
    if (Suffix.isEmpty())
        return Base;
    // Inside a link the paths are in Windows form, where both characters separate folders.
    const auto WindowsDelimiter = [](QChar C) { return C == QLatin1Char('\\') || C == QLatin1Char('/'); };
    if (Base.isEmpty() || WindowsDelimiter(Base.back()) || WindowsDelimiter(Suffix.front()))
        return Base + Suffix;
    return Base + QLatin1Char('\\') + Suffix;
}

bool ParseShellLink(const QByteArray &Data, TLinkTarget &Target)
{
    // The header must begin with its own size 0x4C followed by these 16 bytes; anything else is
    // not taken for a shell link.
    static const uchar LinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    // Bits of the flags word read at offset 20 of the header.
    enum : quint32 {
        HasLinkTargetIDList = 0x1,
        HasLinkInfo = 0x2,
        HasName = 0x4,
        HasRelativePath = 0x8,
        IsUnicode = 0x80,
        ForceNoLinkInfo = 0x100,
    };
    const qint64 HeaderSize = 0x4C;

    TLinkReader R(Data);
    // The size is checked first because memcmp reads bytes 4..19 without going through the
    // reader's bounds checks.
    if (R.Size() < HeaderSize || R.U32(0) != HeaderSize || memcmp(Data.constData() + 4, LinkClsid, 16) != 0)
        return false;
    const quint32 Flags = R.U32(20);
    qint64 Pos = HeaderSize;

    // The ID list is skipped whole: a 2-byte size, then that many bytes; Has(Pos, 0) rejects a
    // size that runs past the end.
    if (Flags & HasLinkTargetIDList) {
        const quint16 IdListSize = R.U16(Pos);
        Pos += 2 + IdListSize;
        if (!R.Ok() || !R.Has(Pos, 0))
            return false;
    }

    if (Flags & HasLinkInfo) {
        const qint64 Info = Pos;
        const quint32 InfoSize = R.U32(Info);
        const quint32 InfoHeaderSize = R.U32(Info + 4);
        const quint32 InfoFlags = R.U32(Info + 8);
        // Both sizes must cover the fixed fields read below (0x1C), the header must fit in the
        // block and the whole block in the data; all offsets below are relative to Info.
        if (!R.Ok() || InfoSize < 0x1C || InfoHeaderSize < 0x1C || InfoHeaderSize > InfoSize || !R.Has(Info, InfoSize))
            return false;
        const qint64 End = Info + InfoSize;
        // Headers of 0x24 bytes or more carry Unicode offsets at +28 and +32; a nonzero Unicode
        // offset wins over the 8-bit one.
        const bool HasUnicodeOffsets = InfoHeaderSize >= 0x24;
        const quint32 SuffixOffset = R.U32(Info + 24);
        const quint32 SuffixOffsetUnicode = HasUnicodeOffsets ? R.U32(Info + 32) : 0;
        QString Suffix;
        if (SuffixOffsetUnicode)
            Suffix = R.Unicode(Info + SuffixOffsetUnicode, End);
        else if (SuffixOffset)
            Suffix = R.Ansi(Info + SuffixOffset, End);

        if (InfoFlags & 0x1) { // volume id and local base path
            const quint32 BaseOffset = R.U32(Info + 16);
            const quint32 BaseOffsetUnicode = HasUnicodeOffsets ? R.U32(Info + 28) : 0;
            QString Base;
            if (BaseOffsetUnicode)
                Base = R.Unicode(Info + BaseOffsetUnicode, End);
            else if (BaseOffset)
                Base = R.Ansi(Info + BaseOffset, End);
            if (!Base.isEmpty())
                Target.LocalPath = JoinWindowsPath(Base, Suffix);
        }
        if (InfoFlags & 0x2) { // common network relative link and path suffix
            // The network block's offset is relative to Info, and the block must end within the
            // link info block.
            const qint64 Net = Info + R.U32(Info + 20);
            const quint32 NetSize = R.U32(Net);
            const quint32 NetNameOffset = R.U32(Net + 8);
            if (!R.Ok() || NetSize < 0x14 || Net + NetSize > End)
                return false;
            const qint64 NetEnd = Net + NetSize;
            QString NetName;
            // A name offset above 0x14 means the block also holds a Unicode name offset at +20.
            const quint32 NetNameOffsetUnicode = NetNameOffset > 0x14 ? R.U32(Net + 20) : 0;
            if (NetNameOffsetUnicode)
                NetName = R.Unicode(Net + NetNameOffsetUnicode, NetEnd);
            else if (NetNameOffset)
                NetName = R.Ansi(Net + NetNameOffset, NetEnd);
            if (!NetName.isEmpty())
                Target.NetworkPath = Suffix.isEmpty() ? NetName : NetName + QLatin1Char('\\') + Suffix;
        }
        // A failed string read anywhere in the link info rejects the whole link, unlike a failure
        // in the string data below.
        if (!R.Ok())
            return false;
        // Jumping to End skips any bytes of the block that were not read.
        Pos = End;
    }

    // The string data: only the relative path is used; a damaged tail does not spoil the link info.
    const bool Unicode = Flags & IsUnicode;
    // The name string precedes the relative path and is read only to move Pos past it.
    if (Flags & HasName)
        R.Counted(Pos, Unicode);
    if ((Flags & HasRelativePath) && R.Ok()) {
        const QString Relative = R.Counted(Pos, Unicode);
        if (R.Ok())
            Target.RelativePath = Relative;
    }
    // Succeeds when at least one of the three targets was found, so a link holding only an ID list
    // gives false.
    return !Target.LocalPath.isEmpty() || !Target.NetworkPath.isEmpty() || !Target.RelativePath.isEmpty();
}

// "C:\Videos\a.avi" → "/Videos/a.avi"; "\\server\share\a" → "//server/share/a"; "/x" unchanged.
// A link holds absolute paths only: anything else (a damaged drive part) gives "", never a path
// that would be taken relative to the program's current folder.
QString WindowsToLocalPath(QString Path)
{
    Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only a letter followed by ":" counts as a drive; "C:Videos" without a slash becomes
    // "/Videos".
    if (Path.size() >= 2 && Path.at(1) == QLatin1Char(':') && Path.at(0).isLetter()) {
        Path.remove(0, 2);
        if (!Path.startsWith(QLatin1Char('/')))
            Path.prepend(QLatin1Char('/'));
    }
    return Path.startsWith(QLatin1Char('/')) ? Path : QString();
}

} // namespace

QString GetKnownFolder(int Kind)
{
    // Pictures, music and videos fall back to Documents; then every kind falls back to the home
    // folder, without a trailing slash.
    QString Folder = StandardFolder(Kind);
    if (Folder.isEmpty() && (Kind == kfPictures || Kind == kfMusic || Kind == kfVideos))
        Folder = StandardFolder(kfDocuments);
    if (Folder.isEmpty())
        Folder = StripTrailingDelimiter(QDir::homePath());
    return Folder;
}

QString GetAppFolder()
{
    QString Folder;
    // Without a QCoreApplication, applicationDirPath cannot be used, so the folder comes from the
    // running executable's link in /proc.
    if (QCoreApplication::instance())
        Folder = QCoreApplication::applicationDirPath();
    else
        Folder = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return IncludeTrailingSlash(Folder);
}

QString GetFileExtNoDot(const QString &FileName)
{
    const qsizetype Dot = ExtDot(FileName);
    // Lower-cased and without the dot: "Clip.AVI" gives "avi"; a name without extension gives "".
    return Dot < 0 ? QString() : FileName.mid(Dot + 1).toLower();
}

QString IncludeTrailingSlash(const QString &Path)
{
    if (Path.isEmpty() || IsDelimiter(Path.back()))
        return Path;
    return Path + QLatin1Char('/');
}

QString ExcludeTrailingSlash(const QString &Path)
{
    // A lone "/" is kept, and only one slash is removed: "a//" gives "a/".
    if (Path.size() < 2 || !IsDelimiter(Path.back()))
        return Path;
    return Path.chopped(1);
}

QString ExtractFolderEx(const QString &Path)
{
    // Keeps the trailing "/": "/v/a.avi" gives "/v/"; a bare name gives "".
    return Path.left(LastDelimiter(Path) + 1);
}

QString ExtractFileName(const QString &Path)
{
    return Path.mid(LastDelimiter(Path) + 1);
}

QString ExtractFileExt(const QString &Path)
{
    const qsizetype Dot = ExtDot(Path);
    return Dot < 0 ? QString() : Path.mid(Dot);
}

QString RemoveFileExt(const QString &Path, bool KeepFolder)
{
    const qsizetype Dot = ExtDot(Path);
    const QString NoExt = Dot < 0 ? Path : Path.left(Dot);
    // With KeepFolder false the folder goes too: "/v/a.b.avi" gives "a.b".
    return KeepFolder ? NoExt : NoExt.mid(LastDelimiter(NoExt) + 1);
}

// Without Parameters, File is opened with xdg-open: a URL as it stands, anything else as an
// absolute path resolved against Directory when given. With Parameters, File is run as a program
// with them split as a command line. Every failure throws EOSError with code 2; success returns
// 42; ShowCommand is ignored.
int ShellOpen(const QString &File, const QString &Parameters, const QString &Directory, int ShowCommand)
{
    Q_UNUSED(ShowCommand);
    static const QString NotFound = QStringLiteral("The system cannot find the file specified.");
    if (File.isEmpty())
        throw EOSError(NotFound, 2);
    QString Program;
    QStringList Arguments;
    if (Parameters.isEmpty()) {
        // A letter and at least one more scheme character before ":", so a one-letter drive such
        // as "C:" is never taken for a URL.
        static const QRegularExpression UrlScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
        Program = QStringLiteral("xdg-open");
        if (UrlScheme.match(File).hasMatch()) {
            Arguments << File;
        } else {
            // An absolute path: a file name starting with "-" can never be taken for an option.
            const QString Path =
                Directory.isEmpty() ? QFileInfo(File).absoluteFilePath() : QDir(Directory).absoluteFilePath(File);
            if (!QFileInfo::exists(Path))
                throw EOSError(NotFound, 2);
            Arguments << Path;
        }
    } else {
        Program = File;
        Arguments = QProcess::splitCommand(Parameters);
    }
    // startDetached does not wait: only a failure to start throws, never the started program's own
    // failure.
    if (!QProcess::startDetached(Program, Arguments, Directory))
        throw EOSError(NotFound, 2);
    return 42;
}

// The number goes between name and extension, starting at 0: if "a.avi" is taken, "a0.avi",
// "a1.avi" and so on are tried. Nothing is created.
QString GetUniqueFileName(const QString &Path)
{
    if (!EntryExists(Path))
        return Path;
    const qsizetype Dot = ExtDot(Path);
    const QString Base = Dot < 0 ? Path : Path.left(Dot);
    const QString Ext = Dot < 0 ? QString() : Path.mid(Dot);
    for (qint64 i = 0;; ++i) {
        const QString Candidate = Base + QString::number(i) + Ext;
        if (!EntryExists(Candidate))
            return Candidate;
    }
}

// Gives -1 for an empty path, no match or a missing entry, and 0 for a folder. A name with * or ?
// is a pattern: the first match in name order in its folder, hidden and system entries included,
// is measured.
qint64 GetFileSize64(const QString &Path)
{
    if (Path.isEmpty())
        return -1;
    QFileInfo Info(QFileInfo(Path).absoluteFilePath());
    const QString Name = Info.fileName();
    if (Name.contains(QLatin1Char('*')) || Name.contains(QLatin1Char('?'))) {
        const QFileInfoList Matches =
            QDir(Info.absolutePath())
                .entryInfoList({Name}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                               QDir::Name);
        if (Matches.isEmpty())
            return -1;
        Info = Matches.first();
    }
    if (!Info.exists())
        return -1;
    return Info.isDir() ? 0 : Info.size();
}

QString ResolveShortcut(const QString &LinkFile)
{
    // A shortcut is a few kilobytes at most; anything larger is not read beyond this.
    const qint64 MaxLinkSize = 1 << 20;
    QFile File(LinkFile);
    if (LinkFile.isEmpty() || !File.open(QIODevice::ReadOnly))
        return QString();
    // Reading stops at MaxLinkSize, so only the first megabyte of a larger file is parsed.
    const QByteArray Data = File.read(MaxLinkSize);
    File.close();

    TLinkTarget Target;
    if (!ParseShellLink(Data, Target))
        return QString();

    // Order of preference: an existing local path, then an existing path relative to the link's
    // folder, then the local path even if missing, then the network path, then the relative path
    // even if missing.
    const QString Local = Target.LocalPath.isEmpty() ? QString() : WindowsToLocalPath(Target.LocalPath);
    if (!Local.isEmpty() && EntryExists(Local))
        return Local;
    QString Relative;
    if (!Target.RelativePath.isEmpty()) {
        QString Rel = Target.RelativePath;
        Rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Resolved against the link's own folder and cleaned: "..\b.avi" in "/v/x/l.lnk" gives
        // "/v/b.avi".
        Relative = QDir::cleanPath(QFileInfo(LinkFile).absoluteDir().absoluteFilePath(Rel));
        if (EntryExists(Relative))
            return Relative;
    }
    if (!Local.isEmpty())
        return Local;
    // "\\server\share\a" becomes "//server/share/a".
    if (!Target.NetworkPath.isEmpty())
        return WindowsToLocalPath(Target.NetworkPath);
    return Relative;
}

QString GetTempFolder()
{
    return IncludeTrailingSlash(QDir::tempPath());
}

QString GetUniqueTempName()
{
    const QString Folder = GetTempFolder();
    // Tries "1", "2", and so on inside the temp folder and returns the first name not taken;
    // nothing is created.
    for (qint64 i = 1;; ++i) {
        const QString Candidate = Folder + QString::number(i);
        if (!EntryExists(Candidate))
            return Candidate;
    }
}

QString GetAppDataFolder()
{
    const QString Folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // The temp fallback ends in "/", while the config folder is returned without one.
    return Folder.isEmpty() ? GetTempFolder() : Folder;
}

bool ForceFolder(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    // mkpath makes every missing parent and also returns true when the folder already exists.
    return QDir().mkpath(Path);
}

QString MakeValidFileName(const QString &Text)
{
    qsizetype First = 0;
    qsizetype Last = Text.size() - 1;
    while (First <= Last && Text.at(First).unicode() <= ' ')
        ++First;
    while (Last >= First && Text.at(Last).unicode() <= ' ')
        --Last;
    QString Result = Text.mid(First, Last - First + 1);
    for (QChar &C : Result) {
        switch (C.unicode()) {
        case '"':
        case '*':
        case '/':
        case ':':
        case '?':
        case '\\':
            C = QLatin1Char('_');
            break;
        default:
            break;
        }
    }
    return Result;
}

QString FileNameFromTitle(const QString &Title, qsizetype MaxBytes)
{
    QString Name;
    Name.reserve(Title.size());
    // Works on code points, so a character outside the BMP is judged whole. C0 controls, DEL and
    // C1 controls count as control characters.
    for (const char32_t C : Title.toUcs4()) {
        const bool Control = C < 0x20 || (C >= 0x7F && C < 0xA0);
        // Marks and overrides of the writing direction can show a name other than it is
        // ("clip\u202Eivs.exe"), so they go too.
        const bool Direction =
            (C >= 0x200E && C <= 0x200F) || (C >= 0x202A && C <= 0x202E) || (C >= 0x2066 && C <= 0x2069) || C == 0x061C;
        if (Control || Direction)
            continue;
        if (C == u'/' || C == u'\\' || C == u'>' || C == u'?')
            Name += u'_';
        else
            Name += QString::fromUcs4(&C, 1);
    }
    qsizetype First = 0;
    // Leading dots go, so the name is never hidden and never "." or ".."; ".." ends up as "_".
    while (First < Name.size() && (Name[First] == u'.' || Name[First].isSpace()))
        ++First;
    Name = Name.mid(First).trimmed();

    // Cut at the last whole character that fits.
    qsizetype Bytes = 0;
    qsizetype End = 0;
    while (End < Name.size()) {
        // A surrogate pair is measured and kept as one step so it is never split. With MaxBytes 5
        // and "ab€c": a and b take 1 byte each and € takes 3, which makes 5; "c" would make 6, so
        // the name is "ab€".
        const qsizetype Step = Name[End].isHighSurrogate() && End + 1 < Name.size() ? 2 : 1;
        const qsizetype Size = Name.mid(End, Step).toUtf8().size();
        if (Bytes + Size > MaxBytes)
            break;
        Bytes += Size;
        End += Step;
    }
    // Trimmed again because the cut can leave a trailing space.
    Name = Name.left(End).trimmed();
    return Name.isEmpty() ? QStringLiteral("_") : Name;
}

// Rebuilds Path as UTF-8 from the root down. Existing entries keep their names, with "/" after
// folders; a missing entry keeps its name, plus the trailing "/" only if Path had one. For
// "/tmp/x/" with /tmp present and x missing, the recursion returns "/", then "/tmp/", then
// "/tmp/x/".
QByteArray GetShortPath(const QString &Path)
{
    // An empty path, or one ending with ":", is returned as its bytes without any lookup.
    if (Path.isEmpty() || Path.endsWith(QLatin1Char(':')))
        return Path.toUtf8();
    const bool EndsWithDelimiter = IsDelimiter(Path.back());
    const QString P = EndsWithDelimiter ? Path.chopped(1) : Path;
    if (P.isEmpty()) // the root folder
        return Path.toUtf8();
    const QString Folder = ExtractFolderEx(P);
    // Folder is shorter than Path, so the recursion ends.
    QByteArray Result = Folder.isEmpty() ? QByteArray() : GetShortPath(Folder);
    const QString Name = P.mid(Folder.size());
    const QFileInfo Info(P);
    if (!P.endsWith(QLatin1Char(':')) && !Name.isEmpty() && Info.exists()) {
        // No alternate short names exist here: the entry keeps its own name.
        Result += Name.toUtf8();
        if (Info.isDir())
            Result += '/';
    } else {
        Result += Name.toUtf8();
        if (EndsWithDelimiter)
            Result += QString(Path.back()).toUtf8();
    }
    return Result;
}

bool IsExtInList(const QString &FileName, const QStringList &Extensions, bool KeepDot)
{
    const qsizetype Dot = ExtDot(FileName);
    // KeepDot says whether list entries are written ".avi" or "avi"; comparison ignores case, and
    // a name without extension matches only an empty entry.
    const QString Ext = Dot < 0 ? QString() : FileName.mid(KeepDot ? Dot : Dot + 1);
    for (const QString &Entry : Extensions)
        if (Ext.compare(Entry, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Trash

namespace {

// Path is a folder (not a link to one) owned by this user, or could be made as one.
bool UsableFolder(const QByteArray &Path, bool Create)
{
    // lstat, so a link to a folder is rejected rather than followed. With Create set, a missing
    // folder is made with mode 0700 and checked again; it must belong to the current user and be
    // writable and searchable.
    struct stat St;
    if (::lstat(Path.constData(), &St) != 0) {
        if (!Create || errno != ENOENT || ::mkdir(Path.constData(), 0700) != 0)
            return false;
        if (::lstat(Path.constData(), &St) != 0)
            return false;
    }
    return S_ISDIR(St.st_mode) && St.st_uid == ::getuid() && ::access(Path.constData(), W_OK | X_OK) == 0;
}

// The trash folder (with files/ and info/ ready) for a file on device Dev in folder Folder;
// empty when there is none.
QByteArray TrashFor(dev_t Dev, const QByteArray &Folder)
{
    // The home trash, inside a data folder that must exist already: a trash is never made in a
    // folder that is not the user's data folder.
    QByteArray DataHome = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME counts only when absolute; otherwise HOME/.local/share, or no home trash when
    // HOME is not absolute either.
    if (!DataHome.startsWith('/')) {
        const QByteArray Home = qgetenv("HOME");
        DataHome = Home.startsWith('/') ? Home + "/.local/share" : QByteArray();
    }
    struct stat St;
    // The home trash is used only when the data folder is on the file's device, so the rename into
    // it stays on one device.
    if (!DataHome.isEmpty() && ::stat(DataHome.constData(), &St) == 0 && S_ISDIR(St.st_mode) && St.st_dev == Dev) {
        const QByteArray Trash = DataHome + "/Trash";
        if (UsableFolder(Trash, true) && UsableFolder(Trash + "/files", true) && UsableFolder(Trash + "/info", true))
            return Trash;
    }
    // The volume's top folder: the last parent still on the file's device.
    QByteArray Top = Folder;
    // Climbs one parent at a time while stat reports the same device: a file in /media/d/v on a
    // disk mounted at /media/d stops at "/media/d".
    while (Top.size() > 1) {
        const qsizetype Slash = Top.lastIndexOf('/');
        const QByteArray Parent = Slash <= 0 ? QByteArray("/") : Top.left(Slash);
        if (::stat(Parent.constData(), &St) != 0 || St.st_dev != Dev)
            break;
        Top = Parent;
    }
    // For the root, Base is "", so the paths become "/.Trash..." instead of "//.Trash...".
    const QByteArray Base = Top == "/" ? QByteArray() : Top;
    const QByteArray Uid = QByteArray::number(::getuid());
    // $topdir/.Trash made by the administrator: a real folder with the sticky bit.
    if (::lstat((Base + "/.Trash").constData(), &St) == 0 && S_ISDIR(St.st_mode) && (St.st_mode & S_ISVTX)) {
        // Each user has a folder inside the shared one, named by the numeric user id.
        const QByteArray Trash = Base + "/.Trash/" + Uid;
        if (UsableFolder(Trash, true) && UsableFolder(Trash + "/files", true) && UsableFolder(Trash + "/info", true))
            return Trash;
    }
    // Otherwise a per-user $topdir/.Trash-<uid>, made when needed.
    const QByteArray Trash = Base + "/.Trash-" + Uid;
    if (UsableFolder(Trash, true) && UsableFolder(Trash + "/files", true) && UsableFolder(Trash + "/info", true))
        return Trash;
    return QByteArray();
}

} // namespace

// Moves Path, a link itself rather than its target, into the trash of its device and writes its
// .trashinfo. On failure it returns false and puts a message in *Error when Error is given.
bool MoveToTrash(const QString &Path, QString *Error)
{
    auto Fail = [Error](const QString &Text) {
        if (Error)
            *Error = Text;
        return false;
    };
    const QString Absolute = QFileInfo(Path).absoluteFilePath();
    const QByteArray Encoded = QFile::encodeName(Absolute);
    struct stat St;
    if (::lstat(Encoded.constData(), &St) != 0)
        return Fail(qt_error_string(errno));
    // The entry's folder, or "/" for an entry in the root. The device comes from lstat, so for a
    // link it is the link's own device.
    const QByteArray Folder = Encoded.left(qMax<qsizetype>(1, Encoded.lastIndexOf('/')));
    const QByteArray Trash = TrashFor(St.st_dev, Folder);
    if (Trash.isEmpty())
        return Fail(QStringLiteral("there is no trash on its disk that can be used"));

    // The information file is made first, under a name nobody else holds; its name decides the
    // name in files/.
    const QByteArray Name = Encoded.mid(Encoded.lastIndexOf('/') + 1);
    // The path is percent-encoded with "/" left as it is; the date is local time without a zone.
    const QByteArray Info = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(Absolute, "/") + "\nDeletionDate=" +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() +
                            "\n";
    // Names tried: "a.avi", then "a.avi.2", "a.avi.3" and so on, up to 9999. O_EXCL makes creation
    // fail on a taken name instead of overwriting another entry's information.
    for (int N = 1; N < 10000; ++N) {
        const QByteArray Entry = N == 1 ? Name : Name + '.' + QByteArray::number(N);
        const QByteArray InfoFile = Trash + "/info/" + Entry + ".trashinfo";
        const int Fd = ::open(InfoFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(qt_error_string(errno));
        }
        const bool Written = ::write(Fd, Info.constData(), size_t(Info.size())) == Info.size();
        ::close(Fd);
        const QByteArray Target = Trash + "/files/" + Entry;
        if (!Written) {
            const int Err = errno;
            ::unlink(InfoFile.constData());
            return Fail(qt_error_string(Err));
        }
        if (::lstat(Target.constData(), &St) == 0) {
            ::unlink(InfoFile.constData()); // a file without its information: take the next name
            continue;
        }
        // A rename moves the entry in place on one device. Every failure after the info file was
        // made removes that file again, so no information is left without its entry.
        if (std::rename(Encoded.constData(), Target.constData()) == 0)
            return true;
        const int Err = errno;
        ::unlink(InfoFile.constData());
        return Fail(Err == EXDEV ? QStringLiteral("the trash is on another disk") : qt_error_string(Err));
    }
    return Fail(QStringLiteral("the trash holds too many files of that name"));
}

bool IsWebSource(const QString &Source)
{
    // Only the http and https prefixes count, in any letter case.
    return Source.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           Source.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

namespace {

// Length of the valid UTF-8 sequence starting at Raw[I]; 0 when the byte there starts none
// (overlong forms, surrogates and values above U+10FFFF are not valid).
int Utf8SequenceLength(const QByteArray &Raw, qsizetype I)
{
    // Standard UTF-8 rules: lead bytes C0, C1 and F5 and above start nothing. After E0 and F0 the
    // second byte is narrowed to exclude overlong forms, after ED to exclude surrogates, and after
    // F4 to stay at or below U+10FFFF.
    const auto Byte = [&Raw](qsizetype K) { return static_cast<unsigned char>(Raw.at(K)); };
    const unsigned char Lead = Byte(I);
    int Length = 0;
    unsigned char Low = 0x80, High = 0xBF; // the range of the second byte
    if (Lead < 0x80)
        return 1;
    if (Lead >= 0xC2 && Lead <= 0xDF)
        Length = 2;
    else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        if (Lead == 0xE0)
            Low = 0xA0;
        else if (Lead == 0xED)
            High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        if (Lead == 0xF0)
            Low = 0x90;
        else if (Lead == 0xF4)
            High = 0x8F;
    } else
        return 0;
    // A sequence cut off by the end of the data is invalid, so its lead byte is escaped on its
    // own.
    if (I + Length > Raw.size())
        return 0;
    if (Byte(I + 1) < Low || Byte(I + 1) > High)
        return 0;
    for (int K = 2; K < Length; ++K)
        if (Byte(I + K) < 0x80 || Byte(I + K) > 0xBF)
            return 0;
    return Length;
}

// An escaped byte B is stored as U+DC00 + B. ASCII is always valid, so only bytes 0x80..0xFF are
// escaped, giving U+DC80..U+DCFF.
constexpr char16_t EscapeBase = 0xDC00;

// Whether the character at I is an escaped byte: a low surrogate of U+DC80..U+DCFF that does not
// complete a pair.
bool IsEscapedByte(const QString &Text, qsizetype I)
{
    const char16_t C = Text.at(I).unicode();
    return C >= 0xDC80 && C <= 0xDCFF && (I == 0 || !Text.at(I - 1).isHighSurrogate());
}

} // namespace

// Valid UTF-8 runs are decoded in one piece, and each invalid byte becomes one escape character:
// the bytes 61 FF 62 give "a", U+DCFF, "b".
QString PathFromBytes(const QByteArray &Raw)
{
    QString Result;
    Result.reserve(Raw.size());
    qsizetype Start = 0, I = 0;
    while (I < Raw.size()) {
        const int Length = Utf8SequenceLength(Raw, I);
        if (Length > 0) {
            I += Length;
            continue;
        }
        Result += QString::fromUtf8(Raw.constData() + Start, I - Start);
        Result += QChar(char16_t(EscapeBase + static_cast<unsigned char>(Raw.at(I))));
        Start = ++I;
    }
    Result += QString::fromUtf8(Raw.constData() + Start, Raw.size() - Start);
    return Result;
}

QByteArray PathBytes(const QString &Path)
{
    // With no escapes the path is plain UTF-8.
    if (!HasRawBytes(Path))
        return Path.toUtf8();
    QByteArray Result;
    qsizetype Start = 0;
    for (qsizetype I = 0; I < Path.size(); ++I) {
        if (!IsEscapedByte(Path, I))
            continue;
        Result += QStringView(Path).mid(Start, I - Start).toUtf8();
        // Each escape turns back into its byte. Valid decoding never yields a lone low surrogate,
        // so PathBytes(PathFromBytes(b)) equals b.
        Result += char(Path.at(I).unicode() - EscapeBase);
        Start = I + 1;
    }
    Result += QStringView(Path).mid(Start).toUtf8();
    return Result;
}

bool HasRawBytes(const QString &Path)
{
    for (qsizetype I = 0; I < Path.size(); ++I)
        if (IsEscapedByte(Path, I))
            return true;
    return false;
}

// For display only: each escaped byte shows as U+FFFD, and the result cannot be turned back into
// the original bytes.
QString ShownPath(const QString &Path)
{
    QString Result = Path;
    for (qsizetype I = 0; I < Result.size(); ++I)
        if (IsEscapedByte(Path, I))
            Result[I] = QChar::ReplacementCharacter;
    return Result;
}

QStringList ArgumentsFromBytes(int argc, char **argv)
{
    QStringList Result;
    // argv[0] is skipped; each argument keeps its exact bytes through the escapes.
    for (int I = 1; I < argc; ++I)
        Result << PathFromBytes(QByteArray(argv[I]));
    return Result;
}

namespace {

bool StatPath(const QString &Path, struct stat &St)
{
    // stat follows links, and an empty path never exists.
    return !Path.isEmpty() && ::stat(PathBytes(Path).constData(), &St) == 0;
}

} // namespace

bool PathExists(const QString &Path)
{
    struct stat St;
    return StatPath(Path, St);
}

bool PathIsFile(const QString &Path)
{
    struct stat St;
    return StatPath(Path, St) && S_ISREG(St.st_mode);
}

bool PathIsFolder(const QString &Path)
{
    struct stat St;
    return StatPath(Path, St) && S_ISDIR(St.st_mode);
}

qint64 PathFileSize(const QString &Path)
{
    struct stat St;
    // Gives 0 for anything that is not a regular file, a missing path included.
    return StatPath(Path, St) && S_ISREG(St.st_mode) ? qint64(St.st_size) : 0;
}

QString LocalPathOfUrl(const QUrl &Url)
{
    if (!Url.isLocalFile())
        return QString();
    const QString Path = Url.toLocalFile();
    // toLocalFile puts U+FFFD where the decoded bytes are not UTF-8; only then is the path rebuilt
    // from the percent-encoded bytes, so those bytes become escapes instead of being lost.
    if (!Path.contains(QChar::ReplacementCharacter))
        return Path;
    // The encoded form keeps every byte as written; a host part ("file://host/...") is local.
    return PathFromBytes(QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1()));
}

QString AbsolutePath(const QString &Path)
{
    if (Path.isEmpty())
        return Path;
    // A relative path is joined to the current folder. cleanPath removes "." and ".." as text
    // without touching the disk, unlike CanonicalPath, which resolves links and needs the path to
    // exist.
    return QDir::cleanPath(Path.startsWith(u'/') ? Path : QDir::currentPath() + u'/' + Path);
}

QString CanonicalPath(const QString &Path)
{
    if (Path.isEmpty())
        return QString();
    // realpath with nullptr allocates the result, which is released with free below; a missing
    // path gives "".
    char *Resolved = ::realpath(PathBytes(Path).constData(), nullptr);
    if (!Resolved)
        return QString();
    const QString Result = PathFromBytes(QByteArray(Resolved));
    std::free(Resolved);
    return Result;
}
