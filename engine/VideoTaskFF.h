#pragma once

#include "engine/CustomVideoTask.h"
#include "engine/TodayTargets.h"

#include <memory>
#include <optional>

class TxMediaInfo;

// Options text of drv.mv for the current target, built from the properties and the source's
// bit rates. Pass is 0 for a single pass, 1 or 2 during the two passes of HD video. For device
// targets (vctDevice and the Apple types) the device's frame size is written into the
// properties (ResizeType, ResizeWidth, ResizeHeight) and stays there.
QString FFmpegOptions(TVideoConvertProperties &Prop, const TSourceRates &Rates, int Pass);
// "-vol <n> " for a volume change in dB, else nothing.
QString FFmpegVolumeArgs(const TVideoConvertProperties &Prop);
// The encoder settings of device Index (an index of the device table), with its video bit rate
// capped by the frame size; sets the properties' frame size from the device's.
QString FFmpegDeviceArgs(TVideoConvertProperties &Prop, const TSourceRates &Rates, int Index);

// The codec options of drv.mv for the codecs chosen for the AVI-family targets.
QString FFmpegVideoCodecArgs(TVideoCodec Codec);
QString FFmpegAudioCodecArgs(TAudioCodec Codec);

// The warning for a source that cannot give a video target its picture: a file of sound only, or
// a single picture; empty for every other source (and for the sound targets). Info is the
// source's media information, Loaded whether it could be read.
QString SourcePictureWarning(const TxMediaInfo &Info, bool Loaded, TVideoConvertType Type, const QString &Source);

// What one line of drv.mv's output says about progress.
struct TFFmpegLine
{
    bool IsProgress = false; // a progress line: it does not belong to the collected output
    int Percent = -1;        // the percent it reports, -1 when it reports none
};

// Reads one line of drv.mv's output. DurationSec is the source's play time in whole seconds
// (no progress without it). A line holding "frame" and "time" gives the whole seconds after
// "time" and one separator; with Pass 1 the percent covers 0..50, with Pass 2 50..100. A line
// holding "time" without "frame" (audio-only output) gives the seconds, fractions dropped.
TFFmpegLine ParseFFmpegLine(const QString &Line, int DurationSec, int Pass);

// Converts one source with the FFmpeg front end drv.mv. Registered for 3GP, MP3, the devices,
// HD video, the Apple types and today's targets; the MEncoder task also hands it sources in formats that
// MEncoder handles badly, so its options cover every target. HD video is encoded in two
// passes whose statistics live in a private folder of the run.
class TVideoTaskFF : public TCustomVideoTask
{
public:
    explicit TVideoTaskFF(TCustomProperties *Properties);
    ~TVideoTaskFF() override;

    // A web address is fetched first and its download converted (ConvertWebSource).
    TConvertResult DoConvert(const QString &Source, const QString &Dest) override;
    TConvertResult Convert(const QString &SourceFile, const QString &DestFile) override;

    // The command of the current pass for Source and Dest (PassLogBase: the statistics file
    // name of a two-pass run, empty otherwise).
    TToolCommand BuildCommand(const QString &Tool, const QString &Source, const QString &Dest,
                              const TSourceRates &Rates, const QString &PassLogBase);

    TVideoInfo VideoInfo;
    TSourceStreams Streams; // the source's tracks, read for today's targets
    // The file the burnt subtitles are read from (a link under a plain name), and its subtitle
    // stream (-1: a subtitle file); empty when none are burnt.
    QString BurnSource;
    int BurnIndex = -1;
    int Duration = 0; // play time of the source in whole seconds; 0 when unknown
    QString SrcExt;
    int Pass = 0; // 0 single pass; 1 and 2 during the two passes of HD video

protected:
    void ParseOutput(const QString &Line, bool &bExit) override;
    // After a conversion with "never bigger": an output larger than the source is replaced by
    // the source's streams copied into the target's container where they fit (crOK), or removed
    // and the file left unconverted (crSkip); a message says which.
    TConvertResult NoBiggerThanSource(const QString &SourceFile, const QString &DestFile);

private:
    // Whether the picture of SourceFile reads packet by packet without a fault, so that a copy
    // of it is as clean as an encoded picture; true when it cannot be told.
    bool PictureCopiesCleanly(const QString &SourceFile);

    std::unique_ptr<TxMediaInfo> FMediaInfo;
};
