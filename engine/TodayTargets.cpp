#include "engine/TodayTargets.h"

#include "core/FileUtils.h"
#include "engine/CustomVideoTask.h"
#include "engine/HardwareEncoders.h"
#include "engine/MEncoderOptions.h"
#include "engine/VideoTaskFF.h"
#include "media/xMediaInfo.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// Today's devices by number.
constexpr int AppleHEVCDevice = 19;
constexpr int AndroidDevice = 20;
constexpr int SmartTVDevice = 21;
constexpr int VideoSiteDevice = 22;

bool IsTodayDevice(TVideoConvertType Type, int Device)
{
    return Type == vctDevice && Device >= TVideoConvertProperties::FirstTodayDevice &&
           Device < TVideoConvertProperties::DeviceCount;
}

// The device of Prop when it is one of today's, else -1.
int TodayDevice(const TVideoConvertProperties &Prop)
{
    return IsTodayDevice(Prop.ConvertType(), Prop.DeviceID()) ? Prop.DeviceID() : -1;
}

enum class TMuxer { MP4, Matroska, WebM };

TMuxer MuxerOf(TVideoConvertType Type)
{
    switch (Type) {
    case vctMKV:
        return TMuxer::Matroska;
    case vctWebM:
        return TMuxer::WebM;
    default:
        return TMuxer::MP4;
    }
}

// The devices hold one sound track: phones and televisions offer no choice among several.
bool HoldsOneSoundTrack(const TVideoConvertProperties &Prop)
{
    return Prop.ConvertType() == vctDevice;
}

// The name the media information gives a codec's streams.
QString FormatName(TVideoCodec Codec)
{
    switch (Codec) {
    case vcH265:
        return QStringLiteral("HEVC");
    case vcVP9:
        return QStringLiteral("VP9");
    case vcAV1:
        return QStringLiteral("AV1");
    default:
        return QStringLiteral("AVC");
    }
}

bool IsAudioOf(const TSourceTrack &Track, TAudioCodec Codec)
{
    // "AAC LC", "AAC LC SBR" ... are AAC; "Opus" is Opus.
    return Codec == acOpus ? Track.Format.compare(QLatin1String("Opus"), Qt::CaseInsensitive) == 0
                           : Track.Format.startsWith(QLatin1String("AAC"), Qt::CaseInsensitive);
}

bool IsTextSubtitle(const QString &Format)
{
    static const QStringList Text = {QStringLiteral("UTF-8"),      QStringLiteral("ASS"),    QStringLiteral("SSA"),
                                     QStringLiteral("Timed Text"), QStringLiteral("WebVTT"), QStringLiteral("SubRip"),
                                     QStringLiteral("ASCII")};
    return Text.contains(Format, Qt::CaseInsensitive);
}

