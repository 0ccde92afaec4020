/*
 * Holds the conversion target and its encoder options, reads the first source's media facts and
 * tells the option panels which groups apply. SetConvertType, SetDeviceID, SetMPEGFormat,
 * SetCinemascope and SetWebVideoFormat each work out DefaultExt and, for MPEG output, the resize
 * frame again from the fields already set, so a later setter sees the changes of an earlier one.
 * The setters that check a value raise EPropertyError before they assign anything. The WMA table
 * below answers which bit rates and channel counts the WMA panel offers for a sample rate.
 */
#include "engine/VideoProp.h"

#include "files/FileList.h"
#include "media/xMediaInfo.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

// Frame sizes are written with a plain "x" so that the size can be read back from the preset.
const TDeviceInfo TVideoConvertProperties::Devices[TVideoConvertProperties::DeviceCount] = {
    {"iPod Classic", "mp4", "-f mp4 -aspect 4:3 -s 320x240"},
    {"iPhone", "mp4", "-f mp4 -s 480x320"},
    {"iPod Touch", "mp4", "-f mp4 -s 480x320"},
    {"iPod Nano", "mp4", "-f mp4 -s 240x376"},
    {"iPad", "mp4", "-f mp4 -s 1024x768"},
    {"Apple TV", "mp4", "-f mp4 -s 640x480 -aspect 4:3"},
    {"HTC", "mp4", "-f mp4 -s 800:480"},
    {"Nexus", "mp4", "-f mp4 -s 800:480"},
    {"Nokia", "mp4", "-f mp4 -s 320x240 -aspect 4:3"},
    {"Blackberry", "mp4", "-f mp4 -s 320x240 -aspect 4:3"},
    {"iRiver", "mp4", "-f mp4 -s 320x240 -aspect 4:3"},
    {"Creative Zen", "mp4", "-f mp4 -s 400x240"},
    {"Zune", "mp4", "-f mp4 -s 480x272"},
    {"Archos", "mp4", "-f mp4 -s 320x240 -aspect 4:3"},
    {"Archos 7", "mp4", "-f mp4 -s 800x480"},
    {"XBox 360", "mp4", "-f mp4 -s 640x480"},
    {"Sony PS3", "mp4", "-f mp4"},
    {"Sony PSP", "psp", "-f mp4 -s 480x320"},
    {"Phone (H.264 1080p)", "mp4", "-f mp4", 1920, 1080},
    {"iPhone and iPad (HEVC 4K)", "mp4", "-f mp4", 3840, 2160},
    {"Android phone (H.264/H.265)", "mp4", "-f mp4", 1920, 1080},
    {"Smart TV 4K (HEVC)", "mp4", "-f mp4", 3840, 2160},
    {"Video site upload (H.264 high quality)", "mp4", "-f mp4", 3840, 2160},
    {"Small for sharing", "mp4", "-f mp4", 1280, 720},
};

namespace {

// WMA encoder table: for each sample rate the offered bit rates and the channel counts each allows
// (bit c of Channels set = c channels allowed). Rows by rate ascending, then bit rate ascending.
struct TWMARow
{
    int Rate;
    int Kbps;
    // A bit mask indexed by channel count, tested through AllowsChannels.
    unsigned Channels;
};

// The bit index is the channel count itself: Mono is 1u << 1 for one channel, Stereo 1u << 2 for
// two; bit 0 is never set, so zero channels match no row.
constexpr unsigned Mono = 1u << 1;
constexpr unsigned Stereo = 1u << 2;

// Example: at 44100 Hz the stereo rows give eight bit rates (32 to 192), while mono gets only 32
// and 48.
constexpr TWMARow WMATable[] = {
    {8000, 5, Mono},
    {8000, 6, Mono},
    {8000, 8, Mono},
    {8000, 12, Stereo},
    {11025, 8, Mono},
    {11025, 10, Mono},
    {16000, 10, Mono},
    {16000, 12, Mono},
    {16000, 16, Mono | Stereo},
    {16000, 20, Stereo},
    {22050, 16, Mono},
    {22050, 20, Mono | Stereo},
    {22050, 22, Stereo},
    {22050, 32, Stereo},
    {32000, 20, Mono},
    {32000, 32, Stereo},
    {32000, 40, Stereo},
    {32000, 48, Stereo},
    {44100, 32, Mono | Stereo},
    {44100, 48, Mono | Stereo},
    {44100, 64, Stereo},
    {44100, 80, Stereo},
    {44100, 96, Stereo},
    {44100, 128, Stereo},
    {44100, 160, Stereo},
    {44100, 192, Stereo},
    {48000, 128, Stereo},
    {48000, 160, Stereo},
    {48000, 192, Stereo},
};
// Adding or removing a row fails to compile until this count is changed too.
static_assert(std::size(WMATable) == 29);

// Counts outside 0..7 return false before the shift, so a negative or large value never shifts 1u
// by an out-of-range amount; Channels 2 tests 1u << 2, the Stereo bit.
bool AllowsChannels(const TWMARow &Row, int Channels)
{
    return Channels >= 0 && Channels <= 7 && (Row.Channels & (1u << Channels)) != 0;
}

// Guards every Devices[] index taken from outside; SetDeviceID and the "dev:" path of
// SetConvertTypeStr both check with it.
bool IsDeviceIndex(int Index)
{
    return Index >= 0 && Index < TVideoConvertProperties::DeviceCount;
}

} // namespace

