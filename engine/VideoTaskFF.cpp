#include "engine/VideoTaskFF.h"

#include "core/FileUtils.h"
#include "engine/HardwareEncoders.h"
#include "engine/Leftovers.h"
#include "engine/MEncoderOptions.h"
#include "engine/OutputCheck.h"
#include "engine/ToolRun.h"
#include "media/xMediaInfo.h"
#include "runner/EncoderTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The source's video bit rate, lowered to Cap when Cap > 0 and the rate reaches it; Default (also
// within Cap) when the source's rate is unknown.
qint64 FCap(const TSourceRates &Rates, int Default, int Cap)
{
    if (!Rates.VideoValid || Rates.VideoBitrateKbps <= 0)
        return Cap > 0 && Default > Cap ? Cap : Default;
    const int B = Rates.VideoBitrateKbps;
    return Cap <= 0 || B < Cap ? B : Cap;
}

// A whole decimal number; nothing when Text is not one.
std::optional<qint64> WholeNumber(const QString &Text)
{
    bool Ok = false;
    const qint64 N = Text.toLongLong(&Ok);
    return Ok ? std::optional<qint64>(N) : std::nullopt;
}

// The first non-empty field of Text split at any character of Separators.
QString FirstField(const QString &Text, const QString &Separators)
{
    qsizetype Begin = 0;
    while (Begin < Text.size() && Separators.contains(Text.at(Begin)))
        ++Begin;
    qsizetype End = Begin;
    while (End < Text.size() && !Separators.contains(Text.at(End)))
        ++End;
    return Text.mid(Begin, End - Begin);
}

// Seconds of DurationSec in percent, at most 100: the play time counts whole seconds, so the
// last progress line of a 2.96-second source says 3 seconds of 2.
int PercentOf(qint64 Seconds, int DurationSec)
{
    return qMin(100, RoundHalfEven(double(Seconds) / DurationSec * 100.0));
}

// The types the MEncoder task converts, whose wmv, mts and m2ts sources come to this task.
bool IsMEncoderType(TVideoConvertType Type)
{
    switch (Type) {
    case vctAVI:
    case vctMPEG:
    case vctWMV:
    case vctFLV:
    case vctHomeDVD:
    case vctYouTube:
    case vctWebVideo:
    case vctMP4:
        return true;
    default:
        return false;
    }
}

