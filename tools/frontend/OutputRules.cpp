#include "tools/frontend/OutputRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace frontend {

std::string MuxerOf(const std::string &Format, const std::string &Ext)
{
    if (!Format.empty())
        return ToLower(Format);
    static const std::map<std::string, std::string> Muxers = {
        {"avi", "avi"}, {"mp4", "mp4"}, {"m4v", "mp4"},   {"mov", "mov"},     {"mkv", "matroska"}, {"flv", "flv"},
        {"wmv", "asf"}, {"asf", "asf"}, {"mpg", "mpeg"},  {"mpeg", "mpeg"},   {"vob", "vob"},      {"3gp", "3gp"},
        {"3g2", "3g2"}, {"psp", "psp"}, {"ts", "mpegts"}, {"m2ts", "mpegts"}, {"webm", "webm"},    {"ogv", "ogg"},
        {"mp3", "mp3"}, {"wav", "wav"}, {"m4a", "ipod"},  {"aac", "adts"},    {"ac3", "ac3"},      {"wma", "asf"}};
    const auto It = Muxers.find(Ext);
    return It == Muxers.end() ? std::string() : It->second;
}

std::string DefaultVideoCodec(const std::string &Muxer)
{
    static const std::map<std::string, std::string> Codecs = {
        {"avi", "mpeg4"},      {"mp4", "libx264"},     {"mov", "libx264"},       {"matroska", "libx264"},
        {"flv", "flv"},        {"asf", "msmpeg4"},     {"mpeg", "mpeg1video"},   {"vob", "mpeg2video"},
        {"dvd", "mpeg2video"}, {"svcd", "mpeg2video"}, {"vcd", "mpeg1video"},    {"3gp", "h263"},
        {"3g2", "h263"},       {"psp", "mpeg4"},       {"mpegts", "mpeg2video"}, {"webm", "libvpx-vp9"},
        {"ogg", "libtheora"}};
    const auto It = Codecs.find(Muxer);
    return It == Codecs.end() ? std::string() : It->second;
}

std::string DefaultAudioCodec(const std::string &Muxer)
{
    static const std::map<std::string, std::string> Codecs = {
        {"avi", "libmp3lame"}, {"mp4", "aac"},        {"mov", "aac"},       {"matroska", "libvorbis"},
        {"flv", "libmp3lame"}, {"asf", "wmav2"},      {"mpeg", "mp2"},      {"vob", "mp2"},
        {"dvd", "ac3"},        {"svcd", "mp2"},       {"vcd", "mp2"},       {"3gp", "amr_nb"},
        {"3g2", "amr_nb"},     {"psp", "aac"},        {"mpegts", "mp2"},    {"webm", "libopus"},
        {"ogg", "libvorbis"},  {"mp3", "libmp3lame"}, {"wav", "pcm_s16le"}, {"ipod", "aac"},
        {"adts", "aac"},       {"ac3", "ac3"}};
    const auto It = Codecs.find(Muxer);
    return It == Codecs.end() ? std::string() : It->second;
}

bool IsAudioOnlyMuxer(const std::string &Muxer)
{
    static const std::set<std::string> Muxers = {"mp3", "wav", "ipod", "adts", "ac3", "mp2", "flac", "ogg_audio"};
    return Muxers.count(Muxer) > 0;
}

bool IsMp4FamilyMuxer(const std::string &Muxer)
{
    return Muxer == "mp4" || Muxer == "mov" || Muxer == "psp" || Muxer == "3gp" || Muxer == "3g2" || Muxer == "ipod";
}

bool IsYuv420Encoder(const std::string &Codec)
{
    static const std::set<std::string> Codecs = {
        "libx264",   "mpeg4",   "libxvid",    "wmv1",       "wmv2",       "msmpeg4",  "msmpeg4v2", "msmpeg4v3",
        "flv",       "flv1",    "mpeg1video", "mpeg2video", "h263",       "h263p",    "libvpx",    "libvpx-vp9",
        "libtheora", "libx265", "libsvtav1",  "h264_nvenc", "hevc_nvenc", "av1_nvenc"};
    return Codecs.count(Codec) > 0;
}

