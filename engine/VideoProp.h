#pragma once

#include "engine/cmProp.h"

#include <QSize>
#include <QString>

#include <cstdint>

class TxMediaInfo;

// Information about one source file, as the encoder tasks use it.
struct TVideoInfo
{
    bool bExists = false; // information was found
    quint32 Width = 0;    // pixels
    quint32 Height = 0;   // pixels
    double Duration = 0;  // play time as a day fraction (1.0 = 24 hours); only h:m:s are used
    quint32 Frames = 0;   // frame rate rounded to the nearest integer (halves to even)
    QString FrameRate;    // frame rate with two decimals and thousands grouping, e.g. "29.97"
    QString VideoCodec;   // codec names
    QString AudioCodec;

    // Hours * 3600 + minutes * 60 + seconds of Duration (days and fractions of a second ignored).
    int DurationSeconds() const;
};

struct TVideoSelection
{
    qint64 Start = 0;
    qint64 Finish = 0;
};

// MP3 variable bit rate settings.
struct TAudioVBR
{
    bool Used = false;
    int Minimum = 0;
    int Maximum = 256;
    int Quality = 0;
};

// One entry of the device table (index = DeviceID).
struct TDeviceInfo
{
    const char *Name;   // "iPhone"
    const char *Ext;    // default extension, without dot
    const char *Preset; // FFmpeg options of the device ("-f mp4 -s 480x320")
    // Today's devices have no fixed frame but a largest one: a picture within it keeps its size,
    // a larger one is scaled down whole (either way round, so a portrait clip fits too). 0 for
    // the older devices, whose frame is in Preset.
    int CapWidth = 0;
    int CapHeight = 0;
};