// The subtitle codec a text (or bitmap) track of Format is written with into Muxer; empty when
// the container cannot hold it.
QString SubtitleCodec(TMuxer Muxer, const QString &Format)
{
    const bool Text = IsTextSubtitle(Format);
    switch (Muxer) {
    case TMuxer::Matroska:
        if (!Text)
            return QStringLiteral("copy"); // PGS, VobSub, DVB pictures as they are
        if (Format.compare(QLatin1String("ASS"), Qt::CaseInsensitive) == 0 ||
            Format.compare(QLatin1String("SSA"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("ass"); // keeps its styles
        return QStringLiteral("srt");
    case TMuxer::WebM:
        return Text ? QStringLiteral("webvtt") : QString();
    case TMuxer::MP4:
        return Text ? QStringLiteral("mov_text") : QString();
    }
    return QString();
}

// The tracks of Streams' sound the target keeps (indexes into Streams.Audio).
QList<int> KeptAudio(const TVideoConvertProperties &Prop, const TSourceStreams &Streams)
{
    QList<int> Kept;
    const QString Wanted = Prop.AudioLanguage();
    if (!Wanted.isEmpty()) {
        // A code ("de", "ger", "deu") or the English name ("German") of the language.
        const QLocale::Language Language = QLocale::codeToLanguage(Wanted, QLocale::AnyLanguageCode);
        const QString Name = Language != QLocale::AnyLanguage ? QLocale::languageToString(Language) : Wanted;
        for (int I = 0; I < Streams.Audio.size(); ++I)
            if (Streams.Audio[I].Language.compare(Name, Qt::CaseInsensitive) == 0 ||
                Streams.Audio[I].Language.compare(Wanted, Qt::CaseInsensitive) == 0)
                Kept << I;
        if (!Kept.isEmpty() && HoldsOneSoundTrack(Prop))
            Kept = {Kept.first()};
        // A language the source does not have keeps the sound as if none were chosen.
        if (!Kept.isEmpty())
            return Kept;
    }
    if (HoldsOneSoundTrack(Prop)) {
        int Chosen = Streams.Audio.isEmpty() ? -1 : 0;
        for (int I = 0; I < Streams.Audio.size(); ++I)
            if (Streams.Audio[I].Default) {
                Chosen = I;
                break;
            }
        if (Chosen >= 0)
            Kept << Chosen;
        return Kept;
    }
    for (int I = 0; I < Streams.Audio.size(); ++I)
        Kept << I;
    return Kept;
}

// The scale filter that brings a picture within the device's frame, either way round, without
// enlarging it or changing its shape: the long side to at most the frame's long side, the short
// side to at most its short side.
QString CapFilter(int CapWidth, int CapHeight)
{
    const QString Long = Num(qMax(CapWidth, CapHeight)), Short = Num(qMin(CapWidth, CapHeight));
    return QStringLiteral("scale=w='if(gte(iw,ih),min(iw,%1),min(iw,%2))':h='if(gte(iw,ih),min(ih,%2),min(ih,%1))'"
                          ":force_original_aspect_ratio=decrease:force_divisible_by=2")
        .arg(Long, Short);
}

bool FitsCap(int Width, int Height, int CapWidth, int CapHeight)
{
    return qMax(Width, Height) <= qMax(CapWidth, CapHeight) && qMin(Width, Height) <= qMin(CapWidth, CapHeight);
}

// The sound bit rate of the target's tracks, kbit/s.
int AudioKbps(const TVideoConvertProperties &Prop)
{
    if (Prop.AudioBitrate() > 0)
        return Prop.AudioBitrate();
    const int Device = TodayDevice(Prop);
    if (Device == TVideoConvertProperties::SmallForSharingDevice)
        return 96;
    if (Device == VideoSiteDevice) // video sites keep the sound of an upload as it is given
        return 192;
    return 128;
}

// Whether the source is small enough for the size-limited device as it is.
bool UnderSizeLimit(const TVideoConvertProperties &Prop, const TSourceStreams &Streams)
{
    return Streams.FileBytes > 0 && Streams.FileBytes <= qint64(Prop.SizeLimit()) * 1000 * 1000 * 96 / 100;
}

bool AsksForPictureChange(const TVideoConvertProperties &Prop, const TSourceStreams &Streams)
{
    return Prop.VideoBitrate() > 0 || !Prop.FrameRate().isEmpty() || Prop.Deinterlace() || Prop.Rotate() >= 0 ||
           !Prop.FrameSizeFor(Streams.Width, Streams.Height).isEmpty() || Prop.SubtitleMode() == smBurn;
}

} // namespace

double ReportSeconds(const QString &Text)
{
    // Number-unit pairs: "1 h 2 min 3 s 40 ms", "1h 2mn", "3s 120ms"; grouping blanks in
    // numbers ("1 234 ms") are not written by the library for durations.
    static const QRegularExpression Part(QStringLiteral("([0-9]+(?:\\.[0-9]+)?)\\s*(ms|mn|min|h|s)\\b"));
    double Seconds = 0;
    bool Any = false;
    for (auto It = Part.globalMatch(Text); It.hasNext();) {
        const QRegularExpressionMatch M = It.next();
        const double Value = M.captured(1).toDouble();
        const QString Unit = M.captured(2);
        Any = true;
        if (Unit == u"ms")
            Seconds += Value / 1000;
        else if (Unit == u"s")
            Seconds += Value;
        else if (Unit == u"h")
            Seconds += Value * 3600;
        else
            Seconds += Value * 60;
    }
    return Any ? Seconds : 0;
}

QString SubtitleBeside(const QString &SourceFile)
{
    const QFileInfo Source(SourceFile);
    const QString Base = Source.absolutePath() + u'/' + Source.completeBaseName();
    for (const char *Ext : {".srt", ".ass", ".SRT", ".ASS"}) {
        const QFileInfo Candidate(Base + QLatin1String(Ext));
        if (Candidate.isFile() && Candidate != Source)
            return Candidate.absoluteFilePath();
    }
    return QString();
}

TSourceStreams TSourceStreams::Of(const TxMediaInfo &Info, bool Loaded, const QString &SourceFile)
{
    TSourceStreams S;
    S.ExternalSubtitle = SubtitleBeside(SourceFile);
    S.FileBytes = PathFileSize(SourceFile);
    if (!Loaded)
        return S;
    S.Known = true;
    if (Info.Video().Valid()) {
        S.VideoFormat = Info.Video().Codec();
        S.Width = Info.Video().Width();
        S.Height = Info.Video().Height();
    }
    // The report's sections: "General", "Video", "Audio", "Audio #2", "Text #1" ..., each of
    // lines "key<blanks>: value".
    QString Section;
    TSourceTrack *Track = nullptr;
    // The picture's play time, and the time its stored frames span when an edit list changes it.
    double VideoSeconds = 0, StoredSeconds = 0;
    for (const QString &Line : Info.Lines()) {
        const qsizetype Colon = Line.indexOf(u':');
        if (Colon < 0) {
            const QString Head = Line.trimmed();
            if (Head.isEmpty())
                continue;
            Section = Head.section(u' ', 0, 0);
            Track = nullptr;
            if (Section == u"Audio")
                Track = &S.Audio.emplace_back();
            else if (Section == u"Text")
                Track = &S.Text.emplace_back();
            continue;
        }
        const QString Key = Line.left(Colon).trimmed();
        const QString Value = Line.mid(Colon + 1).trimmed();
        if (Section == u"General" && Key == u"Duration" && S.Seconds == 0)
            S.Seconds = ReportSeconds(Value);
        if (Section == u"Video" && Key == u"Duration" && VideoSeconds == 0)
            VideoSeconds = ReportSeconds(Value);
        if (Section == u"Video" && Key == u"Source duration" && StoredSeconds == 0)
            StoredSeconds = ReportSeconds(Value);
        if (Section == u"Video" && Key == u"Rotation") {
            // "90°", "-90.000", "180"; a whole turn or none shows the picture as stored.
            static const QRegularExpression Number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?"));
            const QRegularExpressionMatch M = Number.match(Value);
            if (M.hasMatch())
                S.VideoRotated = std::lround(M.captured(0).toDouble()) % 360 != 0;
        }
        if (!Track)
            continue;
        if (Key == u"Format" && Track->Format.isEmpty())
            Track->Format = Value;
        else if (Key == u"Language" && Track->Language.isEmpty())
            Track->Language = Value;
        else if (Key == u"Default")
            Track->Default = Value.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
    }
    if (S.Seconds == 0)
        S.Seconds = Info.PlayTime() * 86400.0;
    // More than a millisecond stored than shown; an edit list that starts the picture late (an
    // empty edit) shows more than is stored and hides nothing.
    S.VideoTrimmed = VideoSeconds > 0 && StoredSeconds > VideoSeconds + 0.001;
    return S;
}

TSourceStreams TSourceStreams::Read(const QString &SourceFile)
{
    TxMediaInfo Info;
    const bool Loaded = Info.Load(SourceFile);
    return Of(Info, Loaded, SourceFile);
}

bool IsTodayTarget(const TVideoConvertProperties &Prop)
{
    return !TargetVideoCodecs(Prop.ConvertType(), Prop.DeviceID()).isEmpty();
}

QList<TVideoCodec> TargetVideoCodecs(TVideoConvertType Type, int Device)
{
    switch (Type) {
    case vctMKV:
        return {vc264, vcH265};
    case vctWebM:
        return {vcVP9, vcAV1};
    case vctMP4HEVC:
        return {vcH265};
    case vctAV1:
        return {vcAV1};
    default:
        break;
    }
    if (!IsTodayDevice(Type, Device))
        return {};
    switch (Device) {
    case AppleHEVCDevice:
    case SmartTVDevice:
        return {vcH265};
    case AndroidDevice: // phones: H.264 plays on every one, H.265 on most of today's
        return {vc264, vcH265};
    default:
        return {vc264};
    }
}

QList<TAudioCodec> TargetAudioCodecs(TVideoConvertType Type, int Device)
{
    switch (Type) {
    case vctMKV:
        return {acAAC, acOpus};
    case vctWebM:
        return {acOpus};
    case vctMP4HEVC:
        return {acAAC};
    case vctAV1:
        return {acOpus, acAAC};
    default:
        break;
    }
    if (IsTodayDevice(Type, Device))
        return {acAAC};
    return {};
}

TVideoCodec TargetVideoCodec(const TVideoConvertProperties &Prop)
{
    const QList<TVideoCodec> Codecs = TargetVideoCodecs(Prop.ConvertType(), Prop.DeviceID());
    if (Codecs.isEmpty())
        return Prop.VideoCodec();
    return Codecs.contains(Prop.VideoCodec()) ? Prop.VideoCodec() : Codecs.first();
}

TAudioCodec TargetAudioCodec(const TVideoConvertProperties &Prop)
{
    const QList<TAudioCodec> Codecs = TargetAudioCodecs(Prop.ConvertType(), Prop.DeviceID());
    if (Codecs.isEmpty())
        return Prop.AudioCodec();
    return Codecs.contains(Prop.AudioCodec()) ? Prop.AudioCodec() : Codecs.first();
}

int RateFactor(TVideoCodec Codec, TVideoEncodeQuality Quality)
{
    // By mark: Very high, High, Normal, Low.
    // - x264: the factors of the program's other H.264 output, so a mark looks the same on
    //   every target.
    // - x265: its scale sits about 4 above x264's for the same look (its default 28 matches
    //   x264's 23), so each mark is x264's plus 4.
    // - VP9 (constant quality with "-b:v 0", 0..63): 31 is libvpx's own advice for HD pictures
    //   of normal quality; the marks are spread about as far apart as x264's in file size.
    // - SVT-AV1 (0..63): 35 is the encoder's default and looks like x264's 25; the marks around
    //   it in the same steps.
    static constexpr int X265[4] = {22, 26, 29, 32};
    static constexpr int VP9[4] = {24, 31, 36, 42};
    static constexpr int AV1[4] = {24, 30, 35, 42};
    const int Mark = qBound(0, int(Quality), 3);
    switch (Codec) {
    case vcH265:
        return X265[Mark];
    case vcVP9:
        return VP9[Mark];
    case vcAV1:
        return AV1[Mark];
    default:
        return X264RateFactor(Quality, false);
    }
}

QString SpeedArgs(TVideoCodec Codec, TEncoderSpeed Speed)
{
    // Faster, balanced, smaller; the processor's work for "hardware" is balanced.
    const int S = Speed == esHardware ? int(esBalanced) : qBound(0, int(Speed), 2);
    switch (Codec) {
    case vcVP9: {
        // "good" quality with the speed step of libvpx (0 slowest .. 5 fastest of that mode).
        static constexpr int CpuUsed[3] = {5, 3, 1};
        return QStringLiteral("-deadline good -cpu-used ") + Num(CpuUsed[S]) + QStringLiteral(" -row-mt 1 ");
    }
    case vcAV1: {
        static constexpr int Presets[3] = {10, 8, 5}; // 0 slowest .. 13 fastest
        return QStringLiteral("-preset ") + Num(Presets[S]) + u' ';
    }
    default: {
        static const char *const Presets[3] = {"veryfast", "medium", "slow"};
        return QStringLiteral("-preset ") + QLatin1String(Presets[S]) + u' ';
    }
    }
}

int SizeLimitVideoKbps(int LimitMB, double Seconds, int AudioKbps)
{
    if (Seconds <= 0)
        return 0;
    // 4 % and 16 kB of the limit are left to the container and to the encoder's overshoot.
    const double Bits = (double(LimitMB) * 1000 * 1000 * 0.96 - 16000) * 8;
    const double Kbps = Bits / Seconds / 1000 - AudioKbps;
    return int(qBound(16.0, std::floor(Kbps), double(TVideoConvertProperties::MaxVideoBitrate)));
}

bool TodayTwoPasses(const TVideoConvertProperties &Prop, const TSourceStreams &Streams)
{
    if (!IsTodayTarget(Prop) || CopyPlanOf(Prop, Streams).Video)
        return false;
    // SVT-AV1 takes one pass through ffmpeg: this ffmpeg's libsvtav1 writes no statistics in a
    // first pass (its log stays empty) and reads none in a second. Its bit rate mode (VBR) holds
    // the rate well enough in one, as the hardware encoders' does.
    if (TargetVideoCodec(Prop) == vcAV1 || HardwareEncoderOf(Prop))
        return false;
    if (TodayDevice(Prop) == TVideoConvertProperties::SmallForSharingDevice && Streams.Seconds > 0)
        return true;
    return Prop.VideoBitrate() > 0;
}

TCopyPlan CopyPlanOf(const TVideoConvertProperties &Prop, const TSourceStreams &Streams)
{
    TCopyPlan Plan;
    if (!IsTodayTarget(Prop) || !Streams.Known || Streams.VideoFormat.isEmpty())
        return Plan;
    const int Device = TodayDevice(Prop);
    if (Device == TVideoConvertProperties::SmallForSharingDevice && !UnderSizeLimit(Prop, Streams))
        return Plan;
    const TDeviceInfo *Info = Device >= 0 ? &TVideoConvertProperties::Devices[Device] : nullptr;
    // MP4 keeps an edit list and a turn of the picture with the copied stream.
    const bool KeepsEditList = MuxerOf(Prop.ConvertType()) == TMuxer::MP4;
    Plan.Video = Streams.VideoFormat.compare(FormatName(TargetVideoCodec(Prop)), Qt::CaseInsensitive) == 0 &&
                 !AsksForPictureChange(Prop, Streams) && !Streams.VideoDamaged &&
                 ((!Streams.VideoTrimmed && !Streams.VideoRotated) || KeepsEditList) &&
                 (!Info || FitsCap(Streams.Width, Streams.Height, Info->CapWidth, Info->CapHeight));
    if (Prop.Volume() != 0)
        return Plan;
    const TAudioCodec Audio = TargetAudioCodec(Prop);
    Plan.Audio = true;
    for (int I : KeptAudio(Prop, Streams))
        Plan.Audio = Plan.Audio && IsAudioOf(Streams.Audio[I], Audio);
    return Plan;
}

bool NoReencodeNeeded(const TVideoConvertProperties &Prop, const QString &SourceFile)
{
    try {
        return CopyPlanOf(Prop, TSourceStreams::Read(SourceFile)).All();
    } catch (...) {
        return false;
    }
}

std::unique_ptr<TVideoConvertProperties> ChoicesCopy(const TVideoConvertProperties &Prop)
{
    auto Copy = std::make_unique<TVideoConvertProperties>();
    Copy->SetConvertTypeStr(Prop.GetConvertTypeCmd());
    Copy->SetVideoCodec(Prop.VideoCodec());
    Copy->SetAudioCodec(Prop.AudioCodec());
    Copy->SetVideoBitrate(Prop.VideoBitrate());
    Copy->SetFrameRate(Prop.FrameRate());
    Copy->SetDeinterlace(Prop.Deinterlace());
    Copy->SetRotate(Prop.Rotate());
    Copy->SetVolume(Prop.Volume());
    Copy->SetResizeType(Prop.ResizeType());
    Copy->SetResizeWidth(Prop.ResizeWidth());
    Copy->SetResizeHeight(Prop.ResizeHeight());
    Copy->SetAudioLanguage(Prop.AudioLanguage());
    Copy->SetSubtitleMode(Prop.SubtitleMode());
    Copy->SetSizeLimit(Prop.SizeLimit());
    return Copy;
}

QStringList PictureCheckArgs(const QString &Format, const QString &SourceFile)
{
    // The bitstream filters of the codecs' syntax read every unit of a packet and fail on one
    // that is cut short or of no length, which the decoder reports as an error but a copy keeps.
    static const struct
    {
        const char *Format, *Filter;
    } Filters[] = {
        {"AVC", "h264_metadata"}, {"HEVC", "hevc_metadata"}, {"VP9", "vp9_metadata"}, {"AV1", "av1_metadata"}};
    for (const auto &F : Filters)
        if (Format.compare(QLatin1String(F.Format), Qt::CaseInsensitive) == 0)
            return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-v"),
                    QStringLiteral("error"),        QStringLiteral("-i"),       SourceFile,
                    QStringLiteral("-map"),         QStringLiteral("0:v:0"),    QStringLiteral("-c:v"),
                    QStringLiteral("copy"),         QStringLiteral("-bsf:v"),   QLatin1String(F.Filter),
                    QStringLiteral("-f"),           QStringLiteral("null"),     QStringLiteral("-")};
    return {};
}

namespace {

// The default subtitle track of the kind asked for (text or picture), else the first; -1: none.
int DefaultOrFirstSubtitle(const TSourceStreams &Streams, bool Text)
{
    int First = -1;
    for (int I = 0; I < Streams.Text.size(); ++I) {
        if (IsTextSubtitle(Streams.Text[I].Format) != Text)
            continue;
        if (Streams.Text[I].Default)
            return I;
        if (First < 0)
            First = I;
    }
    return First;
}

} // namespace

int BurnTrackOf(const TSourceStreams &Streams)
{
    return DefaultOrFirstSubtitle(Streams, true);
}

int BurnBitmapTrackOf(const TSourceStreams &Streams)
{
    return DefaultOrFirstSubtitle(Streams, false);
}

QString BitmapBurnGraph(int Track, const QStringList &Before, const QStringList &After)
{
    QString Graph, Picture = QStringLiteral("[0:v:0]");
    if (!Before.isEmpty()) {
        Graph = Picture + Before.join(u',') + QStringLiteral("[stored];");
        Picture = QStringLiteral("[stored]");
    }
    // The subtitle pictures are drawn on a canvas of their own size (a DVD's 720x576, a Blu-ray's
    // 1920x1080), which covers the whole picture however large it is: the canvas is scaled to
    // the picture. Between two subtitles and after the last one the picture passes as it is.
    Graph += QStringLiteral("[0:s:") + Num(Track) + u']' + Picture +
             QStringLiteral("scale2ref[sub][base];[base][sub]overlay=eof_action=pass");
    for (const QString &Filter : After)
        Graph += u',' + Filter;
    return Graph + QStringLiteral("[picture]");
}

QString TodayTargetOptions(const TVideoConvertProperties &Prop, const TSourceStreams &Streams, int Pass,
                           const QString &PassLogBase, const QString &BurnSource, int BurnIndex)
{
    const TVideoConvertType Type = Prop.ConvertType();
    const TMuxer Muxer = MuxerOf(Type);
    const int Device = TodayDevice(Prop);
    const TVideoCodec Video = TargetVideoCodec(Prop);
    const TAudioCodec Audio = TargetAudioCodec(Prop);
    const TCopyPlan Copy = CopyPlanOf(Prop, Streams);
    QString R;
    R += Muxer == TMuxer::Matroska ? QStringLiteral("-f matroska ")
         : Muxer == TMuxer::WebM   ? QStringLiteral("-f webm ")
                                   : QStringLiteral("-f mp4 ");

    // The streams: the picture, the sound tracks kept, the subtitles the container holds. A
    // picture stream the media information finds no picture in (a transport stream's video
    // program without a frame) would stop ffmpeg, so a source of sound only gives its sound.
    // Picture subtitles burnt in come with the picture out of a filter graph, when the source
    // has no text subtitles to burn (a text track or a file beside it).
    const int Overlay = !Copy.Video && Prop.SubtitleMode() == smBurn && BurnSource.isEmpty() &&
                                BurnTrackOf(Streams) < 0 && Streams.ExternalSubtitle.isEmpty() &&
                                !Streams.VideoFormat.isEmpty()
                            ? BurnBitmapTrackOf(Streams)
                            : -1;
    if (Overlay >= 0)
        R += QStringLiteral("-map [picture] ");
    else if (!Streams.Known || !Streams.VideoFormat.isEmpty())
        R += QStringLiteral("-map 0:v:0? ");
    const QList<int> Sound = KeptAudio(Prop, Streams);
    // The report of the media information may count tracks ffmpeg does not see as streams (a
    // chapter track of MP4, captions inside the picture): a map that finds nothing is skipped.
    for (int I : Sound)
        R += QStringLiteral("-map 0:a:") + Num(I) + QStringLiteral("? ");
    QString SubtitleCodecs;
    int OutSubtitle = 0;
    const bool KeepSubtitles = Prop.SubtitleMode() == smKeep && Pass != 1;
    if (KeepSubtitles) {
        for (int I = 0; I < Streams.Text.size(); ++I) {
            const QString Codec = SubtitleCodec(Muxer, Streams.Text[I].Format);
            if (Codec.isEmpty())
                continue;
            R += QStringLiteral("-map 0:s:") + Num(I) + QStringLiteral("? ");
            SubtitleCodecs += QStringLiteral("-c:s:") + Num(OutSubtitle++) + u' ' + Codec + u' ';
        }
        if (!Streams.ExternalSubtitle.isEmpty()) {
            const QString Format = Streams.ExternalSubtitle.endsWith(QLatin1String(".ass"), Qt::CaseInsensitive)
                                       ? QStringLiteral("ASS")
                                       : QStringLiteral("UTF-8");
            R += QStringLiteral("-map 1:0 ");
            SubtitleCodecs += QStringLiteral("-c:s:") + Num(OutSubtitle++) + u' ' + SubtitleCodec(Muxer, Format) + u' ';
        }
    }
    if (Pass == 1)
        R += QStringLiteral("-an ");
    // Title, dates, location and chapters of the source.
    R += QStringLiteral("-map_metadata 0 -map_chapters 0 ");

    // The picture.
    if (Copy.Video) {
        R += QStringLiteral("-c:v copy ");
    } else {
        const std::optional<THardwareEncoder> Hardware = HardwareEncoderOf(Prop);
        if (!Hardware)
            R += FFmpegVideoCodecArgs(Video);
        int Bitrate = Prop.VideoBitrate();
        if (Device == TVideoConvertProperties::SmallForSharingDevice)
            Bitrate = SizeLimitVideoKbps(Prop.SizeLimit(), Streams.Seconds, AudioKbps(Prop));
        // A video site re-encodes what it is given: the upload is one mark finer.
        TVideoEncodeQuality Quality = Prop.VideoEncodeQuality();
        if (Device == VideoSiteDevice && Quality > veqVeryHigh)
            Quality = TVideoEncodeQuality(int(Quality) - 1);
        if (Hardware) {
            R += HardwareVideoArgs(*Hardware, Quality, Bitrate);
        } else if (Bitrate > 0) {
            R += QStringLiteral("-b:v ") + Num(Bitrate) + QStringLiteral("k ");
            // The size limit is a limit: the encoder's buffer keeps the peaks near the rate.
            if (Device == TVideoConvertProperties::SmallForSharingDevice)
                R += QStringLiteral("-maxrate ") + Num(Bitrate * 3 / 2) + QStringLiteral("k -bufsize ") +
                     Num(Bitrate * 2) + QStringLiteral("k ");
        } else {
            R += QStringLiteral("-crf ") + Num(RateFactor(Video, Quality)) + u' ';
            if (Video == vcVP9)
                R += QStringLiteral("-b:v 0 ");
        }
        if (!Hardware)
            R += SpeedArgs(Video, Prop.EncoderSpeed());
        if (Video == vcH265 && !Hardware) {
            QString Params = QStringLiteral("log-level=error");
            if (Pass > 0 && Bitrate > 0)
                Params += QStringLiteral(":pass=") + Num(Pass) + QStringLiteral(":stats=") + PassLogBase +
                          QStringLiteral(".x265");
            R += QStringLiteral("-x265-params ") + Params + u' ';
        }
        if (!Prop.FrameRate().isEmpty())
            R += QStringLiteral("-r ") + Prop.FrameRate() + u' ';
        else if (Video == vcAV1 && !Hardware)
            // SVT-AV1 refuses a rate above 240 frames a second (a phone's slow motion, a file
            // whose rate is told wrong): such a picture is written at 240, its play time kept.
            R += QStringLiteral("-fpsmax 240 ");
        QStringList Filters, Stored;
        if (Prop.Deinterlace())
            (Overlay >= 0 ? Stored : Filters) << QStringLiteral("yadif");
        // Quarter turns in the numbering of the older targets' rotate (ffmpeg's transpose), then
        // the flips.
        if (Prop.Rotate() >= 0 && Prop.Rotate() <= 3)
            Filters << QStringLiteral("transpose=") + Num(Prop.Rotate());
        else if (Prop.Rotate() == 4)
            Filters << QStringLiteral("vflip");
        else if (Prop.Rotate() == 5)
            Filters << QStringLiteral("vflip,hflip");
        else if (Prop.Rotate() == 6)
            Filters << QStringLiteral("hflip");
        if (!BurnSource.isEmpty())
            Filters << QStringLiteral("subtitles=") + BurnSource +
                           (BurnIndex >= 0 ? QStringLiteral(":si=") + Num(BurnIndex) : QString());
        // SVT-AV1 encodes no picture narrower or lower than 64, x265 none under 16: a smaller
        // one is enlarged to that, its shape kept.
        const int Smallest = Hardware ? 0 : Video == vcAV1 ? 64 : Video == vcH265 ? 16 : 0;
        if (const int Least = qMin(Streams.Width, Streams.Height);
            Least > 0 && Least < Smallest && Prop.FrameSizeFor(Streams.Width, Streams.Height).isEmpty()) {
            // The sizes are the decoder's: the media information may tell another track's.
            const QString Factor = QStringLiteral("max(1,%1/min(iw,ih))").arg(Smallest);
            Filters << QStringLiteral("scale=w='ceil(iw*%1/2)*2':h='ceil(ih*%1/2)*2'").arg(Factor);
        }
        if (Device >= 0) {
            const TDeviceInfo &Info = TVideoConvertProperties::Devices[Device];
            Filters << CapFilter(Info.CapWidth, Info.CapHeight);
        }
        if (Overlay >= 0)
            R += QStringLiteral("-filter_complex ") + BitmapBurnGraph(Overlay, Stored, Filters) + u' ';
        else if (!Filters.isEmpty())
            R += QStringLiteral("-vf ") + Filters.join(u',') + u' ';
        if (const QSize Size = Prop.FrameSizeFor(Streams.Width, Streams.Height); !Size.isEmpty() && Device < 0)
            R += QStringLiteral("-s ") + Num(Size.width()) + u'x' + Num(Size.height()) + u' ';
        if (Pass > 0)
            R += QStringLiteral("-pass ") + Num(Pass) + u' ';
    }
    // Apple's players take HEVC in MP4 only under the "hvc1" tag.
    if (Muxer == TMuxer::MP4 &&
        (Copy.Video ? Streams.VideoFormat.compare(QLatin1String("HEVC"), Qt::CaseInsensitive) == 0 : Video == vcH265))
        R += QStringLiteral("-tag:v hvc1 ");

    // The sound.
    if (Pass != 1 && !Sound.isEmpty()) {
        if (Copy.Audio)
            R += QStringLiteral("-c:a copy ");
        else
            R += (Audio == acOpus ? QStringLiteral("-c:a libopus ") : QStringLiteral("-c:a aac ")) +
                 QStringLiteral("-b:a ") + Num(AudioKbps(Prop)) + QStringLiteral("k ");
        // The one track kept of several becomes the default, whichever of them was before.
        if (Sound.size() == 1 && Streams.Audio.size() > 1)
            R += QStringLiteral("-disposition:a:0 default ");
    }
    R += SubtitleCodecs;
    if (Muxer == TMuxer::MP4 && Pass != 1) {
        // The location and the other tags of phones are written where MP4 readers find them;
        // a file for a video site starts playing before it is complete.
        R += QStringLiteral("-movflags +use_metadata_tags") +
             (Device == VideoSiteDevice ? QStringLiteral("+faststart ") : QStringLiteral(" "));
    }
    return R;
}
