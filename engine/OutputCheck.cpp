#include "engine/OutputCheck.h"

#include "core/FileUtils.h"

#include <QFile>

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// The few entry points the check needs, taken from the library at first use.
struct TAvFormat
{
    decltype(&avformat_open_input) OpenInput = nullptr;
    decltype(&avformat_find_stream_info) FindStreamInfo = nullptr;
    decltype(&av_read_frame) ReadFrame = nullptr;
    decltype(&avformat_close_input) CloseInput = nullptr;
    decltype(&av_packet_alloc) PacketAlloc = nullptr;
    decltype(&av_packet_free) PacketFree = nullptr;
    decltype(&av_packet_unref) PacketUnref = nullptr;
    decltype(&av_log_set_level) LogSetLevel = nullptr;
    decltype(&av_dict_get) DictGet = nullptr;
    decltype(&avcodec_find_decoder) FindDecoder = nullptr;

    bool Loaded() const
    {
        return OpenInput && FindStreamInfo && ReadFrame && CloseInput && PacketAlloc && PacketFree && PacketUnref;
    }
};

const TAvFormat &AvFormat()
{
    static TAvFormat Lib;
    static std::once_flag Once;
    std::call_once(Once, [] {
        const QByteArray Name = "libavformat.so." + QByteArray::number(LIBAVFORMAT_VERSION_MAJOR);
        void *Handle = ::dlopen(Name.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle)
            Handle = ::dlopen("libavformat.so", RTLD_NOW | RTLD_LOCAL);
        if (!Handle)
            return;
        // The handle reaches the libraries libavformat itself depends on (libavcodec, libavutil).
        auto Get = [Handle](auto &Fn, const char *Symbol) {
            Fn = reinterpret_cast<std::remove_reference_t<decltype(Fn)>>(::dlsym(Handle, Symbol));
        };
        Get(Lib.OpenInput, "avformat_open_input");
        Get(Lib.FindStreamInfo, "avformat_find_stream_info");
        Get(Lib.ReadFrame, "av_read_frame");
        Get(Lib.CloseInput, "avformat_close_input");
        Get(Lib.PacketAlloc, "av_packet_alloc");
        Get(Lib.PacketFree, "av_packet_free");
        Get(Lib.PacketUnref, "av_packet_unref");
        Get(Lib.LogSetLevel, "av_log_set_level");
        Get(Lib.DictGet, "av_dict_get");
        Get(Lib.FindDecoder, "avcodec_find_decoder");
        // The check reports in its own words; the library's messages would only clutter stderr.
        if (Lib.LogSetLevel)
            Lib.LogSetLevel(AV_LOG_QUIET);
    });
    return Lib;
}

// The stream's header tells it is encrypted: Matroska and WebM name a key id, MP4 (CENC) carries
// the encryption's initialisation data.
bool StreamEncrypted(const TAvFormat &Av, const AVStream &Stream)
{
    if (Av.DictGet && Av.DictGet(Stream.metadata, "enc_key_id", nullptr, 0))
        return true;
#ifdef FF_API_AVSTREAM_SIDE_DATA // the streams' own side data moved into their parameters
    const AVPacketSideData *Side = Stream.codecpar->coded_side_data;
    const int Count = Stream.codecpar->nb_coded_side_data;
#else
    const AVPacketSideData *Side = Stream.side_data;
    const int Count = Stream.nb_side_data;
#endif
    for (int I = 0; I < Count; ++I)
        if (Side[I].type == AV_PKT_DATA_ENCRYPTION_INIT_INFO)
            return true;
    return false;
}

// The packet carries what its decryption needs.
bool PacketEncrypted(const AVPacket &Packet)
{
    for (int I = 0; I < Packet.side_data_elems; ++I)
        if (Packet.side_data[I].type == AV_PKT_DATA_ENCRYPTION_INFO)
            return true;
    return false;
}

// A decoder here reads the stream's format.
bool Decodable(const TAvFormat &Av, const AVCodecParameters &Codec)
{
    if (Codec.codec_id == AV_CODEC_ID_NONE)
        return false;
    return !Av.FindDecoder || Av.FindDecoder(Codec.codec_id);
}

