#pragma once

#include "engine/VideoProp.h"

#include <QList>
#include <QString>

#include <memory>

class TxMediaInfo;

// The targets of today's players: Matroska, WebM, MP4 with HEVC, AV1, and the devices from
// FirstTodayDevice on (phones, tablets, smart TVs, video sites, a size-limited file to share).
// They are written by the FFmpeg task with constant quality, keep every sound and subtitle track
// their container holds, and copy the streams that already fit instead of encoding them again.

// One sound or subtitle track of a source, in the order of its kind (the n-th track of a kind is
// ffmpeg's stream "0:a:n" or "0:s:n").
struct TSourceTrack
{
    QString Format;   // as the media information names it: "AAC", "Opus", "UTF-8", "ASS", "PGS" ...
    QString Language; // the language's English name ("German"); empty when the track names none
    bool Default = false;
};

// What today's targets need to know of a source.
struct TSourceStreams
{
    bool Known = false;  // the media information could be read
    QString VideoFormat; // "AVC", "HEVC", "VP9", "AV1" ...; empty without a picture
    int Width = 0;       // as stored, before any rotation
    int Height = 0;
    double Seconds = 0; // play time with its fractions; 0 when unknown
    // The container's edit list shows less of the picture than it stores (leading frames only
    // needed to decode the next ones): a copy into Matroska or WebM, which keep no edit list,
    // would show them too.
    bool VideoTrimmed = false;
    // The container turns the stored picture for display (a phone held upright): Matroska and
    // WebM hold no such turn, so the picture is turned by encoding it.
    bool VideoRotated = false;
    // The picture's packets do not parse (see PictureCheckArgs): a copy would carry the damage
    // that encoding leaves behind.
    bool VideoDamaged = false;
    qint64 FileBytes = 0;
    QList<TSourceTrack> Audio;
    QList<TSourceTrack> Text;
    // A subtitle file beside the source with the source's base name (".srt", then ".ass");
    // empty when there is none.
    QString ExternalSubtitle;

    // From the report of the media information; SourceFile for the file beside it.
    static TSourceStreams Of(const TxMediaInfo &Info, bool Loaded, const QString &SourceFile);
    // Reads SourceFile. Never raises; safe to call from any thread.
    static TSourceStreams Read(const QString &SourceFile);
};

// A play time of the media information's report ("1 min 2 s 40 ms", "1h 2mn", "3 s 120 ms") in
// seconds with its fractions; 0 when the text holds none.
double ReportSeconds(const QString &Text);
// The subtitle file beside SourceFile with its base name: "clip.srt" (then "clip.ass") for
// "clip.mkv"; empty when there is none.
QString SubtitleBeside(const QString &SourceFile);

// Whether Prop's target is one of today's (a new format or a device from FirstTodayDevice on).
bool IsTodayTarget(const TVideoConvertProperties &Prop);
// The codecs a target of today can hold, its default first; empty for the older targets.
QList<TVideoCodec> TargetVideoCodecs(TVideoConvertType Type, int Device);
QList<TAudioCodec> TargetAudioCodecs(TVideoConvertType Type, int Device);
// The codec written: the one chosen when the target holds it, else the target's default.
TVideoCodec TargetVideoCodec(const TVideoConvertProperties &Prop);
TAudioCodec TargetAudioCodec(const TVideoConvertProperties &Prop);

// The constant-quality value of an encoder for a quality mark (see the table in the source).
int RateFactor(TVideoCodec Codec, TVideoEncodeQuality Quality);
// The encoder's speed options for a speed choice ("-preset medium", "-cpu-used 3" ...).
QString SpeedArgs(TVideoCodec Codec, TEncoderSpeed Speed);
// The video bit rate (kbit/s) that brings Seconds of picture and sound of AudioKbps under
// LimitMB megabytes (10^6 bytes) with room for the container; 0 when Seconds is unknown.
int SizeLimitVideoKbps(int LimitMB, double Seconds, int AudioKbps);

// Whether the conversion of Streams runs two passes (a bit rate of the user's or the size limit,
// with an encoder that takes two passes).
bool TodayTwoPasses(const TVideoConvertProperties &Prop, const TSourceStreams &Streams);

// Which streams go over unchanged: the picture when its codec and size fit the target and
// nothing asks for a change of it; the sound when every kept track is of the target's codec.
struct TCopyPlan
{
    bool Video = false;
    bool Audio = false;
    bool All() const { return Video && Audio; }
};
TCopyPlan CopyPlanOf(const TVideoConvertProperties &Prop, const TSourceStreams &Streams);

// "No re-encoding needed" for SourceFile converted with Prop: every stream would be copied.
// Reads the file; never raises; safe to call from a background thread with properties no other
// thread changes meanwhile (see ChoicesCopy).
bool NoReencodeNeeded(const TVideoConvertProperties &Prop, const QString &SourceFile);
// A copy of the target and of every choice the copy decision reads, for a background thread
// (the window keeps changing its own properties).
std::unique_ptr<TVideoConvertProperties> ChoicesCopy(const TVideoConvertProperties &Prop);

// The option text of drv.mv between the inputs and the output for a target of today. Pass: 0,
// or 1 and 2 of two passes whose statistics go to PassLogBase. BurnSource: the file the burnt
// subtitles are read from under a name safe for a filter (empty: none burnt); BurnIndex its
// subtitle stream (-1: the file is a subtitle file). The external subtitle (when kept) is
// input 1.
QString TodayTargetOptions(const TVideoConvertProperties &Prop, const TSourceStreams &Streams, int Pass,
                           const QString &PassLogBase, const QString &BurnSource = QString(), int BurnIndex = -1);

// The arguments of ffmpeg that read the picture of SourceFile packet by packet without decoding
// it, for a picture of the media information's Format ("AVC", "HEVC", "VP9", "AV1"): any line it
// prints (or an exit code other than 0) says the packets cannot be copied as they are. Empty for
// other formats.
QStringList PictureCheckArgs(const QString &Format, const QString &SourceFile);

// The track burnt into the picture: the default text track, else the first; -1 when the source
// has no text track (the external file is burnt then, when there is one).
int BurnTrackOf(const TSourceStreams &Streams);
// The picture subtitle track (DVD, Blu-ray, DVB) laid over the picture when no text track and no
// subtitle file is burnt: the default one, else the first; -1 when the source has none.
int BurnBitmapTrackOf(const TSourceStreams &Streams);
// The filter graph that lays the first input's picture subtitle track Track over its picture;
// its result is labelled [picture]. Before runs on the picture as stored, After on the result.
QString BitmapBurnGraph(int Track, const QStringList &Before, const QStringList &After);
