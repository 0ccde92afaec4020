#include "engine/MEncoderOptions.h"

#include <QStringList>

#include <cmath>

namespace {

// Removes leading and trailing occurrences of C.
QString StripChar(const QString &Text, QChar C)
{
    qsizetype Begin = 0, End = Text.size();
    while (Begin < End && Text.at(Begin) == C)
        ++Begin;
    while (End > Begin && Text.at(End - 1) == C)
        --End;
    return Text.mid(Begin, End - Begin);
}

// The highest video bit rate a DVD player reads, kbit/s.
constexpr int MaxDVDVideoBitrate = 9800;

// ":vbitrate=N:vratetol=T" for a bit rate the user set, else nothing (the encoder's default
// rate). Without a narrow tolerance the libavcodec encoders overshoot a low rate by a tenth and
// more.
QString UserRate(const TVideoConvertProperties &Prop)
{
    const int Rate = Prop.VideoBitrate();
    if (Rate <= 0)
        return QString();
    return QStringLiteral(":vbitrate=") + Num(Rate) + QStringLiteral(":vratetol=") + Num(qMax(1, Rate / 10));
}

// The quality tail of the video codec's option list. HighRate: the picture keeps a rate above 30
// frames a second, where H.264 below "Very high" analyses each frame a little less (one reference
// frame, one step less of sub-pixel search), so that a second of 60 fps costs about what a second
// of 30 fps does.
QString QualityTail(TVideoCodec Codec, TVideoEncodeQuality Quality, bool HighRate = false)
{
    if (Codec == vc264 && HighRate && Quality != veqVeryHigh)
        return Quality == veqHigh ? QStringLiteral(":subq=4:8x8dct:frameref=1:bframes=3:weight_b")
                                  : QStringLiteral(":subq=3:frameref=1:bframes=2:weight_b");
    if (Quality == veqNormal)
        return QString();
    switch (Codec) {
    case vcMP4:
        switch (Quality) {
        case veqVeryHigh:
            return QStringLiteral(":mbd=2:mv0:trell:v4mv:cbp:last_pred=3:predia=2:dia=2:vmax_b_frames=2:vb_strategy=1:"
                                  "precmp=2:cmp=2:subcmp=2:preme=2:qns=2");
        case veqHigh:
            return QStringLiteral(
                ":mbd=2:trell:v4mv:last_pred=2:dia=-1:vmax_b_frames=2:vb_strategy=1:vqcomp=0.6:turbo");
        default:
            return QStringLiteral(":mbd=2:trell:v4mv:turbo");
        }
    case vc264:
        switch (Quality) {
        case veqVeryHigh:
            return QStringLiteral(":subq=7:partitions=all:8x8dct:me=umh:frameref=5:bframes=3:weight_b");
        case veqHigh:
            return QStringLiteral(":subq=5:8x8dct:frameref=2:bframes=3:weight_b");
        default:
            // "Low" analyses as "Normal" does: with less analysis than the mark above, a flat
            // picture (a screen recording) came out larger at the coarser rate factor.
            return QString();
        }
    case vcMP2:
    case vcMP1:
        if (Quality == veqVeryHigh)
            return QStringLiteral(":vrc_buf_size=1835:vrc_maxrate=9800:vbitrate=8000:keyint=15:trell:mbd=2:precmp=2:"
                                  "subcmp=2:cmp=2:dia=-10:predia=-10:cbp:mv0:vqmin=1:lmin=1:dc=10:vstrict=0");
        return QString();
    case vcXVID:
        switch (Quality) {
        case veqVeryHigh:
            return QStringLiteral(":chroma_me:chroma_opt:vhq=4:bvhq=1:quant_type=mpeg");
        case veqHigh:
            return QStringLiteral(":vhq=2:bvhq=1:chroma_me:chroma_opt:quant_type=mpeg");
        default:
            return QStringLiteral(":turbo:vhq=0");
        }
    default:
        return QString();
    }
}

// The frame rate of a target that has a ceiling (Cap frames per second) for a source running
// faster: the source's rate divided by the smallest whole number that brings it under the
// ceiling, so every kept frame stays evenly spaced (60 gives 30, 50 gives 25, 59.94 gives
// 30000/1001). Empty when the source's rate is unknown or within the ceiling.
QString CappedFrameRate(double Source, int Cap)
{
    if (Source <= Cap + 0.01 || Cap <= 0)
        return QString();
    const double Rate = Source / std::ceil(Source / (Cap + 0.01));
    // The television rates of 1000/1001 are written exactly.
    const double Ntsc = std::round(Rate * 1.001);
    if (std::abs(Rate * 1.001 - Ntsc) < 0.005 && std::abs(Rate - Ntsc) > 0.01)
        return Num(qint64(Ntsc) * 1000) + QStringLiteral("/1001");
    return QString::number(Rate, 'g', 6);
}

// The most frames per second a target plays: the home DVD players' DivX profile goes up to 30;
// the other targets keep any rate of the source. 0: no ceiling.
int FrameRateCap(TVideoConvertType Type)
{
    return Type == vctHomeDVD ? 30 : 0;
}

QString VideoPart(const TVideoConvertProperties &Prop, const QString &OF, const QString &Thr, const TSourceRates &Rates)
{
    const TVideoCodec Codec = TVideoConvertProperties::OlderTargetCodec(Prop.VideoCodec());
    const TVideoEncodeQuality Quality = Prop.VideoEncodeQuality();
    const bool NoFrameRate = Prop.FrameRate().isEmpty();
    // The source's rate is kept (no rate set, no ceiling below it) and is above 30 a second.
    const int Cap = FrameRateCap(Prop.ConvertType());
    const bool HighRate = NoFrameRate && Rates.FrameRate > 30.5 && (Cap == 0 || Cap > 30);
    const QString Tail = QualityTail(Codec, Quality, HighRate);
    const bool NoBitrate = Prop.VideoBitrate() <= 0;
    QString V;
    switch (Codec) {
    case vcMP4:
        V = OF + QStringLiteral(" -ovc lavc -lavcopts vcodec=mpeg4") + Thr + Tail;
        if (!NoBitrate)
            V += UserRate(Prop);
        else
            V += QStringLiteral(":vqscale=") + Num(MPEG4Quantiser(Quality));
        break;
    case vc264: {
        // A source known to be of a low rate gains nothing from fine steps; an unknown rate
        // says nothing about the source.
        const bool LowRate = Rates.VideoValid && Rates.VideoBitrateKbps > 0 && Rates.VideoBitrateKbps < 300;
        // A bit rate the user sets replaces constant quality: the file gets that rate.
        QString RateControl;
        if (NoBitrate)
            RateControl = QStringLiteral(":crf=") + Num(X264RateFactor(Quality, LowRate, HighRate));
        else
            RateControl = QStringLiteral(":bitrate=") + Num(Prop.VideoBitrate());
        V = OF + QStringLiteral(" -ovc x264 -x264encopts b_pyramid=normal") + Thr + RateControl + Tail;
        break;
    }
    case vcMP2:
    case vcMP1:
        V = OF +
            (Codec == vcMP2 ? QStringLiteral(" -ovc lavc -lavcopts vcodec=mpeg2video")
                            : QStringLiteral(" -ovc lavc -lavcopts vcodec=mpeg1video")) +
            Thr + Tail + UserRate(Prop);
        // MPEG-1 and MPEG-2 video hold the broadcast rates only.
        if (NoFrameRate)
            V = (Prop.Cinemascope() == csNTSC ? QStringLiteral(" -ofps 30000/1001 ") : QStringLiteral("-ofps 25 ")) + V;
        break;
    case vcXVID:
        V = OF + QStringLiteral(" -ovc xvid -xvidencopts ") +
            (NoBitrate ? QStringLiteral("fixed_quant=") + Num(MPEG4Quantiser(Quality))
                       : QStringLiteral("bitrate=") + Num(Prop.VideoBitrate())) +
            Thr + Tail;
        // Only a source known to have a video bit rate that low gets 8 kHz sound; an unknown rate
        // (Matroska has none per stream) says nothing about the source.
        if (Rates.VideoValid && Rates.VideoBitrateKbps > 0 && Rates.VideoBitrateKbps < 32)
            V += QStringLiteral(" -srate 8000 ");
        break;
    case vcWMV:
        V = OF + QStringLiteral(" -ovc lavc -lavcopts vcodec=wmv2") + UserRate(Prop);
        break;
    case vcCopy:
        V = QStringLiteral("-ovc copy");
        break;
    case vcH265:
    case vcVP9:
    case vcAV1:
        break; // never reaches here: OlderTargetCodec gives H.264
    }
    // Without a rate of the user's, the picture keeps the source's own, within the target's
    // ceiling.
    // A source of fewer than 5 frames a second (a slide show, stills with an edit list) is
    // written at 25: at its own rate a frame's rounding is a whole second of length.
    if (NoFrameRate && Codec != vcCopy && !V.contains(QLatin1String("-ofps"))) {
        if (Rates.FrameRate > 0 && Rates.FrameRate < 5)
            V = QStringLiteral("-ofps 25 ") + V;
        else if (const QString Capped = CappedFrameRate(Rates.FrameRate, FrameRateCap(Prop.ConvertType()));
                 !Capped.isEmpty())
            V = QStringLiteral("-ofps ") + Capped + u' ' + V;
    }
    return StripChar(V, u':') + u' ';
}

QString AudioPart(const TVideoConvertProperties &Prop, const TSourceRates &Rates)
{
    const TAudioCodec Codec = TVideoConvertProperties::OlderTargetCodec(Prop.AudioCodec());
    QString A;
    switch (Codec) {
    case acCopy:
        A = QStringLiteral("-oac copy -fafmttag 0x55 ");
        break;
    case acAC3:
        A = QStringLiteral("-oac lavc -lavcopts acodec=ac3 ");
        break;
    case acMP3:
        A = QStringLiteral("-oac mp3lame ");
        break;
    case acAAC:
        A = QStringLiteral("-oac faac ");
        break;
    case acWMA:
        A = QStringLiteral("-oac lavc -lavcopts acodec=wmav2 ");
        break;
    case acPCM:
        A = QStringLiteral("-oac pcm ");
        break;
    case acOpus:
        break; // never reaches here: OlderTargetCodec gives MP3
    }
    const int SampleRate = Prop.AudioSampleRate();
    const QString S = Num(qMin(SampleRate, 48000));
    const QString Resample = QStringLiteral("-srate ") + S + QStringLiteral(" -af lavcresample=") + S + u' ';
    if (SampleRate > 0 && (Codec == acMP3 || Codec == acWMA || Codec == acPCM))
        A += Resample;
    if (Codec == acAAC) {
        // AAC keeps its bit rate of 128 kbit/s; a chosen sample rate is applied as for the
        // other codecs.
        A += QStringLiteral("-faacopts mpeg=4:object=2:raw:br=128 ");
        if (SampleRate > 0)
            A += Resample;
    }
    if (Prop.VideoCodec() == vcXVID && Codec == acAAC)
        A = QStringLiteral("-oac mp3lame ");

    QString L = QStringLiteral(":aq=0:q=0:vbr=0:br=") + Num(MEncoderAudioCap(Rates, 128, 1024));
    if (Codec == acMP3) {
        if (Prop.AudioChannels() == 1)
            L += QStringLiteral(":mode=3");
        else if (Prop.AudioChannels() == 2)
            L += QStringLiteral(":mode=1");
    }
    return A + QStringLiteral("-lameopts ") + StripChar(L, u':') + u' ';
}

QString ThreadsOption(int Threads, int Processors)
{
    if (Threads == 0 && Processors > 1)
        return QStringLiteral(":threads=") + Num(Processors);
    if (Threads > 0)
        return QStringLiteral(":threads=") + Num(Threads);
    return QString();
}

} // namespace