// Whole days are dropped by std::floor. Example: Duration 1.5 leaves the fraction 0.5, which gives
// 43,200,000 ms and 43200 s (12 hours).
int TVideoInfo::DurationSeconds() const
{
    // Time of day of the day fraction, to the millisecond, as a date-time value is decoded.
    const double Fraction = Duration - std::floor(Duration);
    qint64 Ms = std::llround(Fraction * 86400000.0);
    // A fraction just below 1 rounds to a full day of milliseconds; it wraps to midnight, 0, so
    // the result stays below 86400.
    if (Ms >= 86400000)
        Ms = 0;
    // Integer division drops the milliseconds: 1999 ms gives 1 s.
    return static_cast<int>(Ms / 1000);
}

TVideoConvertProperties::TVideoConvertProperties(QObject *AParent)
    : TCustomProperties(AParent), FCinemascope(DefaultCinemascope())
{
    // "avi" is DefaultExtOf(vctAVI), matching FConvertType's starting value.
    DefaultExt = QStringLiteral("avi");
    FIgnoreProps += QStringLiteral("audiocodec;audiobitrate;audiochannels;"
                                   "resize;resizetype;resizewidth;cinemascope;mpegformat;"
                                   "videocodec;cmdvideobitrate;cmdvideoquality;cmdframerate;wizardshowdevices;"
                                   "deviceid;");
}

TVideoConvertProperties::~TVideoConvertProperties() = default;

TVideoConvertProperties::TCinemascope TVideoConvertProperties::DefaultCinemascope()
{
    // Russian is the one locale whose users get PAL by default.
    return QLocale::system().language() == QLocale::Russian ? csPAL : csNTSC;
}

QString TVideoConvertProperties::DefaultExtOf(TVideoConvertType AType)
{
    switch (AType) {
    case vctMPEG:
        return QStringLiteral("mpg");
    case vctWMV:
        return QStringLiteral("wmv");
    case vctFLV:
        return QStringLiteral("flv");
    case vct3GP:
        return QStringLiteral("3gp");
    case vctVCD:
        return QStringLiteral("vcd");
    case vctDVD:
        return QStringLiteral("vob");
    case vctMP3:
        return QStringLiteral("mp3");
    case vctMKV:
        return QStringLiteral("mkv");
    case vctWebM:
        return QStringLiteral("webm");
    case vctAVI:
    case vctHomeDVD:
    case vctHDVideo:
    case vctPocket:
    case vctRipDVD:
    case vctYouTube:
    case vctWebVideo:
    case vctJoin:
        return QStringLiteral("avi");
    default:
        return QStringLiteral("mp4");
    }
}

QString TVideoConvertProperties::MPEGFrameSize(TMPEGFormat AFormat, TCinemascope AStandard)
{
    const bool Pal = AStandard == csPAL;
    switch (AFormat) {
    case mfSVCD:
        return Pal ? QStringLiteral("480x576") : QStringLiteral("480x480");
    case mfVCD:
        return Pal ? QStringLiteral("352x288") : QStringLiteral("352x240");
    case mfDVD:
    default:
        return Pal ? QStringLiteral("720x576") : QStringLiteral("720x480");
    }
}