// The conversion target (container format or device profile) and every encoder option.
// The Show... properties tell the option panels which option groups apply to the current target.
class TVideoConvertProperties : public TCustomProperties
{
    Q_OBJECT
    Q_PROPERTY(int DeviceID READ DeviceID WRITE SetDeviceID)
    Q_PROPERTY(int Volume READ Volume WRITE SetVolume)
    Q_PROPERTY(int Rotate READ Rotate WRITE SetRotate)
    Q_PROPERTY(TVideoConvertType ConvertType READ ConvertType WRITE SetConvertType)
    Q_PROPERTY(TVideoResizeType ResizeType READ ResizeType WRITE SetResizeType)
    Q_PROPERTY(int ResizeWidth READ ResizeWidth WRITE SetResizeWidth)
    Q_PROPERTY(int ResizeHeight READ ResizeHeight WRITE SetResizeHeight)
    Q_PROPERTY(int VideoBitrate READ VideoBitrate WRITE SetVideoBitrate)
    Q_PROPERTY(TVideoCodec VideoCodec READ VideoCodec WRITE SetVideoCodec)
    Q_PROPERTY(QString FrameRate READ FrameRate WRITE SetFrameRate)
    Q_PROPERTY(TVideoEncodeQuality VideoEncodeQuality READ VideoEncodeQuality WRITE SetVideoEncodeQuality)
    Q_PROPERTY(TMPEGFormat MPEGFormat READ MPEGFormat WRITE SetMPEGFormat)
    Q_PROPERTY(TCinemascope Cinemascope READ Cinemascope WRITE SetCinemascope)
    Q_PROPERTY(int Threads READ Threads WRITE SetThreads)
    Q_PROPERTY(bool Deinterlace READ Deinterlace WRITE SetDeinterlace)
    Q_PROPERTY(int WebVideoQuality READ WebVideoQuality WRITE SetWebVideoQuality)
    Q_PROPERTY(TWebVideoFormat WebVideoFormat READ WebVideoFormat WRITE SetWebVideoFormat)
    Q_PROPERTY(int AudioBitrate READ AudioBitrate WRITE SetAudioBitrate)
    Q_PROPERTY(int AudioSampleRate READ AudioSampleRate WRITE SetAudioSampleRate)
    Q_PROPERTY(int AudioChannels READ AudioChannels WRITE SetAudioChannels)
    Q_PROPERTY(TAudioCodec AudioCodec READ AudioCodec WRITE SetAudioCodec)
    Q_PROPERTY(TWMAEncodeMode WMAEncodeMode READ WMAEncodeMode WRITE SetWMAEncodeMode)
    Q_PROPERTY(int WMAEncodeQuality READ WMAEncodeQuality WRITE SetWMAEncodeQuality)
    Q_PROPERTY(TEncoderSpeed EncoderSpeed READ EncoderSpeed WRITE SetEncoderSpeed)
    Q_PROPERTY(int SizeLimit READ SizeLimit WRITE SetSizeLimit)
    Q_PROPERTY(bool NeverBigger READ NeverBigger WRITE SetNeverBigger)
    Q_PROPERTY(bool NormaliseLoudness READ NormaliseLoudness WRITE SetNormaliseLoudness)
    Q_PROPERTY(QString AudioLanguage READ AudioLanguage WRITE SetAudioLanguage)
    Q_PROPERTY(TSubtitleMode SubtitleMode READ SubtitleMode WRITE SetSubtitleMode)
    Q_PROPERTY(QString SubtitleLanguage READ SubtitleLanguage WRITE SetSubtitleLanguage)
    Q_PROPERTY(bool ShowAudioProps READ ShowAudioProps)
    Q_PROPERTY(bool ShowAudioChannels READ ShowAudioChannels)
    Q_PROPERTY(bool ShowAudioBitrateMP3 READ ShowAudioBitrateMP3)
    Q_PROPERTY(bool ShowAudioBitrateWMA READ ShowAudioBitrateWMA)
    Q_PROPERTY(bool ShowAudio READ ShowAudio)
    Q_PROPERTY(bool ShowThreads READ ShowThreads)
    Q_PROPERTY(bool ShowVideoResize READ ShowVideoResize)
    Q_PROPERTY(bool ShowVideoMPEGResize READ ShowVideoMPEGResize)
    Q_PROPERTY(bool ShowVideoCodecFrame READ ShowVideoCodecFrame)
    Q_PROPERTY(bool ShowStream READ ShowStream)
    Q_PROPERTY(bool ShowVideoEdit READ ShowVideoEdit)
    Q_PROPERTY(bool ShowVideoQuality READ ShowVideoQuality)
    Q_PROPERTY(bool ShowTracks READ ShowTracks)
    Q_PROPERTY(bool ShowEncoderSpeed READ ShowEncoderSpeed)
    Q_PROPERTY(bool IsDestinationFile READ IsDestinationFile)
    Q_PROPERTY(bool WizardShowDevices READ WizardShowDevices)
    Q_PROPERTY(QString Resize READ GetResize WRITE SetResize)

public:
    // Value names are stored in favorites and form the type names: keep names and order.
    enum TVideoConvertType {
        vctAVI,
        vctMPEG,
        vctWMV,
        vctFLV,
        vctHomeDVD,
        vctHDVideo,
        vct3GP,
        vctVCD,
        vctDVD,
        vctPocket,
        vctMP3,
        vctRipDVD,
        vctYouTube,
        vctWebVideo,
        vctJoin,
        vctMP4,
        vct_iPod,
        vct_iPhone,
        vct_iPodTouch,
        vct_iPodNano,
        vct_iPad,
        vct_AppleTV,
        vctDevice,
        vctMKV,
        vctWebM,
        vctMP4HEVC,
        vctAV1
    };
    Q_ENUM(TVideoConvertType)
    enum TVideoResizeType { vrtNone, vrtResample };
    Q_ENUM(TVideoResizeType)
    enum TAudioCodec { acCopy, acAC3, acMP3, acAAC, acWMA, acPCM, acOpus };
    Q_ENUM(TAudioCodec)
    enum TVideoCodec { vcMP4, vc264, vcMP2, vcMP1, vcXVID, vcWMV, vcCopy, vcH265, vcVP9, vcAV1 };
    Q_ENUM(TVideoCodec)
    enum TWMAEncodeMode { wmaCBR, wmaVBR };
    Q_ENUM(TWMAEncodeMode)
    enum TVideoEncodeQuality { veqVeryHigh, veqHigh, veqNormal, veqFast };
    Q_ENUM(TVideoEncodeQuality)
    enum TMPEGFormat { mfDVD, mfSVCD, mfVCD };
    Q_ENUM(TMPEGFormat)
    // Television standard of MPEG output.
    enum TCinemascope { csNTSC, csPAL };
    Q_ENUM(TCinemascope)
    // What a web video target fetches: the best video, the best of at most 1080, 720 or 480 lines,
    // or the sound alone (the output is then an MP3 file, as the MP3 target makes it).
    enum TWebVideoFormat { wvfBest, wvf1080p, wvf720p, wvf480p, wvfSoundOnly };
    Q_ENUM(TWebVideoFormat)
    // How long the encoders of today's targets work on a picture: faster, a balance of time and
    // size, or longer for a smaller file of the same quality; or the encoder of the graphics
    // hardware, where one passed its test (see HardwareEncoders.h), else as balanced.
    enum TEncoderSpeed { esFaster, esBalanced, esSmaller, esHardware };
    Q_ENUM(TEncoderSpeed)
    // The subtitles of today's targets: kept as tracks, left out, or one track burnt into the
    // picture.
    enum TSubtitleMode { smKeep, smNone, smBurn };
    Q_ENUM(TSubtitleMode)