int X264RateFactor(TVideoEncodeQuality Quality, bool LowRate, bool HighRate)
{
    static constexpr int Factors[4] = {18, 22, 25, 28}; // veqVeryHigh, veqHigh, veqNormal, veqFast
    static constexpr int LowRateStep = 5;
    // At more than 30 frames a second each picture is on screen for a shorter time and moves less
    // from the one before: one step coarser below "Very high" looks the same.
    const int HighRateStep = HighRate && Quality != veqVeryHigh ? 1 : 0;
    return Factors[qBound(0, int(Quality), 3)] + (LowRate ? LowRateStep : 0) + HighRateStep;
}

int MPEG4Quantiser(TVideoEncodeQuality Quality)
{
    static constexpr int Quantisers[4] = {2, 3, 4, 5};
    return Quantisers[qBound(0, int(Quality), 3)];
}

qint64 MEncoderVideoCap(const TSourceRates &Rates, int Default, int Max)
{
    if (!Rates.VideoValid || Rates.VideoBitrateKbps <= 0)
        return Default;
    qint64 B = Rates.VideoBitrateKbps;
    if (Max > 0 && B >= Max)
        B = Max;
    if (B > 16000)
        B *= 1024;
    return qMin<qint64>(B, 24000000);
}

int MEncoderAudioCap(const TSourceRates &Rates, int Default, int Max)
{
    if (!Rates.AudioValid || Rates.AudioBitrateKbps <= 0)
        return Default;
    return Max > 0 && Rates.AudioBitrateKbps >= Max ? Max : Rates.AudioBitrateKbps;
}

