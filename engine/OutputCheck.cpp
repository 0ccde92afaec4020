#include "engine/OutputCheck.h"

#include <QFile>

#include <mutex>

#include <dlfcn.h>

extern "C" {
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
        // The check reports in its own words; the library's messages would only clutter stderr.
        if (Lib.LogSetLevel)
            Lib.LogSetLevel(AV_LOG_QUIET);
    });
    return Lib;
}

// Packets read at most while looking for one of each stream kind.
constexpr int MaxPackets = 4000;

} // namespace

TOutputStreams ReadOutputStreams(const QString &Path)
{
    TOutputStreams Result;
    const TAvFormat &Av = AvFormat();
    if (!Av.Loaded()) {
        Result.Error = QStringLiteral("the media library (libavformat) could not be loaded to check it");
        return Result;
    }
    // "file:" keeps a name with a colon from being taken for another protocol.
    const QByteArray Url = "file:" + QFile::encodeName(Path);
    AVFormatContext *Format = nullptr;
    if (Av.OpenInput(&Format, Url.constData(), nullptr, nullptr) < 0) {
        Result.Error = QStringLiteral("it is not a media file that can be opened");
        return Result;
    }
    if (Av.FindStreamInfo(Format, nullptr) < 0) {
        Av.CloseInput(&Format);
        Result.Error = QStringLiteral("its streams cannot be read");
        return Result;
    }
    Result.Opened = true;
    bool HasVideo = false, HasAudio = false;
    for (unsigned I = 0; I < Format->nb_streams; ++I) {
        const AVMediaType Type = Format->streams[I]->codecpar->codec_type;
        HasVideo = HasVideo || Type == AVMEDIA_TYPE_VIDEO;
        HasAudio = HasAudio || Type == AVMEDIA_TYPE_AUDIO;
    }
    // A stream counts once data of it can be read: a header alone announces streams it never got.
    AVPacket *Packet = Av.PacketAlloc();
    for (int N = 0; Packet && N < MaxPackets && (HasVideo > Result.Video || HasAudio > Result.Audio); ++N) {
        if (Av.ReadFrame(Format, Packet) < 0)
            break;
        if (Packet->stream_index >= 0 && unsigned(Packet->stream_index) < Format->nb_streams && Packet->size > 0) {
            const AVMediaType Type = Format->streams[Packet->stream_index]->codecpar->codec_type;
            Result.Video = Result.Video || Type == AVMEDIA_TYPE_VIDEO;
            Result.Audio = Result.Audio || Type == AVMEDIA_TYPE_AUDIO;
        }
        Av.PacketUnref(Packet);
    }
    Av.PacketFree(&Packet);
    Av.CloseInput(&Format);
    return Result;
}

QString OutputDefect(const QString &Path, bool NeedVideo, bool NeedAudio)
{
    const TOutputStreams S = ReadOutputStreams(Path);
    if (!S.Opened)
        return QStringLiteral("The output file is incomplete: %1").arg(S.Error);
    if (NeedVideo && !S.Video)
        return QStringLiteral("The output file is incomplete: it holds no video");
    if (NeedAudio && !S.Audio)
        return QStringLiteral("The output file is incomplete: it holds no audio");
    return QString();
}