// Order matters: the extension is set first, then MPEG output rewrites the resize frame and MP3
// output forces the MP3 sound codec. For vctDevice, FDeviceID is always in range, since it starts
// at 0 and SetDeviceID checks it.
void TVideoConvertProperties::SetConvertType(TVideoConvertType AValue)
{
    FConvertType = AValue;
    // A device target takes the extension of the selected device.
    DefaultExt = AValue == vctDevice ? QString::fromLatin1(Devices[FDeviceID].Ext) : DefaultExtOf(AValue);
    // Switching to MPEG replaces any resize the user set with the format's frame and turns
    // resampling on.
    if (AValue == vctMPEG)
        ApplyMPEGFrameSize();
    else if (AValue == vctMP3)
        FAudioCodec = acMP3;
    // This comes last so that it wins over the extension set above: a sound-only web target writes
    // "mp3".
    if (IsWebSoundOnly())
        DefaultExt = DefaultExtOf(vctMP3);
}

// Only web targets change extension here. Example: vctYouTube with wvfSoundOnly gives "mp3"; back
// to wvfBest it gives DefaultExtOf(vctYouTube), "avi".
void TVideoConvertProperties::SetWebVideoFormat(TWebVideoFormat AValue)
{
    FWebVideoFormat = AValue;
    if (IsWebTarget())
        DefaultExt = DefaultExtOf(IsWebSoundOnly() ? vctMP3 : FConvertType);
}

bool TVideoConvertProperties::IsValidFrameSide(int Pixels)
{
    // Example: 720 passes, 721 is odd and 8 is below MinFrameSide.
    return Pixels >= MinFrameSide && Pixels <= MaxFrameSide && Pixels % 2 == 0;
}