    static constexpr int DeviceCount = 24;
    // The first of today's devices (phones, smart TVs, video sites); the older ones come before.
    static constexpr int FirstTodayDevice = 18;
    static constexpr int SmallForSharingDevice = 23;
    static const TDeviceInfo Devices[DeviceCount];

    // Limits of the user's own encoder settings. A fixed video bit rate is 1 to 100,000 kbit/s
    // (0 means "not fixed"); a frame size side is 16 to 8192 pixels and even, as the 4:2:0
    // pictures of every codec the program writes need.
    static constexpr int MinVideoBitrate = 1;
    static constexpr int MaxVideoBitrate = 100000;
    static constexpr int MinFrameSide = 16;
    static constexpr int MaxFrameSide = 8192;
    static bool IsValidFrameSide(int Pixels);
    // The frame size a resize makes of a source of SourceWidth x SourceHeight pixels: both sides
    // as set, or one side as set and the other keeping the source's shape (even, at least
    // MinFrameSide). An empty size when no resize is set, or one side is set and the source's
    // size is unknown.
    QSize FrameSizeFor(int SourceWidth, int SourceHeight) const;
    // The codec the HD video target writes for the one chosen: each codec of its list; MPEG-4
    // for a copy (two passes need an encoder) or Windows Media (not offered there).
    static TVideoCodec HDVideoCodec(TVideoCodec Chosen)
    {
        Chosen = OlderTargetCodec(Chosen);
        return Chosen == vcCopy || Chosen == vcWMV ? vcMP4 : Chosen;
    }
    // The codec the older targets (AVI, MPEG, MP4 ...) write for one chosen: the codecs of today's
    // targets are not theirs, a setting brought by name gets H.264 and MP3 instead.
    static TVideoCodec OlderTargetCodec(TVideoCodec Chosen) { return Chosen >= vcH265 ? vc264 : Chosen; }
    static TAudioCodec OlderTargetCodec(TAudioCodec Chosen) { return Chosen == acOpus ? acMP3 : Chosen; }
    // A frame rate the encoders take as it is: empty ("keep the source's rate"), a positive
    // decimal number with "." as separator ("25", "29.97") or a ratio of two positive whole
    // numbers ("30000/1001"). Anything else - blanks, signs, words - is refused, because the
    // text goes into the encoder's command line.
    static bool IsValidFrameRate(const QString &Text);

    Q_INVOKABLE explicit TVideoConvertProperties(QObject *AParent = nullptr);
    ~TVideoConvertProperties() override;

    // "dev:<n>" selects vctDevice and device n (0..DeviceCount-1); any other text the type by name.
    // Raises EPropertyError "Invalid convert method: <Value>"; the current target is then unchanged.
    void SetConvertTypeStr(const QString &Value) override;
    QString GetConvertTypeCmd() const override;
    // Inserts the favorite's name, or for a device target without favorite the device's name:
    // "clip.mp4" becomes "clip (iPhone).mp4".
    QString ApproveDestination(const QString &FileName) const override;