QString MEncoderOptions(const TVideoConvertProperties &Prop, const QString &Ext, const TSourceRates &Rates,
                        int Processors)
{
    const TVideoConvertType Type = Prop.ConvertType();
    QString R;
    QString OF = Type == vctAVI ? QStringLiteral("-of avi ") : QStringLiteral("-of lavf ");
    // Transport streams are written by the container of the output's name; they keep their
    // own frame rate like any source.
    if (Ext == u"mts" || Ext == u"m2ts" || Ext == u"ts")
        OF.clear();
    if (Prop.NormaliseLoudness())
        R += QStringLiteral("-af volnorm=1 ");
    if (Prop.Volume() != 0)
        R += QStringLiteral("-af volume=") + Num(Prop.Volume()) + u' ';
    QString Thr;
    if (Prop.VideoCodec() != vcWMV && Prop.VideoCodec() != vcCopy)
        Thr = ThreadsOption(Prop.Threads(), Processors);
    if (!Prop.FrameRate().isEmpty())
        R += QStringLiteral("-ofps ") + Prop.FrameRate() + u' ';

    switch (Type) {
    case vctAVI:
    case vctHomeDVD:
    case vctYouTube:
    case vctWebVideo:
    case vctMP4:
        R += VideoPart(Prop, OF, Thr, Rates);
        R += AudioPart(Prop, Rates);
        break;
    case vctMPEG: {
        R += QStringLiteral("-ovc lavc -oac lavc -of mpeg ");
        QString M = QStringLiteral("-mpegopts format=dvd -srate 48000 -af lavcresample=48000 -lavcopts "
                                   "vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=9800:vbitrate=") +
                    Num(Prop.VideoBitrate() > 0 ? qMin(Prop.VideoBitrate(), MaxDVDVideoBitrate)
                                                : MEncoderVideoCap(Rates, 5000, MaxDVDVideoBitrate)) +
                    QStringLiteral(":keyint=15:vstrict=0:acodec=ac3:abitrate=192");
        M += ThreadsOption(Prop.Threads(), Processors);
        M += Prop.Cinemascope() == csNTSC ? QStringLiteral(" -ofps 30000/1001 ") : QStringLiteral(" -ofps 25 ");
        R += M;
        break;
    }
    case vctWMV:
        R += OF + QStringLiteral(" -ovc lavc -oac lavc -lavcopts vcodec=wmv2:acodec=wmav2") + UserRate(Prop) + u' ';
        break;
    case vctFLV:
        R += OF + QStringLiteral(" -ovc lavc -lavcopts vcodec=flv:vbitrate=") +
             Num(Prop.VideoBitrate() > 0 ? Prop.VideoBitrate() : MEncoderVideoCap(Rates, 800, 0)) +
             QStringLiteral(" -oac mp3lame -ofps 25 -srate 22050 ");
        break;
    default:
        break;
    }

    QString F;
    if (Prop.Deinterlace())
        F += QStringLiteral("filmdint,");
    if (const QSize Size = Prop.FrameSizeFor(Rates.Width, Rates.Height); !Size.isEmpty())
        F += QStringLiteral("scale=") + Num(Size.width()) + u':' + Num(Size.height()) + QStringLiteral(",harddup,");
    if (Prop.Rotate() >= 0) {
        switch (Prop.Rotate()) {
        case 4:
            F += QStringLiteral("rotate=flip,");
            break;
        case 5:
            F += QStringLiteral("rotate=flip,mirror,");
            break;
        case 6:
            F += QStringLiteral("rotate=mirror,");
            break;
        default:
            F += QStringLiteral("rotate=") + Num(Prop.Rotate()) + u',';
            break;
        }
    }
    if (!F.isEmpty())
        R += QStringLiteral("-vf ") + StripChar(F, u',') + u' ';
    return R;
}
