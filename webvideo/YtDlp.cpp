#include "webvideo/YtDlp.h"

#include "runner/ConsoleOutput.h"
#include "webvideo/WebSubtitles.h"
#include "webvideo/YtDlpUpdate.h"
#include "webvideo/xWebVideo.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace {

// The options every run starts with: nothing from the user's configuration files, one video
// only, no cookies, and one progress report a line.
QStringList BaseArguments()
{
    return {QStringLiteral("--ignore-config"), QStringLiteral("--no-exec"), QStringLiteral("--no-playlist"),
            QStringLiteral("--no-cookies"),    QStringLiteral("--newline"), QStringLiteral("--no-cache-dir")};
}

// Runs Program in a session of its own, so the whole group (yt-dlp and the ffmpeg it may start)
// can be ended together.
void PrepareProcess(QProcess &Process, const QString &Program, const QStringList &Arguments)
{
    Process.setProgram(Program);
    Process.setArguments(Arguments);
    Process.setStandardInputFile(QProcess::nullDevice());
    Process.setChildProcessModifier([] { ::setsid(); });
}

// Ends the process group Pid that Process leads (the id taken when it started: once the process
// has ended, QProcess no longer knows it, while what it started may still run in its group): a
// polite request first, then for good.
void EndGroup(QProcess &Process, qint64 Pid)
{
    if (Pid <= 0)
        return;
    ::kill(pid_t(-Pid), SIGTERM);
    if (Process.state() != QProcess::NotRunning && !Process.waitForFinished(3000)) {
        ::kill(pid_t(-Pid), SIGKILL);
        Process.waitForFinished(3000);
    }
    // Anything of the group still alive after yt-dlp itself ended.
    ::kill(pid_t(-Pid), SIGKILL);
}

// Bytes taken from a process at once.
constexpr qint64 ReadChunk = 64 * 1024;
// Of a line of yt-dlp's output, this much is kept for an error message.
constexpr qsizetype MaxKeptLineChars = 1024;

// The first line of what Process (started with its standard error dropped) writes to standard
// output before it ends, at most MaxChars of it; empty when it ends badly or runs longer than
// TimeoutMs (its group is ended then). Everything after that line is read and dropped, so a tool
// that writes without end fills no memory.
QString FirstOutputLine(QProcess &Process, int TimeoutMs, qsizetype MaxChars)
{
    const qint64 Pid = Process.processId();
    QElapsedTimer Clock;
    Clock.start();
    QByteArray First;
    bool Complete = false;
    const auto Take = [&] {
        for (QByteArray Bytes; !(Bytes = Process.read(ReadChunk)).isEmpty();) {
            if (Complete)
                continue;
            const qsizetype End = Bytes.indexOf('\n');
            First += End < 0 ? Bytes : Bytes.left(End);
            // UTF-8 takes at most 4 bytes a character.
            Complete = End >= 0 || First.size() >= 4 * MaxChars;
            First.truncate(4 * MaxChars);
        }
    };
    while (Process.state() != QProcess::NotRunning && Clock.elapsed() < TimeoutMs) {
        // Each wait takes in at most what the pipe holds.
        Process.waitForReadyRead(int(std::clamp<qint64>(TimeoutMs - Clock.elapsed(), 1, 100)));
        Take();
    }
    const bool Done = Process.state() == QProcess::NotRunning;
    Take();
    EndGroup(Process, Pid);
    if (!Done || Process.exitStatus() != QProcess::NormalExit || Process.exitCode() != 0)
        return {};
    return QString::fromUtf8(First).left(MaxChars);
}

} // namespace

QString YtDlpVersion(const QString &Program)
{
    QProcess Process;
    PrepareProcess(Process, Program, {QStringLiteral("--version")});
    Process.setProcessChannelMode(QProcess::SeparateChannels);
    Process.setStandardErrorFile(QProcess::nullDevice());
    Process.start();
    Process.waitForStarted(15000);
    return FirstOutputLine(Process, 15000, 64).trimmed();
}