// The stream's format tag ("vvc1") when it is four printable characters.
QString TagOf(const AVCodecParameters &Codec)
{
    QString Tag;
    for (int I = 0; I < 4; ++I) {
        const char C = char((Codec.codec_tag >> (8 * I)) & 0xFF);
        if (C < 0x20 || C > 0x7E)
            return QString();
        Tag += QLatin1Char(C);
    }
    return Tag.trimmed();
}

// Packets read at most while looking for one of each stream kind.
constexpr int MaxPackets = 4000;

} // namespace

bool OutputCheckAvailable()
{
    return AvFormat().Loaded();
}

TOutputStreams ReadOutputStreams(const QString &Path, bool Measure, TStreamFacts Facts, const std::atomic<bool> *Stop)
{
    TOutputStreams Result;
    const TAvFormat &Av = AvFormat();
    if (!Av.Loaded()) {
        Result.Error = QStringLiteral("the media library (libavformat) could not be loaded to check it");
        return Result;
    }
    // "file:" keeps a name with a colon from being taken for another protocol.
    const QByteArray Url = "file:" + PathBytes(Path);
    AVFormatContext *Format = nullptr;
    if (Av.OpenInput(&Format, Url.constData(), nullptr, nullptr) < 0) {
        Result.Error = QStringLiteral("it is not a media file that can be opened");
        return Result;
    }
    // The header names every stream's kind and format: reading the packets tells the rest.
    bool Named = Facts == TStreamFacts::Packets && !(Format->ctx_flags & AVFMTCTX_NOHEADER) && Format->nb_streams > 0;
    for (unsigned I = 0; Named && I < Format->nb_streams; ++I) {
        const AVCodecParameters &Codec = *Format->streams[I]->codecpar;
        Named = Codec.codec_type != AVMEDIA_TYPE_UNKNOWN && Codec.codec_id != AV_CODEC_ID_NONE;
    }
    if (!Named && Av.FindStreamInfo(Format, nullptr) < 0) {
        Av.CloseInput(&Format);
        Result.Error = QStringLiteral("its streams cannot be read");
        return Result;
    }
    Result.Opened = true;
    if (Format->duration != AV_NOPTS_VALUE && Format->duration > 0)
        Result.ContainerSeconds = double(Format->duration) / AV_TIME_BASE;
    // The kind each stream counts as: a cover picture is no video.
    std::vector<AVMediaType> Kinds(Format->nb_streams, AVMEDIA_TYPE_UNKNOWN);
    bool HasVideo = false, HasAudio = false;
    for (unsigned I = 0; I < Format->nb_streams; ++I) {
        const AVStream *Stream = Format->streams[I];
        AVMediaType Type = Stream->codecpar->codec_type;
        if (Type == AVMEDIA_TYPE_VIDEO && (Stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            Type = AVMEDIA_TYPE_UNKNOWN;
        Kinds[I] = Type;
        if (Type == AVMEDIA_TYPE_VIDEO && Result.FrameRate <= 0) {
            const AVRational Rate = Stream->avg_frame_rate.num > 0 && Stream->avg_frame_rate.den > 0
                                        ? Stream->avg_frame_rate
                                        : Stream->r_frame_rate;
            if (Rate.num > 0 && Rate.den > 0)
                Result.FrameRate = av_q2d(Rate);
        }
        HasVideo = HasVideo || Type == AVMEDIA_TYPE_VIDEO;
        HasAudio = HasAudio || Type == AVMEDIA_TYPE_AUDIO;
        Result.Encrypted = Result.Encrypted || StreamEncrypted(Av, *Stream);
    }
    // A kind whose every stream is in a format no decoder reads.
    for (const AVMediaType Kind : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
        const AVCodecParameters *Unread = nullptr;
        bool Readable = false;
        for (unsigned I = 0; I < Format->nb_streams; ++I)
            if (Kinds[I] == Kind) {
                if (Decodable(Av, *Format->streams[I]->codecpar))
                    Readable = true;
                else if (!Unread)
                    Unread = Format->streams[I]->codecpar;
            }
        if (Unread && !Readable && Result.Undecodable.isEmpty()) {
            const QString Tag = TagOf(*Unread);
            Result.Undecodable = (Kind == AVMEDIA_TYPE_VIDEO ? QStringLiteral("video") : QStringLiteral("sound")) +
                                 (Tag.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Tag));
        }
    }
    // The span of each stream's timestamps, in seconds.
    std::vector<double> First(Format->nb_streams, std::numeric_limits<double>::infinity());
    std::vector<double> End(Format->nb_streams, -std::numeric_limits<double>::infinity());
    // A stream counts once data of it can be read: a header alone announces streams it never got.
    AVPacket *Packet = Av.PacketAlloc();
    for (int N = 0; Packet && (Measure || (N < MaxPackets && (HasVideo > Result.Video || HasAudio > Result.Audio)));
         ++N) {
        if (Stop && Stop->load(std::memory_order_relaxed)) {
            Measure = false; // a part of the packets tells no play time
            break;
        }
        if (Av.ReadFrame(Format, Packet) < 0)
            break;
        if (Packet->stream_index >= 0 && unsigned(Packet->stream_index) < Format->nb_streams && Packet->size > 0) {
            const unsigned Index = unsigned(Packet->stream_index);
            const AVMediaType Type = Kinds[Index];
            Result.Video = Result.Video || Type == AVMEDIA_TYPE_VIDEO;
            Result.Audio = Result.Audio || Type == AVMEDIA_TYPE_AUDIO;
            Result.Encrypted = Result.Encrypted || PacketEncrypted(*Packet);
            const int64_t Stamp = Packet->pts != AV_NOPTS_VALUE ? Packet->pts : Packet->dts;
            // A packet an edit list cuts away (a decoder's lead-in) is never shown.
            if (Measure && Stamp != AV_NOPTS_VALUE && !(Packet->flags & AV_PKT_FLAG_DISCARD)) {
                const double Unit = av_q2d(Format->streams[Index]->time_base);
                const double At = double(Stamp) * Unit;
                First[Index] = std::min(First[Index], At);
                End[Index] = std::max(End[Index], At + double(std::max<int64_t>(Packet->duration, 0)) * Unit);
            }
        }
        Av.PacketUnref(Packet);
    }
    Av.PacketFree(&Packet);
    for (unsigned I = 0; Measure && I < Format->nb_streams; ++I) {
        if (!(End[I] >= First[I]))
            continue;
        const double Span = End[I] - First[I];
        if (Kinds[I] == AVMEDIA_TYPE_VIDEO)
            Result.VideoSeconds = std::max(Result.VideoSeconds, Span);
        else if (Kinds[I] == AVMEDIA_TYPE_AUDIO)
            Result.AudioSeconds = std::max(Result.AudioSeconds, Span);
    }
    Av.CloseInput(&Format);
    return Result;
}

double PlayTimeTolerance(double ExpectedSeconds)
{
    return std::max(0.02 * ExpectedSeconds, 0.5);
}

QString OutputDefect(const QString &Path, bool NeedVideo, bool NeedAudio, double ExpectedSeconds)
{
    const bool Measure = ExpectedSeconds > 0;
    const TOutputStreams S = ReadOutputStreams(Path, Measure, TStreamFacts::Packets);
    if (!S.Opened)
        return QStringLiteral("The output file is incomplete: %1").arg(S.Error);
    if (NeedVideo && !S.Video)
        return QStringLiteral("The output file is incomplete: it holds no video");
    if (NeedAudio && !S.Audio)
        return QStringLiteral("The output file is incomplete: it holds no audio");
    if (!Measure)
        return QString();
    const double Least = ExpectedSeconds - PlayTimeTolerance(ExpectedSeconds);
    const auto Short = [&](const char *Kind, double Seconds) {
        return QStringLiteral("The output file is incomplete: it holds %1 s of %2 of %3 s")
            .arg(QString::number(std::max(Seconds, 0.0), 'f', 2), QLatin1String(Kind),
                 QString::number(ExpectedSeconds, 'f', 2));
    };
    // A stream whose packets carry no timestamps cannot be measured; the streams that can be
    // measured still tell a cut file.
    if (NeedVideo && S.VideoSeconds >= 0 && S.VideoSeconds < Least)
        return Short("video", S.VideoSeconds);
    if (NeedAudio && S.AudioSeconds >= 0 && S.AudioSeconds < Least)
        return Short("audio", S.AudioSeconds);
    return QString();
}
