#include "engine/CustomVideoTask.h"

#include "core/FileUtils.h"
#include "engine/OutputCheck.h"
#include "engine/TodayTargets.h"
#include "files/FileList.h"
#include "media/xMediaInfo.h"
#include "webvideo/WebSubtitles.h"
#include "webvideo/WebVideoDownload.h"
#include "webvideo/YtDlp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Removes a downloaded file, and the subtitle file fetched beside it, when the conversion of it
// ends, however it ends.
class TDownloadGuard
{
public:
    explicit TDownloadGuard(QString Path) : FPath(std::move(Path)) {}
    ~TDownloadGuard()
    {
        if (const QString Subtitles = SubtitleBeside(FPath); !Subtitles.isEmpty())
            QFile::remove(Subtitles);
        QFile::remove(FPath);
    }
    TDownloadGuard(const TDownloadGuard &) = delete;
    TDownloadGuard &operator=(const TDownloadGuard &) = delete;

private:
    QString FPath;
};

// What yt-dlp fetches for the properties' target: the web targets' choice; a video target of
// today wants a picture, so its downloads are never sound only.
TYtDlpQuality YtDlpQualityOf(const TVideoConvertProperties &Prop)
{
    switch (Prop.WebVideoFormat()) {
    case TVideoConvertProperties::wvf1080p:
        return TYtDlpQuality::Upto1080;
    case TVideoConvertProperties::wvf720p:
        return TYtDlpQuality::Upto720;
    case TVideoConvertProperties::wvf480p:
        return TYtDlpQuality::Upto480;
    case TVideoConvertProperties::wvfSoundOnly:
        return Prop.IsWebTarget() ? TYtDlpQuality::SoundOnly : TYtDlpQuality::Best;
    case TVideoConvertProperties::wvfBest:
        break;
    }
    return TYtDlpQuality::Best;
}

// A write of our own into Folder fails for want of space.
bool FolderIsFull(const QString &Folder)
{
    QByteArray Template = QFile::encodeName(QDir(Folder).filePath(QStringLiteral(".space-XXXXXX")));
    const int Fd = ::mkstemp(Template.data());
    if (Fd < 0)
        return errno == ENOSPC || errno == EDQUOT;
    const QByteArray Block(4096, '\0');
    bool Full = ::write(Fd, Block.constData(), size_t(Block.size())) < 0 && (errno == ENOSPC || errno == EDQUOT);
    if (!Full && ::fsync(Fd) != 0)
        Full = errno == ENOSPC || errno == EDQUOT;
    ::close(Fd);
    ::unlink(Template.constData());
    return Full;
}

} // namespace

TSourceRates TSourceRates::FromMediaInfo(const TxMediaInfo &Info, qint64 FileBytes)
{
    TSourceRates Rates;
    Rates.VideoValid = Info.Video().Valid();
    Rates.VideoBitrateKbps = Info.Video().Bitrate();
    Rates.AudioValid = Info.Audio().Valid();
    Rates.AudioBitrateKbps = Info.Audio().Bitrate();
    Rates.FrameRate = Rates.VideoValid ? Info.Video().FrameRate() : 0;
    Rates.Width = Info.Video().Width();
    Rates.Height = Info.Video().Height();
    if (Rates.VideoValid && Rates.VideoBitrateKbps <= 0)
        Rates.VideoBitrateKbps = EstimatedVideoKbps(Info.Bitrate(), FileBytes, Info.PlayTime() * 86400.0,
                                                    Rates.AudioValid ? Rates.AudioBitrateKbps : 0);
    return Rates;
}

int EstimatedVideoKbps(int OverallKbps, qint64 FileBytes, double Seconds, int AudioKbps)
{
    // Matroska and WebM give no rate per stream: the whole file's rate, from its size over its
    // duration when the container gives none either, less what the sound is known to take.
    double Overall = OverallKbps;
    if (Overall <= 0 && FileBytes > 0 && Seconds >= 1)
        Overall = double(FileBytes) * 8.0 / 1000.0 / Seconds;
    if (Overall <= 0)
        return 0;
    const double Video = Overall - qMax(0, AudioKbps);
    // Sound of an unknown rate or a rate as high as the whole: most of the file is the picture.
    return int(std::lround(Video > Overall / 4 ? Video : Overall * 3 / 4));
}