TAudioLimits AudioLimits(const std::string &Codec, const std::string &Muxer)
{
    // MPEG-1 and MPEG-2 layer III rates; the MP4 family refuses MPEG-2.5 (below 16 kHz) and FLV
    // stores 44.1 kHz and its halves only.
    static const std::vector<int> Usual = {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    TAudioLimits Limits;
    Limits.Rates = Usual;
    if (Codec == "libmp3lame" || Codec == "mp3") {
        if (Muxer == "flv")
            Limits.Rates = {44100, 22050, 11025};
        else if (IsMp4FamilyMuxer(Muxer))
            Limits.Rates = {48000, 44100, 32000, 24000, 22050, 16000};
    } else if (Codec == "aac" || Codec == "libfdk_aac") {
        if (Muxer == "flv")
            Limits.Rates = {44100, 22050, 11025};
    } else if (Codec == "wmav1" || Codec == "wmav2") {
        Limits.Rates = {48000, 44100, 32000, 22050, 16000, 11025, 8000};
    } else if (Codec == "ac3" || Codec == "eac3") {
        Limits.Rates = {48000, 44100, 32000};
        Limits.MaxChannels = 6;
    } else if (Codec == "mp2" || Codec == "libtwolame") {
        Limits.Rates = {48000, 44100, 32000, 24000, 22050, 16000};
    } else if (Codec == "amr_nb" || Codec == "libopencore_amrnb") {
        Limits.Rates = {8000};
        Limits.MaxChannels = 1;
    } else if (Codec == "libopus") {
        Limits.Rates = {48000, 24000, 16000, 12000, 8000};
    } else if (Codec == "adpcm_swf") {
        Limits.Rates = {44100, 22050, 11025};
    }
    return Limits;
}

int NearestRate(int Rate, const std::vector<int> &Rates)
{
    if (Rates.empty())
        return Rate;
    int Best = Rates.front();
    for (int R : Rates)
        if (std::abs(R - Rate) < std::abs(Best - Rate))
            Best = R;
    return Best;
}

std::string AudioFormatFilter(const TAudioLimits &Limits, bool RateGiven, bool ChannelsGiven)
{
    std::string Params;
    if (!RateGiven && !Limits.Rates.empty()) {
        Params = "sample_rates=";
        for (size_t I = 0; I < Limits.Rates.size(); ++I)
            Params += (I ? "|" : "") + std::to_string(Limits.Rates[I]);
    }
    if (!ChannelsGiven && Limits.MaxChannels <= 2) {
        Params += Params.empty() ? "" : ":";
        Params += Limits.MaxChannels == 1 ? "channel_layouts=mono" : "channel_layouts=mono|stereo";
    }
    return Params.empty() ? std::string() : "aformat=" + Params;
}

std::string FitFrameFilter(int Width, int Height)
{
    const std::string W = std::to_string(Width), H = std::to_string(Height);
    // "dar" is the source's display aspect (its pixel aspect included); the sizes stay even.
    return "scale=w='max(2,trunc(min(" + W + "," + H + "*dar)/2)*2)':h='max(2,trunc(min(" + H + "," + W +
           "/dar)/2)*2)',setsar=1,pad=" + W + ":" + H + ":(ow-iw)/2:(oh-ih)/2";
}

std::string FitWithinFilter(int Width, int Height)
{
    const std::string W = std::to_string(Width), H = std::to_string(Height);
    // The display size (iw*sar by ih), bounded by the frame at the same display aspect.
    return "scale=w='max(2,trunc(min(min(" + W + ",iw*sar)," + H + "*dar)/2)*2)':h='max(2,trunc(min(min(" + H +
           ",ih)," + W + "/dar)/2)*2)',setsar=1";
}

std::string EvenFrameFilter()
{
    return "crop=trunc(iw/2)*2:trunc(ih/2)*2";
}

std::string OutputLayout(int Channels, int MaxChannels)
{
    if (MaxChannels <= 1 || Channels == 1)
        return "mono";
    return MaxChannels >= 6 && Channels >= 6 ? "5.1" : "stereo";
}

double LoudnessGain(std::optional<double> Loudness)
{
    // ebur128 reports -70 LUFS for silence: below -60 there is nothing worth raising.
    if (!Loudness || !std::isfinite(*Loudness) || *Loudness < -60)
        return 0;
    return std::min(20.0, TargetLoudness - *Loudness);
}

std::string LoudnessMeasureFilter(int Rate, const std::string &Layout)
{
    return "aformat=sample_rates=" + std::to_string(Rate) + ":channel_layouts=" + Layout + ",ebur128";
}

std::string LoudnessFilter(int Rate, const std::string &Layout, std::optional<double> Loudness)
{
    // One gain for the whole file, from its integrated loudness (EBU R128) measured by a first
    // pass, then a peak limiter. Filters that look ahead by seconds (loudnorm keeps three)
    // lose what they hold whenever ffmpeg rebuilds the graph, which it does when the source
    // changes its channels or rate midway (a broadcast recording going from stereo to mono lost
    // a second of sound); a fixed gain holds nothing and the limiter only milliseconds, which
    // it gives back at the end (latency). A gain never divides by a level, so silence stays
    // silent (speechnorm wrote NaN after digital silence, which made the MP3 encoder abort).
    // The sound is brought to the written rate and channels first, so the filters never see
    // more than the output holds (a 5.1 source normalised before the downmix stalled ffmpeg).
    std::string Chain = "aformat=sample_rates=" + std::to_string(Rate) + ":channel_layouts=" + Layout;
    const double Gain = LoudnessGain(Loudness);
    if (Gain != 0) {
        char Text[32];
        std::snprintf(Text, sizeof Text, "%.1f", Gain);
        if (std::string(Text) != "0.0" && std::string(Text) != "-0.0")
            Chain += ",volume=" + std::string(Text) + "dB";
    }
    return Chain + ",alimiter=limit=0.841:level=0:latency=1";
}

std::string DeviceLevel(int Width, int Height)
{
    const long long Blocks = (long long)((Width + 15) / 16) * ((Height + 15) / 16);
    const struct
    {
        const char *Level;
        long long FrameBlocks, BlocksPerSecond;
    } Levels[] = {{"3.0", 1620, 40500}, {"3.1", 3600, 108000}, {"3.2", 5120, 216000}, {"4.0", 8192, 245760}};
    for (const auto &L : Levels)
        if (Blocks <= L.FrameBlocks && Blocks * 30 <= L.BlocksPerSecond)
            return L.Level;
    return {};
}

} // namespace frontend