    // 2 (vctWMV) for "wmv", 1 (vctMPEG) for "mpeg"/"mpg", else 0 (vctAVI); case ignored.
    static int ConvertTypeFromExt(const QString &Ext);
    // Media information of a file; bExists false (and the rest empty) when none can be read.
    // Never raises. Safe to call from any thread.
    static TVideoInfo GetVideoInfo(const QString &FileName);
    // The same record from media information already read; Loaded: the read succeeded.
    static TVideoInfo VideoInfoOf(const TxMediaInfo &Info, bool Loaded);
    // Output extension (without dot) of a conversion type; vctDevice gives "mp4".
    static QString DefaultExtOf(TVideoConvertType AType);
    // Frame size of MPEG output, such as "720x576".
    static QString MPEGFrameSize(TMPEGFormat AFormat, TCinemascope AStandard);
    // The television standard a new property set starts with: PAL under a Russian default locale.
    static TCinemascope DefaultCinemascope();
    // WMA table: more than one bit rate for the sample rate and channel count.
    static bool WMAHasBitrateChoice(int SampleRate, int Channels);
    // WMA table: more than one channel set for the sample rate. When false, *Channels (if given)
    // receives 1 when the first row's set allows mono, else 2 (also when no row matches).
    static bool WMAHasChannelChoice(int SampleRate, int *Channels = nullptr);

    // Information about the first source file of List, read on the first call that finds List
    // not empty and then kept.
    const TVideoInfo &VideoInfo();