namespace {

bool IsExecutableFile(const QString &Path)
{
    const QFileInfo Info(Path);
    return Info.isFile() && Info.isExecutable();
}

// Removes everything of the download's name: the result, yt-dlp's partial and fragment files,
// folders it made under the name (with what they hold; a link is removed, never followed) and
// the reserved name itself.
void RemoveDownloadFiles(const QString &Reserved)
{
    const QFileInfo Info(Reserved);
    QDir Folder = Info.dir();
    const QStringList Names = Folder.entryList({Info.fileName(), Info.fileName() + QStringLiteral(".*")},
                                               QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &Name : Names) {
        const QFileInfo Entry(Folder.filePath(Name));
        if (Entry.isDir() && !Entry.isSymLink())
            QDir(Entry.filePath()).removeRecursively();
        else
            Folder.remove(Name);
    }
}

QString CleanTitle(QString Title)
{
    for (QChar &C : Title)
        if (C.category() == QChar::Other_Control || C == u'/' || C == u'\\' || C == u'>')
            C = u'_';
    Title = Title.trimmed();
    if (Title.size() > 150)
        Title = Title.left(150).trimmed();
    if (Title == u"." || Title == u"..")
        Title.clear();
    return Title;
}

// The extensions of the subtitle files yt-dlp may write beside a video.
bool IsSubtitleExtension(const QString &Ext)
{
    static const QStringList Known = {QStringLiteral("srt"),  QStringLiteral("vtt"),   QStringLiteral("ass"),
                                      QStringLiteral("ssa"),  QStringLiteral("ttml"),  QStringLiteral("dfxp"),
                                      QStringLiteral("srv1"), QStringLiteral("srv2"),  QStringLiteral("srv3"),
                                      QStringLiteral("sbv"),  QStringLiteral("json3"), QStringLiteral("lrc")};
    return Known.contains(Ext, Qt::CaseInsensitive);
}

// yt-dlp's options for the subtitles of Languages (most wanted first): every region of each
// language is fetched, as SubRip or WebVTT where the site offers either. yt-dlp puts the page's
// name of a language into the file name as it is, so only names of letters and digits are
// asked for: "de-../../x" would name a file outside the folder. (A comma would part the list.)
QStringList SubtitleArguments(const QStringList &Languages)
{
    QStringList Patterns;
    for (const QString &Language : Languages) {
        const QString Pattern = QStringLiteral("(?i)%1(?:[-_][a-z0-9]+)*").arg(Language.section(u'-', 0, 0));
        if (!Patterns.contains(Pattern))
            Patterns << Pattern;
    }
    // yt-dlp fails the whole download when a subtitle file cannot be fetched, unless it ignores
    // errors; a video that fails still leaves no file, which is how its failure is told.
    return {QStringLiteral("--write-subs"), QStringLiteral("--sub-langs"),  Patterns.join(u','),
            QStringLiteral("--sub-format"), QStringLiteral("srt/vtt/best"), QStringLiteral("--ignore-errors")};
}

// Of the subtitle files yt-dlp wrote as "<reserved>.<language>.<ext>", the one of the most
// wanted language that holds usable subtitles becomes "<reserved>.srt", the name the conversion
// looks for beside "<reserved>.<ext>"; all others go. A site's file is read only when it is a
// plain file inside the folder (never through a link).
void TakeSubtitles(const QString &Reserved, const QStringList &Languages)
{
    const QFileInfo Info(Reserved);
    const QDir Folder = Info.dir();
    const QString Prefix = Info.fileName() + u'.';
    struct TFound
    {
        QString Name;
        QString Language; // as yt-dlp names it, "_" read as "-"
        QString Format;
    };
    QList<TFound> Found;
    for (const QString &Name : Folder.entryList({Prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString Rest = Name.mid(Prefix.size());
        const QString Format = Rest.section(u'.', -1).toLower();
        if (!IsSubtitleExtension(Format))
            continue;
        Found.append({Name, Rest.section(u'.', 0, -2).replace(u'_', u'-'), Format});
    }
    QByteArray Chosen;
    for (const QString &Wanted : Languages) {
        // The language as asked first, then any region of it when a bare language is asked.
        for (const bool Exact : {true, false}) {
            for (const TFound &F : Found) {
                const bool Fits =
                    Exact ? F.Language.compare(Wanted, Qt::CaseInsensitive) == 0
                          : !Wanted.contains(u'-') && F.Language.startsWith(Wanted + u'-', Qt::CaseInsensitive);
                const QFileInfo File(Folder.filePath(F.Name));
                if (!Fits || !File.isFile() || File.isSymLink() || File.size() > MaxWebSubtitleBytes)
                    continue;
                QFile Source(File.filePath());
                if (!Source.open(QIODevice::ReadOnly))
                    continue;
                if (const std::optional<QByteArray> SubRip =
                        SubRipOfSiteSubtitles(Source.read(MaxWebSubtitleBytes + 1), F.Format)) {
                    Chosen = *SubRip;
                    break;
                }
            }
            if (!Chosen.isEmpty())
                break;
        }
        if (!Chosen.isEmpty())
            break;
    }
    for (const TFound &F : Found)
        QDir(Folder).remove(F.Name);
    if (Chosen.isEmpty())
        return;
    QFile Target(Folder.filePath(Info.fileName() + QStringLiteral(".srt")));
    if (!Target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    if (Target.write(Chosen) != Chosen.size() || !Target.flush()) {
        Target.close();
        Target.remove();
    }
}

} // namespace

int CompareYtDlpVersions(const QString &A, const QString &B)
{
    static const QRegularExpression Version(QStringLiteral("^\\d+(\\.\\d+)*$"));
    const bool ValidA = Version.match(A).hasMatch();
    const bool ValidB = Version.match(B).hasMatch();
    if (!ValidA || !ValidB)
        return int(ValidA) - int(ValidB);
    const QStringList PartsA = A.split(u'.');
    const QStringList PartsB = B.split(u'.');
    for (qsizetype I = 0; I < qMax(PartsA.size(), PartsB.size()); ++I) {
        const qulonglong X = PartsA.value(I, QStringLiteral("0")).toULongLong();
        const qulonglong Y = PartsB.value(I, QStringLiteral("0")).toULongLong();
        if (X != Y)
            return X < Y ? -1 : 1;
    }
    return 0;
}

QString FindYtDlp()
{
    const QString Named = qEnvironmentVariable("TV_YTDLP");
    if (!Named.isEmpty())
        return IsExecutableFile(Named) ? QFileInfo(Named).absoluteFilePath() : QString();

    static QMutex Lock;
    static QString CachedKey;
    static QString CachedProgram;
    static bool Cached = false;
    const QString Path = qEnvironmentVariable("PATH");
    const QString Own = OwnYtDlpPath();
    // An update replaces the own copy by a new file: a new time of change.
    const QFileInfo OwnInfo(Own);
    const QString Key = QStringLiteral("%1\n%2\n%3\n%4")
                            .arg(Path, Own)
                            .arg(OwnInfo.exists() ? OwnInfo.metadataChangeTime().toMSecsSinceEpoch() : -1)
                            .arg(OwnInfo.size());
    QMutexLocker Guard(&Lock);
    if (Cached && CachedKey == Key)
        return CachedProgram;

    QStringList Candidates = {Own};
    for (const QString &Folder : Path.split(u':', Qt::SkipEmptyParts))
        Candidates.append(QDir(Folder).absoluteFilePath(QStringLiteral("yt-dlp")));
    QString Best;
    QString BestVersion;
    QStringList Seen;
    for (const QString &Candidate : Candidates) {
        if (!IsExecutableFile(Candidate))
            continue;
        const QString Real = QFileInfo(Candidate).canonicalFilePath();
        if (Seen.contains(Real))
            continue;
        Seen.append(Real);
        const QString Version = YtDlpVersion(Candidate);
        if (Version.isEmpty())
            continue;
        // On equal versions the own copy, then the earlier one on PATH wins, as the shell would
        // choose.
        if (Best.isEmpty() || CompareYtDlpVersions(Version, BestVersion) > 0) {
            Best = Candidate;
            BestVersion = Version;
        }
    }
    CachedKey = Key;
    CachedProgram = Best;
    Cached = true;
    return Best;
}

std::optional<int> ParseYtDlpProgress(const QString &Line)
{
    static const QRegularExpression Progress(QStringLiteral("^\\[download\\]\\s+(\\d+(?:\\.\\d+)?)%"));
    const QRegularExpressionMatch Match = Progress.match(Line);
    if (!Match.hasMatch())
        return std::nullopt;
    const double Value = Match.captured(1).toDouble();
    return qBound(0, int(Value + 0.5), 100);
}

QString WithoutTerminalCodes(const QString &Line)
{
    const qsizetype N = Line.size();
    const auto Final = [&](qsizetype I) { return Line[I].unicode() >= 0x40 && Line[I].unicode() <= 0x7E; };
    QString Result;
    Result.reserve(N);
    qsizetype I = 0;
    while (I < N) {
        const char16_t C = Line[I].unicode();
        if (C == 0x1B && I + 1 < N && Line[I + 1] == u'[') {
            // A control sequence (colours, cursor moves): ESC [ parameters final-character.
            for (I += 2; I < N && !Final(I); ++I) {
            }
            ++I;
        } else if (C == 0x9B) {
            for (++I; I < N && !Final(I); ++I) {
            }
            ++I;
        } else if (C == 0x1B && I + 1 < N && Line[I + 1] == u']') {
            // An operating system command (a window title): up to BEL or ESC \.
            for (I += 2; I < N; ++I) {
                if (Line[I] == u'\a') {
                    ++I;
                    break;
                }
                if (Line[I].unicode() == 0x1B && I + 1 < N && Line[I + 1] == u'\\') {
                    I += 2;
                    break;
                }
            }
        } else if (C == 0x1B) {
            I += 2; // ESC and one character
        } else if ((C < 0x20 && C != u'\t') || C == 0x7F || (C >= 0x80 && C < 0xA0)) {
            ++I; // other control characters (a bell, a backspace, a carriage return)
        } else {
            Result += Line[I++];
        }
    }
    return Result;
}

QString YtDlpErrorText(const QStringList &RawLines)
{
    QStringList LastLines;
    for (const QString &Line : RawLines)
        LastLines.append(WithoutTerminalCodes(Line).trimmed());
    QStringList Errors;
    for (QString Line : LastLines) {
        if (!Line.startsWith(QLatin1String("ERROR:")))
            continue;
        Line = Line.mid(6).trimmed();
        const qsizetype Report = Line.indexOf(QLatin1String("; please report this issue"));
        if (Report >= 0)
            Line.truncate(Report);
        Errors.append(Line.trimmed());
    }
    if (Errors.isEmpty())
        Errors = LastLines;
    return Errors.join(u'\n').trimmed();
}

QStringList YtDlpFormatArguments(TYtDlpQuality Quality)
{
    const QString Best = QStringLiteral("bv*+ba/b");
    const QString Sort = QStringLiteral("-S");
    switch (Quality) {
    case TYtDlpQuality::Best:
        break;
    case TYtDlpQuality::Lowest:
        return {QStringLiteral("-f"), QStringLiteral("wv*+wa/w")};
    case TYtDlpQuality::Upto1080:
        return {QStringLiteral("-f"), Best, Sort, QStringLiteral("res:1080")};
    case TYtDlpQuality::Upto720:
        return {QStringLiteral("-f"), Best, Sort, QStringLiteral("res:720")};
    case TYtDlpQuality::Upto480:
        return {QStringLiteral("-f"), Best, Sort, QStringLiteral("res:480")};
    case TYtDlpQuality::SoundOnly:
        // A page without a sound-only stream gives its whole video; the sound is taken from it.
        return {QStringLiteral("-f"), QStringLiteral("ba/b")};
    }
    return {QStringLiteral("-f"), Best};
}

QString YtDlpDownload(const QString &Url, const QString &DestFolder, const TWebVideoProgress &OnProgress,
                      TYtDlpQuality Quality, const QStringList &SubtitleLanguages)
{
    const QString Program = FindYtDlp();
    if (Program.isEmpty())
        throw EWebVideoError(QStringLiteral("Could not download \"%1\": yt-dlp is not installed").arg(Url));
    if (!QDir().mkpath(DestFolder))
        throw EWebVideoError(QStringLiteral("Could not create the folder \"%1\"").arg(DestFolder));

    // The reserved name holds the download's name against every other task while yt-dlp writes
    // "<name>.<ext>" and its partial files beside it.
    QString Reserved;
    {
        QTemporaryFile Reserve(QDir(DestFolder).filePath(QStringLiteral("webvideo-XXXXXX")));
        Reserve.setAutoRemove(false);
        if (!Reserve.open())
            throw EWebVideoError(
                QStringLiteral("Could not create a file in \"%1\": %2").arg(DestFolder, Reserve.errorString()));
        Reserved = Reserve.fileName();
    }

    QStringList Arguments = BaseArguments();
    Arguments << QStringLiteral("--no-overwrites") << QStringLiteral("--no-continue") << QStringLiteral("--no-mtime")
              << YtDlpFormatArguments(Quality);
    if (!SubtitleLanguages.isEmpty())
        Arguments << SubtitleArguments(SubtitleLanguages);
    Arguments << QStringLiteral("-o") << Reserved + QStringLiteral(".%(ext)s") << QStringLiteral("--") << Url;

    QProcess Process;
    PrepareProcess(Process, Program, Arguments);
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start();
    if (!Process.waitForStarted(15000)) {
        RemoveDownloadFiles(Reserved);
        throw EWebVideoError(QStringLiteral("Could not start yt-dlp (%1): %2").arg(Program, Process.errorString()));
    }
    const qint64 Pid = Process.processId();

    // The output is put together into lines as it comes, each byte looked at once; of lines that
    // are not progress only the last few, each cut short, are kept for the message.
    QStringList LastLines;
    int Percent = 0;
    int Reported = -1;
    bool SubtitleFile = false; // the file being fetched is a subtitle file
    QElapsedTimer SinceReport;
    bool Cancelled = false;
    TConsoleLines Lines;
    QStringDecoder Decoder(QStringDecoder::Utf8);
    const TConsoleLines::TLineFn TakeLine = [&](const QString &Text, bool &) {
        const QString Line = WithoutTerminalCodes(Text).trimmed();
        if (Line.isEmpty())
            return;
        static const QLatin1String Destination("[download] Destination: ");
        if (Line.startsWith(Destination))
            SubtitleFile = IsSubtitleExtension(QFileInfo(Line.mid(Destination.size())).suffix());
        if (const std::optional<int> Value = ParseYtDlpProgress(Line)) {
            // Separate video and audio downloads each count from 0; the whole never goes back.
            // The subtitles, fetched first and small, would show the video as done at once.
            if (!SubtitleFile)
                Percent = qMax(Percent, *Value);
            return;
        }
        LastLines.append(Line.left(MaxKeptLineChars));
        if (LastLines.size() > 8)
            LastLines.removeFirst();
    };
    const auto ReadLines = [&] {
        bool Stop = false;
        for (QByteArray Bytes; !(Bytes = Process.read(ReadChunk)).isEmpty();)
            Lines.Add(QString(Decoder.decode(Bytes)), TakeLine, Stop);
    };
    while (Process.state() != QProcess::NotRunning) {
        Process.waitForReadyRead(100);
        ReadLines();
        if (OnProgress && (Percent != Reported || !SinceReport.isValid() || SinceReport.elapsed() >= 100)) {
            Reported = Percent;
            SinceReport.start();
            bool Cancel = false;
            OnProgress(Percent, Cancel);
            if (Cancel) {
                Cancelled = true;
                break;
            }
        }
    }
    if (Cancelled) {
        EndGroup(Process, Pid);
        RemoveDownloadFiles(Reserved);
        throw EWebVideoCancelled(QStringLiteral("The download of \"%1\" was cancelled").arg(Url));
    }
    Process.waitForFinished(-1);
    ReadLines();
    // A final line without a line break.
    bool Stop = false;
    TakeLine(Lines.TakeRest(), Stop);
    EndGroup(Process, Pid);

    const QFileInfo Info(Reserved);
    const QRegularExpression Finished(
        QStringLiteral("^%1\\.[A-Za-z0-9]+$").arg(QRegularExpression::escape(Info.fileName())));
    QString Result;
    if (Process.exitStatus() == QProcess::NormalExit && Process.exitCode() == 0) {
        const QStringList Names = Info.dir().entryList({Info.fileName() + QStringLiteral(".*")}, QDir::Files);
        for (const QString &Name : Names)
            if (Finished.match(Name).hasMatch() && !IsSubtitleExtension(QFileInfo(Name).suffix()) &&
                QFileInfo(Info.dir().filePath(Name)).size() > 0)
                Result = Info.dir().filePath(Name);
    }
    if (Result.isEmpty()) {
        RemoveDownloadFiles(Reserved);
        QString Why = YtDlpErrorText(LastLines);
        if (Why.isEmpty())
            Why = QStringLiteral("yt-dlp ended without a video");
        throw EWebVideoError(QStringLiteral("Could not download \"%1\": %2").arg(Url, Why));
    }
    TakeSubtitles(Reserved, SubtitleLanguages);
    // The video keeps its own name; the reserved one is no longer needed.
    QFile::remove(Reserved);
    return Result;
}

QString YtDlpTitle(const QString &Url, int TimeoutMs)
{
    const QString Program = FindYtDlp();
    if (Program.isEmpty())
        return {};
    QStringList Arguments = BaseArguments();
    Arguments << QStringLiteral("--skip-download") << QStringLiteral("--print") << QStringLiteral("title")
              << QStringLiteral("--") << Url;
    QProcess Process;
    PrepareProcess(Process, Program, Arguments);
    Process.setProcessChannelMode(QProcess::SeparateChannels);
    Process.setStandardErrorFile(QProcess::nullDevice());
    Process.start();
    Process.waitForStarted(15000);
    return CleanTitle(FirstOutputLine(Process, TimeoutMs, 1024));
}

QString DownloadAnyWebVideo(const QString &Entry, const QString &DestFolder, const TWebVideoProgress &OnProgress,
                            int QualityIndex, TYtDlpQuality Quality, const QStringList &SubtitleLanguages)
{
    // A list entry "address > title" names its output after the title; the page is the address.
    // A ">" never stands unescaped in an address.
    const QString Url = Entry.section(u'>', 0, 0).trimmed();
    if (Quality == TYtDlpQuality::Best && QualityIndex == 0)
        Quality = TYtDlpQuality::Lowest;
    if (Quality == TYtDlpQuality::SoundOnly)
        return YtDlpDownload(Url, DestFolder, OnProgress, Quality);
    if (!VideoPortalManager().Find(Url)) {
        if (FindYtDlp().isEmpty())
            return DownloadWebVideo(Url, DestFolder, OnProgress, QualityIndex); // says it is not supported
        return YtDlpDownload(Url, DestFolder, OnProgress, Quality, SubtitleLanguages);
    }
    try {
        return DownloadWebVideo(Url, DestFolder, OnProgress, QualityIndex);
    } catch (const EWebVideoCancelled &) {
        throw;
    } catch (const EWebVideoError &Portal) {
        if (FindYtDlp().isEmpty())
            throw;
        try {
            return YtDlpDownload(Url, DestFolder, OnProgress, Quality, SubtitleLanguages);
        } catch (const EWebVideoCancelled &) {
            throw;
        } catch (const EWebVideoError &Other) {
            throw EWebVideoError(QStringLiteral("%1\n%2").arg(Portal.Message(), Other.Message()));
        }
    }
}

QList<TYtDlpPlaylistEntry> ParseYtDlpPlaylist(const QByteArray &Json, int MaxEntries)
{
    QJsonParseError Error;
    const QJsonDocument Document = QJsonDocument::fromJson(Json, &Error);
    if (!Document.isObject())
        throw EWebVideoError(QStringLiteral("yt-dlp gave no list of videos (%1)").arg(Error.errorString()));
    const QJsonObject Root = Document.object();
    QList<TYtDlpPlaylistEntry> Entries;
    if (Root.value(QStringLiteral("_type")).toString() != u"playlist")
        return Entries;
    const auto IsWeb = [](const QString &Address) {
        return Address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
               Address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    };
    for (const QJsonValue &Value : Root.value(QStringLiteral("entries")).toArray()) {
        if (Entries.size() >= MaxEntries)
            break;
        const QJsonObject Item = Value.toObject();
        TYtDlpPlaylistEntry Entry;
        // A flat list names each video's page in "url"; a page of embedded videos may give
        // only their files there.
        for (const char *Key : {"url", "webpage_url", "original_url"}) {
            QString Address = Item.value(QLatin1String(Key)).toString().trimmed();
            // yt-dlp's own notes to itself ride on an address (a feed's entries carry them): the
            // address alone is the video's.
            const qsizetype Smuggled = Address.indexOf(QLatin1String("#__youtubedl_smuggle="));
            if (Smuggled >= 0)
                Address.truncate(Smuggled);
            if (IsWeb(Address) && !Address.contains(QRegularExpression(QStringLiteral("[\\s>]")))) {
                Entry.Url = Address;
                break;
            }
        }
        if (Entry.Url.isEmpty())
            continue;
        Entry.Title = WithoutTerminalCodes(Item.value(QStringLiteral("title")).toString()).simplified().left(300);
        const QJsonValue Duration = Item.value(QStringLiteral("duration"));
        if (Duration.isDouble() && Duration.toDouble() >= 0)
            Entry.Duration = Duration.toDouble();
        Entries.append(Entry);
    }
    return Entries;
}

QList<TYtDlpPlaylistEntry> YtDlpPlaylist(const QString &Url, int TimeoutMs, int MaxEntries,
                                         const std::atomic<bool> *Cancel)
{
    const QString Program = FindYtDlp();
    if (Program.isEmpty())
        throw EWebVideoError(QStringLiteral("Could not list \"%1\": yt-dlp is not installed").arg(Url));
    QStringList Arguments = BaseArguments();
    Arguments.removeAll(QStringLiteral("--no-playlist"));
    Arguments << QStringLiteral("--yes-playlist") << QStringLiteral("--flat-playlist") << QStringLiteral("-J")
              << QStringLiteral("--playlist-end") << QString::number(MaxEntries) << QStringLiteral("--") << Url;
    QProcess Process;
    PrepareProcess(Process, Program, Arguments);
    Process.setProcessChannelMode(QProcess::SeparateChannels);
    Process.start();
    if (!Process.waitForStarted(15000))
        throw EWebVideoError(QStringLiteral("Could not start yt-dlp (%1): %2").arg(Program, Process.errorString()));
    const qint64 Pid = Process.processId();

    // The whole answer is one JSON document; one far larger than a list of a thousand videos is
    // no answer to use. Of the error output the last lines are kept for the message.
    constexpr qsizetype MaxJsonBytes = 64 * 1024 * 1024;
    QByteArray Json;
    QByteArray Errors;
    bool TooLarge = false;
    QElapsedTimer Clock;
    Clock.start();
    const auto Take = [&] {
        for (QByteArray Bytes; !(Bytes = Process.read(ReadChunk)).isEmpty();) {
            if (Json.size() + Bytes.size() > MaxJsonBytes)
                TooLarge = true;
            else
                Json += Bytes;
        }
        Errors += Process.readAllStandardError();
        Errors = Errors.right(8 * MaxKeptLineChars);
    };
    const auto Cancelled = [Cancel] { return Cancel && Cancel->load(); };
    while (Process.state() != QProcess::NotRunning && Clock.elapsed() < TimeoutMs && !TooLarge && !Cancelled()) {
        Process.waitForReadyRead(int(std::clamp<qint64>(TimeoutMs - Clock.elapsed(), 1, 100)));
        Take();
    }
    const bool Done = Process.state() == QProcess::NotRunning;
    Take();
    EndGroup(Process, Pid);
    if (!Done && Cancelled())
        throw EWebVideoCancelled(QStringLiteral("Listing \"%1\" was cancelled").arg(Url));
    if (TooLarge)
        throw EWebVideoError(QStringLiteral("Could not list \"%1\": yt-dlp's answer is too large").arg(Url));
    if (!Done)
        throw EWebVideoError(QStringLiteral("Could not list \"%1\": yt-dlp took too long").arg(Url));
    if (Process.exitStatus() != QProcess::NormalExit || Process.exitCode() != 0) {
        QStringList Lines = QString::fromUtf8(Errors).split(u'\n', Qt::SkipEmptyParts);
        for (QString &Line : Lines)
            Line.truncate(MaxKeptLineChars);
        QString Why = YtDlpErrorText(Lines.mid(qMax<qsizetype>(0, Lines.size() - 8)));
        if (Why.isEmpty())
            Why = QStringLiteral("yt-dlp ended without a list");
        throw EWebVideoError(QStringLiteral("Could not list \"%1\": %2").arg(Url, Why));
    }
    return ParseYtDlpPlaylist(Json, MaxEntries);
}