bool TVideoConvertProperties::IsValidFrameRate(const QString &Text)
{
    // Empty means the source's own rate.
    if (Text.isEmpty())
        return true;
    static const QRegularExpression Decimal(QStringLiteral("^([0-9]{1,6})(\\.[0-9]{1,6})?$"));
    static const QRegularExpression Ratio(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    // "0" or "0.0" matches the decimal pattern but is refused by the test for a positive value; a
    // text holding "/" fails this pattern and is tried as a ratio.
    if (Decimal.match(Text).hasMatch())
        return Text.toDouble() > 0;
    const QRegularExpressionMatch M = Ratio.match(Text);
    // Nine digits at most keep each part well within qlonglong, so toLongLong cannot overflow and
    // "> 0" only refuses zeros such as "0/1".
    return M.hasMatch() && M.captured(1).toLongLong() > 0 && M.captured(2).toLongLong() > 0;
}

QSize TVideoConvertProperties::FrameSizeFor(int SourceWidth, int SourceHeight) const
{
    // SetResize with unreadable text leaves resampling on at 0x0, which falls into this empty
    // result.
    if (FResizeType != vrtResample || (FResizeWidth <= 0 && FResizeHeight <= 0))
        return QSize();
    // Both sides set are returned as they stand, without the evenness or limit checks.
    if (FResizeWidth > 0 && FResizeHeight > 0)
        return QSize(FResizeWidth, FResizeHeight);
    // One side set but no usable source size gives no size at all.
    if (SourceWidth <= 0 || SourceHeight <= 0)
        return QSize();
    // The other side in the source's proportion, to the nearest even number within the limits.
    const auto Other = [](int Given, int Along, int Across) {
        // Halving before rounding and doubling after gives the nearest even number. Example: width
        // 500 on a 1920x1080 source gives 281.25, halved 140.625, rounded 141, so the height is
        // 282. Along is positive here, checked above.
        const int Side = 2 * int(std::lround(double(Given) * Across / Along / 2.0));
        // Example: width 16 on a 16x10000 source asks for 10000 and is clamped to 8192.
        return qBound(MinFrameSide, Side, MaxFrameSide);
    };
    return FResizeWidth > 0 ? QSize(FResizeWidth, Other(FResizeWidth, SourceWidth, SourceHeight))
                            : QSize(Other(FResizeHeight, SourceHeight, SourceWidth), FResizeHeight);
}

void TVideoConvertProperties::SetFrameRate(const QString &AValue)
{
    if (!IsValidFrameRate(AValue))
        throw EPropertyError(QStringLiteral("Invalid frame rate: ") + AValue);
    FFrameRate = AValue;
}

void TVideoConvertProperties::SetVideoBitrate(int AValue)
{
    // 0 passes and means "not fixed"; any other value outside 1..100000 is refused.
    if (AValue != 0 && (AValue < MinVideoBitrate || AValue > MaxVideoBitrate))
        throw EPropertyError(QStringLiteral("Invalid video bit rate: ") + QString::number(AValue));
    FVideoBitrate = AValue;
}

void TVideoConvertProperties::SetSizeLimit(int AValue)
{
    // Unlike the bit rate, 0 is refused here.
    if (AValue < 1 || AValue > MaxSizeLimit)
        throw EPropertyError(QStringLiteral("Invalid size limit: ") + QString::number(AValue));
    FSizeLimit = AValue;
}

void TVideoConvertProperties::SetDeviceID(int AValue)
{
    // A number from a bad favorite or description entry must not index past the device table.
    if (!IsDeviceIndex(AValue))
        throw EPropertyError(QStringLiteral("Invalid convert method: ") + QString::number(AValue));
    FDeviceID = AValue;
    // When the target is not a device, the extension is taken from FDeviceID later, when
    // SetConvertType selects vctDevice.
    if (FConvertType == vctDevice)
        DefaultExt = QString::fromLatin1(Devices[AValue].Ext);
}

void TVideoConvertProperties::SetMPEGFormat(TMPEGFormat AValue)
{
    FMPEGFormat = AValue;
    // The frame size follows the format only for MPEG output; other targets keep their own size.
    if (FConvertType == vctMPEG)
        ApplyMPEGFrameSize();
}

void TVideoConvertProperties::SetCinemascope(TCinemascope AValue)
{
    FCinemascope = AValue;
    if (FConvertType == vctMPEG)
        ApplyMPEGFrameSize();
}

void TVideoConvertProperties::ApplyMPEGFrameSize()
{
    // Going through SetResize also selects vrtResample and sets both sides, e.g. DVD under NTSC
    // gives 720x480.
    SetResize(MPEGFrameSize(FMPEGFormat, FCinemascope));
}

void TVideoConvertProperties::SetConvertTypeStr(const QString &Value)
{
    if (!Value.startsWith(QLatin1String("dev:"))) {
        TCustomProperties::SetConvertTypeStr(Value);
        return;
    }
    // Checked before anything changes, so a bad number leaves the current target in place.
    bool Ok = false;
    // "dev:" with nothing after it, or "dev:x", leaves Ok false; "dev:24" parses but fails
    // IsDeviceIndex.
    const int Device = Value.mid(4).toInt(&Ok, 10);
    if (!Ok || !IsDeviceIndex(Device))
        throw EPropertyError(QStringLiteral("Invalid convert method: ") + Value);
    // SetConvertType first takes the extension of the old device; SetDeviceID then replaces it
    // with the new device's, as the target is now vctDevice.
    SetConvertType(vctDevice);
    SetDeviceID(Device);
}

QString TVideoConvertProperties::GetConvertTypeCmd() const
{
    // Written in the form SetConvertTypeStr reads back.
    if (FConvertType == vctDevice)
        return QStringLiteral("dev:") + QString::number(FDeviceID);
    return TCustomProperties::GetConvertTypeCmd();
}

QString TVideoConvertProperties::ApproveDestination(const QString &FileName) const
{
    const QString Result = TCustomProperties::ApproveDestination(FileName);
    // The device name is added only when FileNamePostfix is empty.
    if (FConvertType == vctDevice && FileNamePostfix().isEmpty())
        return InsertPostfix(Result, QString::fromLatin1(Devices[FDeviceID].Name));
    return Result;
}

// Only these three are recognised; "mp4" and "mkv" also give vctAVI.
int TVideoConvertProperties::ConvertTypeFromExt(const QString &Ext)
{
    if (Ext.toLower() == QLatin1String("wmv"))
        return vctWMV;
    if (Ext.compare(QLatin1String("mpeg"), Qt::CaseInsensitive) == 0 ||
        Ext.compare(QLatin1String("mpg"), Qt::CaseInsensitive) == 0)
        return vctMPEG;
    return vctAVI;
}

TVideoInfo TVideoConvertProperties::GetVideoInfo(const QString &FileName)
{
    // A new TxMediaInfo for each call, so no state is shared between calls.
    TxMediaInfo Info;
    const bool Loaded = Info.Load(FileName);
    return VideoInfoOf(Info, Loaded);
}

TVideoInfo TVideoConvertProperties::VideoInfoOf(const TxMediaInfo &Info, bool Loaded)
{
    TVideoInfo Result;
    if (!Loaded)
        return Result;
    Result.bExists = true;
    Result.Duration = Info.PlayTime();
    // Negative sizes become 0 before the cast, so -1 cannot turn into a huge unsigned width.
    Result.Width = static_cast<quint32>(qMax(0, Info.Video().Width()));
    Result.Height = static_cast<quint32>(qMax(0, Info.Video().Height()));
    // std::nearbyint rounds halves to the even integer in the default rounding mode.
    const double Rate = Info.Video().FrameRate();
    // The range test keeps the cast within quint32 and also sends NaN to 0, since every comparison
    // with NaN is false. Example: 29.97 gives 30, 24.5 gives 24.
    Result.Frames = Rate > 0 && Rate < 1e9 ? static_cast<quint32>(std::nearbyint(Rate)) : 0;
    Result.FrameRate = FormatFrameRate(Rate);
    Result.VideoCodec = Info.Video().Codec();
    Result.AudioCodec = Info.Audio().Codec();
    return Result;
}

const TVideoInfo &TVideoConvertProperties::VideoInfo()
{
    // Read once, when the list first has an entry; an empty list leaves the next read to try again.
    if (!FVideoInfoLoaded && List()->Count() > 0) {
        FVideoInfo = GetVideoInfo(List()->FullPath(0));
        FVideoInfoLoaded = true;
    }
    return FVideoInfo;
}

bool TVideoConvertProperties::WMAHasBitrateChoice(int SampleRate, int Channels)
{
    int First = -1;
    // Returns true at the second distinct bit rate among the matching rows. Example: 8000 Hz mono
    // matches 5 then 6, so true; 8000 Hz stereo matches only 12 and 32000 Hz mono only 20, so
    // false. An unknown rate matches nothing and gives false.
    for (const TWMARow &Row : WMATable) {
        if (Row.Rate != SampleRate || !AllowsChannels(Row, Channels))
            continue;
        if (First < 0)
            First = Row.Kbps;
        else if (Row.Kbps != First)
            return true;
    }
    return false;
}

bool TVideoConvertProperties::WMAHasChannelChoice(int SampleRate, int *Channels)
{
    bool Found = false;
    unsigned First = 0;
    // Whole channel sets are compared, not single counts. Example: at 16000 Hz the third row (Mono
    // | Stereo) differs from Mono, so true; at 11025 Hz every row is Mono, so false with *Channels
    // 1; at 48000 Hz all are Stereo, giving 2.
    for (const TWMARow &Row : WMATable) {
        if (Row.Rate != SampleRate)
            continue;
        if (!Found) {
            First = Row.Channels;
            Found = true;
        } else if (Row.Channels != First) {
            return true;
        }
    }
    if (Channels)
        *Channels = (First & Mono) ? 1 : 2;
    return false;
}

bool TVideoConvertProperties::ShowAudioProps() const
{
    return FAudioCodec == acMP3 || FAudioCodec == acWMA || FAudioCodec == acPCM;
}

// Not const: for WMA it writes FAudioChannels through the pointer. Example: at 11025 Hz it sets 1
// and returns false.
bool TVideoConvertProperties::ShowAudioChannels()
{
    if (!ShowAudioProps())
        return false;
    if (FAudioCodec != acWMA)
        return true;
    // Without a choice the one allowed channel count is selected.
    return WMAHasChannelChoice(FAudioSampleRate, &FAudioChannels);
}

bool TVideoConvertProperties::ShowAudioBitrateMP3() const
{
    return FAudioCodec == acMP3;
}

bool TVideoConvertProperties::ShowAudioBitrateWMA() const
{
    // Reads FAudioChannels, which ShowAudioChannels may have just changed. Example: at 48000 Hz
    // with 1 channel no row matches, so false; once ShowAudioChannels has set 2, the rows 128, 160
    // and 192 give true.
    return FAudioCodec == acWMA && WMAHasBitrateChoice(FAudioSampleRate, FAudioChannels);
}

bool TVideoConvertProperties::IsTodayTargetType() const
{
    // Relies on the enum order: vctMKV and every value after it (WebM, MP4HEVC, AV1) count as
    // today's. Device 17 (Sony PSP) does not, device 18 does.
    return FConvertType >= vctMKV || (FConvertType == vctDevice && FDeviceID >= FirstTodayDevice);
}

bool TVideoConvertProperties::ShowAudio() const
{
    // MP4 offers AAC beside its MP3; today's formats offer the sound codecs they hold (their
    // devices write AAC alone).
    return FConvertType == vctAVI || FConvertType == vctMP4 || FConvertType == vctMKV || FConvertType == vctAV1;
}

bool TVideoConvertProperties::ShowThreads() const
{
    // Only AVI and MPEG output, and not when the video is Windows Media or copied.
    return (FConvertType == vctAVI || FConvertType == vctMPEG) && FVideoCodec != vcWMV && FVideoCodec != vcCopy;
}

bool TVideoConvertProperties::ShowVideoResize() const
{
    switch (FConvertType) {
    case vctMKV:
    case vctWebM:
    case vctMP4HEVC:
    case vctAV1:
    case vctAVI:
    case vctWMV:
    case vctFLV:
    case vctHDVideo:
    case vctRipDVD:
        return true;
    default:
        return false;
    }
}

bool TVideoConvertProperties::ShowVideoMPEGResize() const
{
    // Only DVD-format MPEG offers a resize; SVCD and VCD keep their fixed frame.
    return FConvertType == vctMPEG && FMPEGFormat == mfDVD;
}

bool TVideoConvertProperties::ShowVideoCodecFrame() const
{
    // Today's targets: their codecs, the quality marks and the encoder speed.
    if (IsTodayTargetType())
        return true;
    switch (FConvertType) {
    case vctAVI:
    case vctHDVideo:
    case vctYouTube:
    case vctWebVideo:
        return true;
    default:
        return false;
    }
}

bool TVideoConvertProperties::ShowStream() const
{
    return FConvertType == vctAVI || IsTodayTargetType();
}

bool TVideoConvertProperties::ShowVideoEdit() const
{
    return ShowStream() || ShowVideoResize() || ShowTracks();
}

bool TVideoConvertProperties::ShowVideoQuality() const
{
    return FConvertType == vctAVI || IsTodayTargetType();
}

bool TVideoConvertProperties::IsDestinationFile() const
{
    // A single source, or a DVD rip or web target whatever the number of files.
    return FileCount() == 1 || FConvertType == vctRipDVD || IsWebTarget();
}

bool TVideoConvertProperties::IsWebTarget() const
{
    return FConvertType == vctYouTube || FConvertType == vctWebVideo;
}

bool TVideoConvertProperties::WizardShowDevices() const
{
    return FConvertType == vctDevice;
}

QString TVideoConvertProperties::GetResize() const
{
    // Both sides are written even with resizing off, e.g. "0x0".
    return QString::number(FResizeWidth) + u'x' + QString::number(FResizeHeight);
}

void TVideoConvertProperties::SetResize(const QString &Value)
{
    FResizeType = vrtResample;
    // The separator is case-insensitive, so "720X576" reads as 720x576.
    const int Sep = Value.indexOf(u'x', 0, Qt::CaseInsensitive);
    const QString WidthText = Sep < 0 ? Value : Value.left(Sep);
    bool Ok = false;
    int Width = WidthText.toInt(&Ok, 10);
    if (!Ok)
        Width = 0;
    // Without a separator both sides take the one number: "640" gives 640x640.
    int Height = Width;
    if (Sep >= 0) {
        QString HeightText = Value.mid(Sep + 1);
        const int Next = HeightText.indexOf(u'x', 0, Qt::CaseInsensitive);
        if (Next >= 0)
            HeightText.truncate(Next);
        const int H = HeightText.toInt(&Ok, 10);
        if (Ok)
            Height = H;
    }
    FResizeWidth = Width;
    FResizeHeight = Height;
}