    // --- published properties ---
    int DeviceID() const { return FDeviceID; }
    // Raises EPropertyError "Invalid convert method: <n>" for a number outside the device table.
    void SetDeviceID(int AValue);
    int Volume() const { return FVolume; }
    void SetVolume(int AValue) { FVolume = AValue; }
    int Rotate() const { return FRotate; }
    void SetRotate(int AValue) { FRotate = AValue; }
    TVideoConvertType ConvertType() const { return FConvertType; }
    void SetConvertType(TVideoConvertType AValue);
    TVideoResizeType ResizeType() const { return FResizeType; }
    void SetResizeType(TVideoResizeType AValue) { FResizeType = AValue; }
    int ResizeWidth() const { return FResizeWidth; }
    void SetResizeWidth(int AValue) { FResizeWidth = AValue; }
    int ResizeHeight() const { return FResizeHeight; }
    void SetResizeHeight(int AValue) { FResizeHeight = AValue; }
    int VideoBitrate() const { return FVideoBitrate; }
    // 0 or MinVideoBitrate..MaxVideoBitrate; raises EPropertyError "Invalid video bit rate: <n>"
    // otherwise and keeps the current value.
    void SetVideoBitrate(int AValue);
    TVideoCodec VideoCodec() const { return FVideoCodec; }
    void SetVideoCodec(TVideoCodec AValue) { FVideoCodec = AValue; }
    QString FrameRate() const { return FFrameRate; }
    // Raises EPropertyError "Invalid frame rate: <text>" for a text IsValidFrameRate refuses and
    // keeps the current value, so neither a favorite nor a value set by name can bring one in.
    void SetFrameRate(const QString &AValue);
    TVideoEncodeQuality VideoEncodeQuality() const { return FVideoEncodeQuality; }
    void SetVideoEncodeQuality(TVideoEncodeQuality AValue) { FVideoEncodeQuality = AValue; }
    TMPEGFormat MPEGFormat() const { return FMPEGFormat; }
    void SetMPEGFormat(TMPEGFormat AValue);
    TCinemascope Cinemascope() const { return FCinemascope; }
    void SetCinemascope(TCinemascope AValue);
    int Threads() const { return FThreads; }
    void SetThreads(int AValue) { FThreads = AValue; }
    bool Deinterlace() const { return FDeinterlace; }
    void SetDeinterlace(bool AValue) { FDeinterlace = AValue; }
    int WebVideoQuality() const { return FWebVideoQuality; }
    void SetWebVideoQuality(int AValue) { FWebVideoQuality = AValue; }
    TWebVideoFormat WebVideoFormat() const { return FWebVideoFormat; }
    void SetWebVideoFormat(TWebVideoFormat AValue);
    // A web video target that keeps the sound alone.
    bool IsWebSoundOnly() const { return IsWebTarget() && FWebVideoFormat == wvfSoundOnly; }
    int AudioBitrate() const { return FAudioBitrate; }
    void SetAudioBitrate(int AValue) { FAudioBitrate = AValue; }
    int AudioSampleRate() const { return FAudioSampleRate; }
    void SetAudioSampleRate(int AValue) { FAudioSampleRate = AValue; }
    int AudioChannels() const { return FAudioChannels; }
    void SetAudioChannels(int AValue) { FAudioChannels = AValue; }
    TAudioCodec AudioCodec() const { return FAudioCodec; }
    void SetAudioCodec(TAudioCodec AValue) { FAudioCodec = AValue; }
    TWMAEncodeMode WMAEncodeMode() const { return FWMAEncodeMode; }
    void SetWMAEncodeMode(TWMAEncodeMode AValue) { FWMAEncodeMode = AValue; }
    int WMAEncodeQuality() const { return FWMAEncodeQuality; }
    void SetWMAEncodeQuality(int AValue) { FWMAEncodeQuality = AValue; }
    TEncoderSpeed EncoderSpeed() const { return FEncoderSpeed; }
    void SetEncoderSpeed(TEncoderSpeed AValue) { FEncoderSpeed = AValue; }
    // The most megabytes a file of the size-limited device may have (1 to 4000); raises
    // EPropertyError "Invalid size limit: <n>" otherwise and keeps the current value.
    int SizeLimit() const { return FSizeLimit; }
    // An output larger than its source is not kept (its streams are copied, or the file is left
    // unconverted); unless chosen, on for today's targets and off for the older ones.
    bool NeverBigger() const { return FNeverBigger < 0 ? IsTodayTargetType() : FNeverBigger > 0; }
    void SetNeverBigger(bool AValue) { FNeverBigger = AValue ? 1 : 0; }
    // The sound is brought to one loudness (the targets written through the MEncoder-style
    // command line; on unless turned off).
    bool NormaliseLoudness() const { return FNormaliseLoudness; }
    void SetNormaliseLoudness(bool AValue) { FNormaliseLoudness = AValue; }
    void SetSizeLimit(int AValue);
    static constexpr int MaxSizeLimit = 4000;
    // The one sound language today's targets keep (an ISO 639 code such as "de" or "ger", or the
    // language's English name); empty keeps every track.
    QString AudioLanguage() const { return FAudioLanguage; }
    void SetAudioLanguage(const QString &AValue) { FAudioLanguage = AValue.trimmed(); }
    TSubtitleMode SubtitleMode() const { return FSubtitleMode; }
    void SetSubtitleMode(TSubtitleMode AValue) { FSubtitleMode = AValue; }
    // The language of the subtitles fetched with a web video ("de", "pt-BR"); empty: the
    // program's language.
    QString SubtitleLanguage() const { return FSubtitleLanguage; }
    void SetSubtitleLanguage(const QString &AValue) { FSubtitleLanguage = AValue.trimmed(); }

    bool ShowAudioProps() const;
    // With WMA and no channel choice this also sets AudioChannels to the one allowed set.
    bool ShowAudioChannels();
    bool ShowAudioBitrateMP3() const;
    bool ShowAudioBitrateWMA() const;
    bool ShowAudio() const;
    bool ShowThreads() const;
    bool ShowVideoResize() const;
    bool ShowVideoMPEGResize() const;
    bool ShowVideoCodecFrame() const;
    bool ShowStream() const;
    bool ShowVideoEdit() const;
    bool ShowVideoQuality() const;
    // Today's targets: the sound language, the subtitles and the encoder speed.
    bool ShowTracks() const { return IsTodayTargetType(); }
    bool ShowEncoderSpeed() const { return IsTodayTargetType(); }
    bool IsDestinationFile() const;
    // A web video target (YouTube or any web video): its sources are web addresses, downloaded
    // before they are converted.
    bool IsWebTarget() const;
    // The target converts web addresses: the web targets (addresses only) and today's targets.
    bool TakesWebAddresses() const { return IsWebTarget() || IsTodayTargetType(); }
    bool WizardShowDevices() const;