// Constant quality of the chosen mark for a picture of no set bit rate, as the MEncoder task
// gives it; empty for the encoders without one.
QString QualityArgs(const TVideoConvertProperties &Prop, const TSourceRates &Rates, TVideoCodec Codec)
{
    if (Prop.VideoBitrate() > 0)
        return QString();
    switch (Codec) {
    case vc264: {
        const bool LowRate = Rates.VideoValid && Rates.VideoBitrateKbps > 0 && Rates.VideoBitrateKbps < 300;
        return QStringLiteral("-crf ") + Num(X264RateFactor(Prop.VideoEncodeQuality(), LowRate)) + u' ';
    }
    case vcMP4:
    case vcXVID:
        return QStringLiteral("-q:v ") + Num(MPEG4Quantiser(Prop.VideoEncodeQuality())) + u' ';
    default:
        return QString();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Options

QString FFmpegVideoCodecArgs(TVideoCodec Codec)
{
    switch (Codec) {
    case vcMP4:
        return QStringLiteral("-vcodec mpeg4 -me_method epzs -me_range 16 -mbd 1 -qns 0 -g 250  -bf 0 ");
    case vc264:
        return QStringLiteral("-vcodec libx264 ");
    case vcMP2:
        return QStringLiteral("-vcodec mpeg2video ");
    case vcMP1:
        return QStringLiteral("-vcodec mpeg1video ");
    case vcXVID:
        return QStringLiteral("-vcodec libxvid ");
    case vcWMV:
        return QStringLiteral("-vcodec wmv2 ");
    case vcCopy:
        return QStringLiteral("-vcodec copy ");
    case vcH265:
        return QStringLiteral("-vcodec libx265 ");
    case vcVP9:
        return QStringLiteral("-vcodec libvpx-vp9 ");
    case vcAV1:
        return QStringLiteral("-vcodec libsvtav1 ");
    }
    return QString();
}

QString FFmpegAudioCodecArgs(TAudioCodec Codec)
{
    switch (Codec) {
    case acCopy:
        return QStringLiteral("-acodec copy ");
    case acAC3:
        return QStringLiteral("-acodec ac3 ");
    case acMP3:
        return QStringLiteral("-acodec libmp3lame ");
    case acAAC:
        return QStringLiteral("-acodec aac ");
    case acWMA:
        return QStringLiteral("-acodec wmav2 ");
    case acPCM:
        return QStringLiteral("-acodec pcm_s16le ");
    case acOpus:
        return QStringLiteral("-acodec libopus ");
    }
    return QString();
}

QString SourcePictureWarning(const TxMediaInfo &Info, bool Loaded, TVideoConvertType Type, const QString &Source)
{
    if (!Loaded || Type == vctMP3 || Type == vctRipDVD)
        return QString();
    static const QStringList Pictures = {QStringLiteral("PNG"),      QStringLiteral("JPEG"), QStringLiteral("BMP"),
                                         QStringLiteral("GIF"),      QStringLiteral("TIFF"), QStringLiteral("WebP"),
                                         QStringLiteral("JPEG 2000")};
    if (!Info.Video().Valid() && Info.Audio().Valid())
        return QStringLiteral("\"%1\" has no picture: the converted video holds its sound only").arg(Source);
    if (Pictures.contains(Info.Format(), Qt::CaseInsensitive))
        return QStringLiteral("\"%1\" is a single picture: the converted video shows it for a moment only").arg(Source);
    return QString();
}

QString FFmpegDeviceArgs(TVideoConvertProperties &Prop, const TSourceRates &Rates, int Index)
{
    const QString Preset = Index >= 0 && Index < TVideoConvertProperties::DeviceCount
                               ? QString::fromUtf8(TVideoConvertProperties::Devices[Index].Preset)
                               : QString();
    QString D = Preset + QStringLiteral(" -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 -qcomp 0.7 -qmax 51 ");
    int Width = 0, Height = 0;
    const qsizetype SizeAt = D.indexOf(QLatin1String(" -s "));
    if (SizeAt >= 0) {
        // The words after "-s": the first two fields split at blanks and "x" are the frame size.
        const QStringList Fields =
            D.mid(SizeAt + 4).split(QRegularExpression(QStringLiteral("[ x]")), Qt::SkipEmptyParts);
        Width = Fields.size() > 0 ? Fields[0].toInt() : 0;
        Height = Fields.size() > 1 ? Fields[1].toInt() : 0;
        Prop.SetResizeType(vrtResample);
        Prop.SetResizeWidth(Width);
        Prop.SetResizeHeight(Height);
    }
    const int Cap = Width == 320 && Height == 240 ? 360 : RoundHalfEven(double(Width) * 360.0 * Height / 76800.0);
    D += QStringLiteral(" -b ") + Num(FCap(Rates, 9000, Cap)) + QStringLiteral("k  ");
    return D;
}

QString FFmpegVolumeArgs(const TVideoConvertProperties &Prop)
{
    // The volume is in dB; "-vol" is a linear factor where 256 leaves the sound as it is. It never
    // reaches 0 (silence) or below (inverted sound) however low the volume is set.
    if (Prop.Volume() == 0)
        return QString();
    return QStringLiteral("-vol ") +
           Num(std::max(1LL, (long long)RoundHalfEven(256.0 * std::pow(10.0, Prop.Volume() / 20.0)))) + u' ';
}

QString FFmpegOptions(TVideoConvertProperties &Prop, const TSourceRates &Rates, int Pass)
{
    QString R = FFmpegVolumeArgs(Prop);
    const TVideoConvertType Type = Prop.ConvertType();
    if (Type == vctDevice)
        return R + FFmpegDeviceArgs(Prop, Rates, Prop.DeviceID());

    switch (Type) {
    case vctAVI:
    case vctYouTube:
    case vctWebVideo:
        // Sources the MEncoder task hands over (wmv, mts, m2ts) get the codecs chosen for the
        // target, at the source's own frame rate unless one is chosen.
        R += QStringLiteral("-f avi ") +
             FFmpegVideoCodecArgs(TVideoConvertProperties::OlderTargetCodec(Prop.VideoCodec())) +
             FFmpegAudioCodecArgs(TVideoConvertProperties::OlderTargetCodec(Prop.AudioCodec())) +
             QStringLiteral("-ab 128k ") +
             QualityArgs(Prop, Rates, TVideoConvertProperties::OlderTargetCodec(Prop.VideoCodec()));
        break;
    case vctMP4:
        // The container's own encoder, H.264.
        R += QualityArgs(Prop, Rates, vc264);
        break;
    case vctMPEG:
        R += QStringLiteral("-target ") +
             (Prop.Cinemascope() == csNTSC ? QStringLiteral("ntsc-") : QStringLiteral("pal-")) + QStringLiteral("dvd ");
        break;
    case vctWMV:
        R += QStringLiteral("-f asf -vcodec wmv2 -acodec wmav2 ");
        break;
    case vctFLV:
        R += QStringLiteral("-ar 22050 ");
        break;
    case vctHDVideo:
        // The source's own frame rate.
        R += FFmpegVideoCodecArgs(TVideoConvertProperties::HDVideoCodec(Prop.VideoCodec())) +
             QStringLiteral("-ar 44100 ");
        break;
    case vct3GP:
        R += QStringLiteral("-s qcif -r 12 -ac 1 -ar 8000 -b 160k -ab 12.2k ");
        break;
    case vctMP3:
        R += QStringLiteral("-vn -acodec libmp3lame ");
        break;
    case vct_iPod:
    case vct_iPhone:
    case vct_iPodTouch:
    case vct_iPodNano:
    case vct_iPad:
    case vct_AppleTV:
        R += FFmpegDeviceArgs(Prop, Rates, Type - vct_iPod) + u' ';
        break;
    default:
        break;
    }
    const bool ConstantQuality = R.contains(QLatin1String("-crf ")) || R.contains(QLatin1String("-q:v "));
    if (Type != vctMPEG && Type != vctMP3 && !ConstantQuality && !R.contains(QLatin1String(" -b "))) {
        // A bit rate the user sets is the rate the file gets.
        const qint64 Rate = Prop.VideoBitrate() > 0 ? Prop.VideoBitrate() : FCap(Rates, 9000, 0);
        R += QStringLiteral("-b ") + Num(Rate) + QStringLiteral("k ");
        // The libavcodec encoders overshoot a low rate by a tenth and more without a narrow
        // tolerance (x264 and XviD keep their own).
        if (Prop.VideoBitrate() > 0)
            R += QStringLiteral("-bt ") + Num(qMax<qint64>(1, Rate / 10)) + QStringLiteral("k ");
    }
    // The DVD target fixes its own frame rate.
    if (!Prop.FrameRate().isEmpty() && IsMEncoderType(Type) && Type != vctMPEG)
        R += QStringLiteral("-r ") + Prop.FrameRate() + u' ';
    if (Pass > 0)
        R += QStringLiteral(" -pass ") + Num(Pass) + u' ';
    if (const QSize Size = Prop.FrameSizeFor(Rates.Width, Rates.Height); !Size.isEmpty())
        R += QStringLiteral("-s ") + Num(Size.width()) + u'x' + Num(Size.height()) + u' ';
    return R;
}

// ---------------------------------------------------------------------------------------------
// Progress

TFFmpegLine ParseFFmpegLine(const QString &Line, int DurationSec, int Pass)
{
    TFFmpegLine Result;
    if (DurationSec <= 0)
        return Result;
    const qsizetype TimeAt = Line.indexOf(QLatin1String("time"));
    if (TimeAt < 0)
        return Result;
    if (Line.contains(QLatin1String("frame"))) {
        // "frame=  75 fps=... time=12.50 bitrate=...": the whole seconds after "time" and one
        // separator character.
        Result.IsProgress = true;
        const auto N = WholeNumber(FirstField(Line.mid(TimeAt + 5), QStringLiteral(" ,.=")));
        if (!N || *N <= 0)
            return Result;
        int Percent = PercentOf(*N, DurationSec);
        if (Pass == 1)
            Percent = Percent / 2;
        else if (Pass == 2)
            Percent = Percent / 2 + 50;
        Result.Percent = Percent;
        return Result;
    }
    // Audio-only output: "size= 40kB time=2.50 bitrate=..." with fractional seconds. A line
    // holding "time" in another sense (such as "creation_time") carries no number there and
    // stays part of the collected output.
    const QString Trimmed = Line.trimmed();
    const QString Field = FirstField(Trimmed.mid(Trimmed.indexOf(QLatin1String("time")) + 5), QStringLiteral(" ="));
    bool Ok = false;
    const double Seconds = Field.toDouble(&Ok); // QString::toDouble reads "." in every locale
    if (!Ok)
        return Result;
    Result.IsProgress = true;
    if (Seconds > 0)
        Result.Percent = PercentOf(static_cast<qint64>(Seconds), DurationSec);
    return Result;
}

// ---------------------------------------------------------------------------------------------
// TVideoTaskFF

TVideoTaskFF::TVideoTaskFF(TCustomProperties *Properties)
    : TCustomVideoTask(Properties), FMediaInfo(std::make_unique<TxMediaInfo>())
{
}

TVideoTaskFF::~TVideoTaskFF() = default;

TToolCommand TVideoTaskFF::BuildCommand(const QString &Tool, const QString &Source, const QString &Dest,
                                        const TSourceRates &Rates, const QString &PassLogBase)
{
    TToolCommand Command(Tool);
    Command.Options(QStringLiteral(" -i ")).File(Source, true).Options(QStringLiteral(" "));
    if (IsTodayTarget(*Prop())) {
        // A subtitle file beside the source is the second input.
        if (!Streams.ExternalSubtitle.isEmpty() && Prop()->SubtitleMode() == smKeep)
            Command.Options(QStringLiteral("-i ")).File(Streams.ExternalSubtitle, true).Options(QStringLiteral(" "));
        Command.Options(FFmpegVolumeArgs(*Prop()) +
                        TodayTargetOptions(*Prop(), Streams, Pass, PassLogBase, BurnSource, BurnIndex));
    } else {
        Command.Options(FFmpegOptions(*Prop(), Rates, Pass));
    }
    if (Pass > 0 && !PassLogBase.isEmpty())
        Command.Options(QStringLiteral("-passlogfile ")).File(PassLogBase, true).Options(QStringLiteral(" "));
    Command.Options(QStringLiteral("-y ")).File(Dest, true);
    return Command;
}

TConvertResult TVideoTaskFF::DoConvert(const QString &Source, const QString &Dest)
{
    return IsWebSource(Source) ? ConvertWebSource(Source, Dest) : TCustomTask::DoConvert(Source, Dest);
}

TConvertResult TVideoTaskFF::Convert(const QString &SourceFile, const QString &DestFile)
{
    TCustomVideoTask::Convert(SourceFile, DestFile);
    Cancel = false;
    SrcExt = QFileInfo(SourceFile).suffix();
    ForceFolder(ExtractFolderEx(DestFile));
    CheckSourceFile(SourceFile);

    // A fresh reader per source: a reader that cannot read a file keeps the previous file's values.
    // The file is read once, for the record and for the bit rates.
    FMediaInfo = std::make_unique<TxMediaInfo>();
    const bool Loaded = FMediaInfo->Load(SourceFile);
    VideoInfo = TVideoConvertProperties::VideoInfoOf(*FMediaInfo, Loaded);
    NoteSourceStreams(*FMediaInfo, Loaded);
    Duration = VideoInfo.bExists ? VideoInfo.DurationSeconds() : 0;
    AwaitSourceCheck();
    const TSourceRates Rates =
        Loaded ? TSourceRates::FromMediaInfo(*FMediaInfo, PathFileSize(SourceFile)) : TSourceRates();
    if (const QString Warning = SourcePictureWarning(*FMediaInfo, Loaded, Prop()->ConvertType(), SourceFile);
        !Warning.isEmpty())
        ShowMessage(Warning, mtWarning);
    const QString Tool = FFmpegToolPath();
    Pass = 0;
    const bool Today = IsTodayTarget(*Prop());
    Streams = Today ? TSourceStreams::Of(*FMediaInfo, Loaded, SourceFile) : TSourceStreams();
    if (Today && CopyPlanOf(*Prop(), Streams).Video)
        Streams.VideoDamaged = !PictureCopiesCleanly(SourceFile);
    BurnSource.clear();
    BurnIndex = -1;

    BeginOutput(DestFile);
    std::optional<TLeftoverGuard> PassLogGuard; // removes them even when the program is killed
    std::optional<QTemporaryDir> PassLogDir;    // the statistics of both passes; removed with the task's run
    const auto MakeScratch = [&] {
        if (PassLogDir)
            return;
        PassLogDir.emplace(QDir::tempPath() + QStringLiteral("/tarsier-2pass-XXXXXX"));
        if (!PassLogDir->isValid())
            throw Exception(QStringLiteral("Cannot create a temporary folder for the two-pass statistics"));
        PassLogGuard.emplace(PassLogDir->path());
        NoteScratchFolder(PassLogDir->path());
    };
    // The older targets offer no subtitle choice and keep converting as they always did.
    if (Today && Prop()->SubtitleMode() == smBurn) {
        const TSourceStreams &Tracks = Streams;
        // The subtitles filter reads a file name of its own syntax: a link under a plain name
        // in the private folder stands for the source (or the subtitle file beside it).
        BurnIndex = BurnTrackOf(Tracks);
        const QString Burnt = BurnIndex >= 0 ? SourceFile : Tracks.ExternalSubtitle;
        if (!Burnt.isEmpty()) {
            MakeScratch();
            const QString Link = PassLogDir->filePath(QStringLiteral("burn.") + QFileInfo(Burnt).suffix().toLower());
            if (QFile::link(QFileInfo(Burnt).absoluteFilePath(), Link))
                BurnSource = Link;
        } else {
            // A picture track is laid over the picture by the target's own options.
            if (Tracks.VideoFormat.isEmpty() || BurnBitmapTrackOf(Tracks) < 0)
                ShowMessage(QStringLiteral("\"%1\" has no subtitles to burn into the picture").arg(SourceFile),
                            mtWarning);
        }
    }
    QString PassLogBase;
    TToolCommand Command(Tool);
    const auto Encode = [&] {
        Pass = 0;
        if (Prop()->ConvertType() == vctHDVideo || (Today && TodayTwoPasses(*Prop(), Streams))) {
            MakeScratch();
            PassLogBase = PassLogDir->filePath(QStringLiteral("ffmpeg2pass"));
            Pass = 1;
            const TToolCommand First = BuildCommand(Tool, SourceFile, DestFile, Rates, PassLogBase);
            cmdOut.Clear();
            RunTool(First);
            Pass = 2;
        }
        Command = BuildCommand(Tool, SourceFile, DestFile, Rates, PassLogBase);
        if (!Cancel && !ToolFailed()) {
            cmdOut.Clear();
            RunTool(Command);
        }
    };
    Encode();
    // A hardware encoder that fails on a file, or writes a picture that does not read back, gives
    // way to the processor's for that file.
    if (const std::optional<THardwareEncoder> Hardware = Today ? HardwareEncoderOf(*Prop()) : std::nullopt;
        Hardware && !Cancel && !Streams.VideoFormat.isEmpty() && !CopyPlanOf(*Prop(), Streams).Video &&
        (ToolFailed() || !OutputDefect(DestFile, true, false).isEmpty())) {
        ShowMessage(QStringLiteral("\"%1\": the hardware encoder %2 failed; it is encoded again on the processor")
                        .arg(SourceFile, Hardware->Name),
                    mtWarning);
        Prop()->SetEncoderSpeed(esBalanced);
        try {
            BeginOutput(DestFile);
            Encode();
        } catch (...) {
            Prop()->SetEncoderSpeed(esHardware);
            throw;
        }
        Prop()->SetEncoderSpeed(esHardware);
    }
    // A subtitle track ffmpeg cannot convert (a codec it does not know) fails the whole run: the
    // file is converted once more without subtitles, with a warning.
    if (Today && ToolFailed() && !Cancel && Prop()->SubtitleMode() == smKeep &&
        (!Streams.Text.isEmpty() || !Streams.ExternalSubtitle.isEmpty())) {
        ShowMessage(
            QStringLiteral("\"%1\": its subtitles could not be kept; it is converted without them").arg(SourceFile),
            mtWarning);
        Prop()->SetSubtitleMode(smNone);
        try {
            BeginOutput(DestFile);
            Command = BuildCommand(Tool, SourceFile, DestFile, Rates, PassLogBase);
            cmdOut.Clear();
            RunTool(Command);
        } catch (...) {
            Prop()->SetSubtitleMode(smKeep);
            throw;
        }
        Prop()->SetSubtitleMode(smKeep);
    }
    PassLogDir.reset();

    CheckOutput(DestFile,
                EncoderErrorText(DeviceLine(), Command.Text(), ExcerptFrom(cmdOut.Text(), QStringLiteral("Input #0"))));
    // A picture a copy might not carry faithfully (damaged packets, frames an edit list hides, a
    // turn for display) is kept encoded even when that costs bytes.
    if (!Cancel && Prop()->NeverBigger() && !Streams.VideoDamaged && !Streams.VideoTrimmed && !Streams.VideoRotated)
        if (const TConvertResult Kept = NoBiggerThanSource(SourceFile, DestFile); Kept != crOK)
            return Kept;
    if (!Cancel && Today && CopyPlanOf(*Prop(), Streams).All())
        ShowMessage(QStringLiteral("\"%1\": copied, not re-encoded").arg(SourceFile), mtInformation);
    // A cancelled run wrote nothing that counts; the converter stops the run.
    return Cancel ? crCancel : crOK;
}

bool TVideoTaskFF::PictureCopiesCleanly(const QString &SourceFile)
{
    const QStringList Args = PictureCheckArgs(Streams.VideoFormat, SafeToolPath(SourceFile));
    if (Args.isEmpty())
        return true;
    TToolRunLimits Limits;
    Limits.Stop = [this] { return StopRequested(); };
    const TToolRun Run = RunToolToEnd(FFmpegToolPath(), Args, Limits);
    // A tool that does not start is reported by the conversion itself; a stop is the run's.
    if (!Run.Started || Run.Stopped)
        return true;
    if (!Run.Succeeded)
        return false;
    const QByteArray &Said = Run.Output;
    // The front end's own lines say nothing of the file.
    for (const QByteArray &Line : Said.split('\n'))
        if (!Line.trimmed().isEmpty() && !Line.startsWith("drv.mv:"))
            return false;
    return true;
}

void TVideoTaskFF::ParseOutput(const QString &Line, bool &bExit)
{
    if (Line.contains(QLatin1String("built on ")))
        cmdOut.Clear();
    const TFFmpegLine Parsed = ParseFFmpegLine(Line, Duration, Pass);
    if (!Parsed.IsProgress) {
        cmdOut.Add(Line);
        return;
    }
    if (Parsed.Percent < 0)
        return;
    ReportProgress(Parsed.Percent, bExit);
}