// ---------------------------------------------------------------------------------------------
// Command lines

QString SafeToolPath(const QString &Path)
{
    return Path.startsWith(u'-') ? QStringLiteral("./") + Path : Path;
}

QString QuoteIfBlank(const QString &Path)
{
    return Path.contains(u' ') ? u'"' + Path + u'"' : Path;
}

TToolCommand::TToolCommand(const QString &Tool) : FText(Tool), FArgs{Tool} {}

TToolCommand &TToolCommand::Options(const QString &Text)
{
    FText += Text;
    FArgs += Text.split(u' ', Qt::SkipEmptyParts);
    return *this;
}

TToolCommand &TToolCommand::File(const QString &Path, bool AlwaysQuote)
{
    const QString Safe = SafeToolPath(Path);
    FText += AlwaysQuote ? u'"' + Safe + u'"' : QuoteIfBlank(Safe);
    FArgs += Safe;
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Error texts

QString ExcerptFrom(const QString &Output, const QString &Marker)
{
    const qsizetype At = Output.indexOf(Marker);
    return At < 0 ? Output : Output.mid(At);
}

QString ShortExcerpt(const QString &Excerpt)
{
    constexpr qsizetype Part = 1024;
    if (Excerpt.size() <= 2 * Part)
        return Excerpt;
    return Excerpt.left(Part) + QStringLiteral("\n...\n") + Excerpt.right(Part);
}

QString EncoderErrorText(const QString &DeviceLine, const QString &CommandLine, const QString &Excerpt)
{
    return DeviceLine + CommandLine + u'\n' + ShortExcerpt(Excerpt);
}

QString Num(qint64 Value)
{
    return QString::number(Value);
}

int RoundHalfEven(double Value)
{
    // The default floating-point rounding mode rounds halves to the even integer.
    return static_cast<int>(std::nearbyint(Value));
}

// ---------------------------------------------------------------------------------------------
// TCustomVideoTask

TCustomVideoTask::TCustomVideoTask(TCustomProperties *Properties) : TCustomTask(Properties) {}

TCustomVideoTask::~TCustomVideoTask()
{
    EndSourceCheck();
}

TConvertResult TCustomVideoTask::Convert(const QString &SourceFile, const QString &DestFile)
{
    ++Count;
    FSourceFile = SourceFile;
    EndSourceCheck();
    FScratchFolder.clear();
    FNoSpaceFolder.clear();
    DestFiles.append(DestFile);
    FSourceNoted = FSourceKnown = FSourceVideo = FSourceAudio = false;
    FLastErrorText.clear();
    return crOK;
}

TVideoConvertProperties *TCustomVideoTask::Prop() const
{
    return static_cast<TVideoConvertProperties *>(Properties());
}

QString TCustomVideoTask::DeviceLine() const
{
    const TVideoConvertProperties *P = Prop();
    if (P->ConvertType() != vctDevice)
        return QString();
    const int Id = P->DeviceID();
    const QString Name = Id >= 0 && Id < TVideoConvertProperties::DeviceCount
                             ? QString::fromLatin1(TVideoConvertProperties::Devices[Id].Name)
                             : QString::number(Id);
    return QStringLiteral("Device: ") + Name + u'\n';
}

void TCustomVideoTask::SetProcessID(qint64 ProcessID)
{
    FFMpegProcessID = ProcessID;
}

int TCustomVideoTask::MyCallbackFunction(const QString &UserData, bool &bExit)
{
    bExit = false;
    FLines.Add(
        UserData,
        [this](const QString &Line, bool &Stop) {
            NoteNoSpace(Line);
            NoteDecodeFailure(Line);
            ParseOutput(Line, Stop);
        },
        bExit);
    if (!bExit && Converter() && Converter()->Terminated()) {
        bExit = true;
        Cancel = true;
    }
    return 0;
}

bool TCustomVideoTask::StopRequested()
{
    if (Converter() && Converter()->Terminated())
        Cancel = true;
    // A cancelled file needs no play time of its source.
    if (Cancel)
        FSourceCheckStop = true;
    return Cancel;
}

void TCustomVideoTask::RunTool(const TToolCommand &Command)
{
    FLines.Clear();
    const TConsoleExit Exit = ExecConsole(Command.Text(), Command.Args(), this);
    const bool FailedNow = !Cancel && FToolFailure.isEmpty() && !ToolFailureText(Exit).isEmpty();
    if (!Cancel && FToolFailure.isEmpty()) {
        FToolFailure = ToolFailureText(Exit);
        FToolStalled = Exit.Stalled;
    }
    // The last words of a tool that ended without a line end.
    const QString Rest = FLines.TakeRest();
    if (!Rest.isEmpty() && !Cancel) {
        NoteNoSpace(Rest);
        NoteDecodeFailure(Rest);
        bool Stop = false;
        ParseOutput(Rest, Stop);
    }
    // An encoder may fail on a full temporary folder without saying why (x264 writing its
    // statistics): a write of our own there, while its files are still in it, tells.
    if (FailedNow && FNoSpaceFolder.isEmpty() && !FScratchFolder.isEmpty() && FolderIsFull(FScratchFolder))
        FNoSpaceFolder = ExtractFolderEx(QDir::cleanPath(FScratchFolder));
}

void TCustomVideoTask::ReportProgress(int Percent, bool &bExit)
{
    ++FProgressReports;
    Percent = qBound(0, Percent, 100);
    if (Prop()->IsWebTarget() || FWebSource)
        Percent = Percent / 2 + 50;
    DoProgress(Percent, bExit);
    Cancel = Cancel || bExit;
}

void TCustomVideoTask::ReportDownloadProgress(int Percent, bool &bExit)
{
    DoProgress(ScaledProgress(quint64(qBound(0, Percent, 100)), 100, 50), bExit);
    Cancel = Cancel || bExit;
}

void TCustomVideoTask::NoteNoSpace(const QString &Line)
{
    if (!FNoSpaceFolder.isEmpty() || !(Line.contains(QLatin1String("No space left on device")) ||
                                       Line.contains(QLatin1String("Disk quota exceeded"))))
        return;
    // The statistics of two passes are the only files an encoder writes outside the output's folder.
    const bool Scratch =
        !FScratchFolder.isEmpty() && (Line.contains(FScratchFolder) || Line.contains(QLatin1String("logfile")));
    FNoSpaceFolder = Scratch ? ExtractFolderEx(QDir::cleanPath(FScratchFolder)) : FOutputFolder;
}

void TCustomVideoTask::NoteDecodeFailure(const QString &Line)
{
    // ffmpeg's words: "Error while decoding stream #0:0: Invalid data found when processing input",
    // and, when no frame of a stream came out at all, "Cannot determine format of input stream 0:0
    // after EOF".
    static const QLatin1String Decoding("Error while decoding stream #");
    if (FDecodeError.isEmpty()) {
        const qsizetype At = Line.indexOf(Decoding);
        if (At >= 0) {
            const qsizetype Colon = Line.indexOf(QLatin1String(": "), At + Decoding.size());
            FDecodeError = Colon < 0 ? QString() : Line.mid(Colon + 2).trimmed();
            if (FDecodeError.isEmpty())
                FDecodeError = QStringLiteral("decoding error");
        }
    }
    if (Line.contains(QLatin1String("Cannot determine format of input stream")))
        FNothingDecoded = true;
}

void TCustomVideoTask::BeginOutput(const QString &Dest)
{
    FDecodeError.clear();
    FNothingDecoded = false;
    FOutputExisted = QFileInfo::exists(Dest);
    FOutputFolder = ExtractFolderEx(Dest);
    FNoSpaceFolder.clear();
    FToolFailure.clear();
    FToolStalled = false;
    FOutputStart = QDateTime::currentDateTimeUtc().addSecs(-1);
}

void TCustomVideoTask::NoteSourceStreams(const TxMediaInfo &Info, bool Loaded)
{
    FSourceNoted = true;
    FSourceKnown = Loaded;
    FSourceVideo = Loaded && Info.Video().Valid();
    FSourceAudio = Loaded && Info.Audio().Valid();
}

void TCustomVideoTask::VerifyOutput(const QString &Written)
{
    const bool AudioTarget = Prop()->ConvertType() == vctMP3 || Prop()->IsWebSoundOnly();
    const bool NeedVideo = !AudioTarget && (FSourceVideo || !FSourceKnown);
    const bool NeedAudio = AudioTarget || FSourceAudio;
    // The play time the result must have: the source's (the shorter of the streams the output
    // takes from it), for a join all sources' together. Unknown when a source cannot be measured.
    const auto PlayTime = [&](const QString &Source) {
        if (Source == FMeasuredSource && !FMeasuredStreams && FSourceMeasure.valid())
            FMeasuredStreams = FSourceMeasure.get();
        const TOutputStreams S = Source == FMeasuredSource && FMeasuredStreams
                                     ? *FMeasuredStreams
                                     : ReadOutputStreams(Source, true, TStreamFacts::Packets);
        double Seconds = -1;
        for (const double Part : {NeedVideo ? S.VideoSeconds : -1.0, NeedAudio ? S.AudioSeconds : -1.0})
            if (Part > 0)
                Seconds = Seconds < 0 ? Part : std::min(Seconds, Part);
        return Seconds;
    };
    double Expected = 0;
    if (Prop()->ConvertType() == vctJoin) {
        const TFileList &List = *Prop()->List();
        for (int I = 0; I < List.Count() && Expected >= 0; ++I) {
            const double Part = PlayTime(List.FullPath(I));
            Expected = Part < 0 ? -1 : Expected + Part;
        }
    } else if (!FSourceFile.isEmpty()) {
        Expected = PlayTime(FSourceFile);
    }
    const QString Defect = OutputDefect(Written, NeedVideo, NeedAudio, Expected);
    if (Defect.isEmpty())
        return;
    const QString Cause = SourceCause();
    throw Exception((Cause.isEmpty() ? QString() : Cause + u'\n') + Defect + u'\n' + FLastErrorText);
}

QString TCustomVideoTask::SourceCause() const
{
    if (!FNoSpaceFolder.isEmpty())
        return WriteErrorText(FNoSpaceFolder, ENOSPC);
    // Not one frame of the source decoded: its data is damaged or not what its header says.
    if (FNothingDecoded && !FDecodeError.isEmpty())
        return QStringLiteral("The source cannot be decoded (damaged or invalid data): %1").arg(FDecodeError);
    if (FSourceNoted && !FSourceKnown)
        return QStringLiteral("The source is not a media file, or it is damaged");
    if (FSourceKnown && !FSourceAudio && (Prop()->ConvertType() == vctMP3 || Prop()->IsWebSoundOnly()))
        return QStringLiteral("The source has no audio for an audio target");
    return QString();
}

void TCustomVideoTask::CheckOutput(const QString &Dest, const QString &ErrorText)
{
    FLastErrorText = ErrorText;
    const QFileInfo Info(Dest);
    const bool Written = Info.isFile() && Info.size() > 0;
    const bool Failed = !Cancel && ToolFailed();
    if (Written && !Cancel && !Failed)
        return;
    // A file this run wrote (it was not there before, or it changed during the run) is a partial
    // or empty result: it must not stay behind looking like a converted file.
    if (Info.isFile() && (!FOutputExisted || Info.lastModified().toUTC() >= FOutputStart))
        QFile::remove(Dest);
    if (Cancel)
        return;
    const QString Cause = SourceCause();
    const QString First = Cause.isEmpty() ? QString() : Cause + u'\n';
    // A tool that hung says so first: whatever else is known about the source comes after.
    if (Failed && FToolStalled)
        throw Exception(FToolFailure + u'\n' + First + ErrorText);
    if (Failed)
        throw Exception(First + FToolFailure + u'\n' + ErrorText);
    throw Exception(First + ErrorText);
}

void TCustomVideoTask::LendEventsTo(TCustomVideoTask &Worker) const
{
    Worker.FConverter = FConverter;
    Worker.FRecNo = FRecNo;
    Worker.OnAskOverwrite = OnAskOverwrite;
    Worker.OnRename = OnRename;
    Worker.OnFileNotFound = OnFileNotFound;
    Worker.OnProgress = OnProgress;
    Worker.OnCustomEvent = OnCustomEvent;
    Worker.FWebSource = FWebSource;
}

void TCustomVideoTask::TakeStateFrom(const TCustomVideoTask &Worker)
{
    Cancel = Cancel || Worker.Cancel;
    FCancel = FCancel || Worker.FCancel;
    FSourceNoted = Worker.FSourceNoted;
    FSourceKnown = Worker.FSourceKnown;
    FSourceVideo = Worker.FSourceVideo;
    FSourceAudio = Worker.FSourceAudio;
    FLastErrorText = Worker.FLastErrorText;
    FNoSpaceFolder = Worker.FNoSpaceFolder;
}

void TCustomVideoTask::CheckSourceFile(const QString &Source)
{
    EndSourceCheck();
    if (!PathExists(Source))
        throw Exception(QStringLiteral("Cannot find the source file \"%1\"").arg(ShownPath(Source)));
    if (!PathIsFile(Source) || ::access(PathBytes(Source).constData(), R_OK) != 0)
        throw Exception(QStringLiteral("Cannot read the source file \"%1\"").arg(ShownPath(Source)));
    // The media reading loads the demuxing library on its first use and reads every packet of
    // the source: neither needs to hold up the reading of the media information or the encoder.
    auto Head = std::make_shared<std::promise<TOutputStreams>>();
    FSourceHead = Head->get_future();
    FMeasuredSource = Source;
    FSourceMeasure = std::async(std::launch::async, [Source, Head, Stop = &FSourceCheckStop] {
        // The first packets are few: a stop ends the measure only, never the verdict.
        const TOutputStreams First = ReadOutputStreams(Source, false, TStreamFacts::Packets);
        Head->set_value(First);
        if (!First.Opened || First.Encrypted || !First.Undecodable.isEmpty() || (!First.Video && !First.Audio))
            return First;
        return ReadOutputStreams(Source, true, TStreamFacts::Packets, Stop);
    });
}

void TCustomVideoTask::AwaitSourceCheck()
{
    if (!FSourceHead.valid())
        return;
    const TOutputStreams Streams = FSourceHead.get();
    const QString &Source = FMeasuredSource;
    // A media file whose frames cannot be had is refused before an encoder fails on it with
    // words that do not say why. A file the library does not open at all is left to the encoder.
    if (!Streams.Opened)
        return;
    if (Streams.Encrypted)
        throw Exception(
            QStringLiteral("\"%1\" is encrypted (protected by a key); it cannot be decoded or converted").arg(Source));
    if (!Streams.Undecodable.isEmpty())
        throw Exception(QStringLiteral("\"%1\" holds its %2 in a format that cannot be decoded here")
                            .arg(Source, Streams.Undecodable));
    if (!Streams.Video && !Streams.Audio)
        throw Exception(
            QStringLiteral("\"%1\" holds no video or sound frames (an initialisation segment only?)").arg(Source));
}

void TCustomVideoTask::EndSourceCheck()
{
    FSourceCheckStop = true;
    if (FSourceMeasure.valid())
        FSourceMeasure.wait();
    FSourceHead = {};
    FSourceMeasure = {};
    FMeasuredSource.clear();
    FMeasuredStreams.reset();
    FSourceCheckStop = false;
}

TConvertResult TCustomVideoTask::ConvertWebSource(const QString &Url, const QString &Dest)
{
    QString Target = Dest;
    const TConvertResult Check = CheckDestination(Target);
    if (Check != crOK)
        return Check;
    const QString Folder = ExtractFolderEx(Target);
    ForceFolder(Folder);
    FRealDestination = Target;

    const bool Subtitles = IsTodayTarget(*Prop()) && Prop()->SubtitleMode() != smNone;
    const QString Language = Prop()->SubtitleLanguage();
    struct TWebSourceMark
    {
        bool &Mark;
        ~TWebSourceMark() { Mark = false; }
    } Mark{FWebSource};
    FWebSource = true;
    QString Download;
    try {
        Download = DownloadAnyWebVideo(
            Url, Folder, [this](int Percent, bool &Stop) { ReportDownloadProgress(Percent, Stop); },
            Prop()->WebVideoQuality(), YtDlpQualityOf(*Prop()),
            Subtitles ? WebSubtitleLanguages(Language.isEmpty() ? WebSubtitleLanguage() : Language) : QStringList());
    } catch (const EWebVideoCancelled &) {
        Cancel = true;
        return crCancel;
    }
    // The download has a name of its own in the destination's folder, so it never is the
    // destination itself; it goes away after the conversion, whatever its outcome.
    TDownloadGuard Guard(Download);
    return ConvertToTarget(Download, Target);
}