    // "<width>x<height>"; writing it selects vrtResample.
    QString GetResize() const;
    void SetResize(const QString &Value);

    // --- public, not published ---
    QString LangCode() const { return FLangCode; }
    void SetLangCode(const QString &AValue) { FLangCode = AValue; }
    QString DVDPath() const { return FDVDPath; }
    void SetDVDPath(const QString &AValue) { FDVDPath = AValue; }
    QString DVDTitle() const { return FDVDTitle; }
    void SetDVDTitle(const QString &AValue) { FDVDTitle = AValue; }
    int DVDSubID() const { return FDVDSubID; }
    void SetDVDSubID(int AValue) { FDVDSubID = AValue; }
    bool JoinVideo() const { return FJoinVideo; }
    void SetJoinVideo(bool AValue) { FJoinVideo = AValue; }
    QString JoinFile() const { return FJoinFile; }
    void SetJoinFile(const QString &AValue) { FJoinFile = AValue; }

    TVideoSelection Selection;
    TAudioVBR AudioVBR;

private:
    void ApplyMPEGFrameSize();
    // A new format or a device from FirstTodayDevice on.
    bool IsTodayTargetType() const;

    TVideoConvertType FConvertType = vctAVI;
    int FResizeHeight = 0;
    int FResizeWidth = 0;
    TVideoResizeType FResizeType = vrtNone;
    int FAudioBitrate = 0;
    QString FFrameRate;
    int FVideoBitrate = 0;
    TAudioCodec FAudioCodec = acMP3;
    TVideoCodec FVideoCodec = vc264;
    int FDeviceID = 0;
    int FAudioSampleRate = 0;
    int FAudioChannels = 0;
    TWMAEncodeMode FWMAEncodeMode = wmaCBR;
    int FWMAEncodeQuality = 90;
    TVideoEncodeQuality FVideoEncodeQuality = veqHigh;
    TMPEGFormat FMPEGFormat = mfDVD;
    TCinemascope FCinemascope = csNTSC;
    int FThreads = 0;
    bool FDeinterlace = false;
    QString FLangCode;
    QString FDVDPath;
    int FVolume = 0;
    bool FVideoInfoLoaded = false;
    TVideoInfo FVideoInfo;
    QString FDVDTitle;
    int FRotate = -1;
    bool FJoinVideo = false;
    int FWebVideoQuality = -1;
    TWebVideoFormat FWebVideoFormat = wvfBest;
    TEncoderSpeed FEncoderSpeed = esBalanced;
    int FSizeLimit = 25;
    int FNeverBigger = -1; // -1: as the target has it
    bool FNormaliseLoudness = true;
    QString FAudioLanguage;
    TSubtitleMode FSubtitleMode = smKeep;
    QString FSubtitleLanguage;
    int FDVDSubID = -1;
    QString FJoinFile;
};

using TVideoConvertType = TVideoConvertProperties::TVideoConvertType;
using TVideoResizeType = TVideoConvertProperties::TVideoResizeType;
using TAudioCodec = TVideoConvertProperties::TAudioCodec;
using TVideoCodec = TVideoConvertProperties::TVideoCodec;
using TWMAEncodeMode = TVideoConvertProperties::TWMAEncodeMode;
using TVideoEncodeQuality = TVideoConvertProperties::TVideoEncodeQuality;
using TMPEGFormat = TVideoConvertProperties::TMPEGFormat;
using TCinemascope = TVideoConvertProperties::TCinemascope;
using TEncoderSpeed = TVideoConvertProperties::TEncoderSpeed;
using TSubtitleMode = TVideoConvertProperties::TSubtitleMode;
using enum TVideoConvertProperties::TVideoConvertType;
using enum TVideoConvertProperties::TVideoResizeType;
using enum TVideoConvertProperties::TAudioCodec;
using enum TVideoConvertProperties::TVideoCodec;
using enum TVideoConvertProperties::TWMAEncodeMode;
using enum TVideoConvertProperties::TVideoEncodeQuality;
using enum TVideoConvertProperties::TMPEGFormat;
using enum TVideoConvertProperties::TCinemascope;
using enum TVideoConvertProperties::TEncoderSpeed;
using enum TVideoConvertProperties::TSubtitleMode;
