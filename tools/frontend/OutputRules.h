#pragma once

#include <optional>

#include "tools/frontend/FrontendUtil.h"

// What an output can hold, shared by both front ends: the muxer and default codecs behind a file
// name, the sample rates and channel counts an audio encoder and its container accept, and the
// filters that make a picture fit a target (whole frame kept, square pixels, even sizes).
namespace frontend {

// The muxer of Format (a "-f" value), or, when Format is empty, the one ffmpeg chooses for an
// output extension; "" when unknown.
std::string MuxerOf(const std::string &Format, const std::string &Ext);

// The encoders ffmpeg uses for a muxer when the line names none; "" for none or unknown.
std::string DefaultVideoCodec(const std::string &Muxer);
std::string DefaultAudioCodec(const std::string &Muxer);

// Muxers of sound only: their outputs get no picture rules.
bool IsAudioOnlyMuxer(const std::string &Muxer);

// Whether the MP4 family (what devices play) is written.
bool IsMp4FamilyMuxer(const std::string &Muxer);

// Video encoders fed 8-bit 4:2:0 pictures ("yuv420p"): what every target of the program plays,
// whatever depth and chroma the source has.
bool IsYuv420Encoder(const std::string &Codec);

struct TAudioLimits
{
    std::vector<int> Rates; // allowed sample rates, highest first; empty: any
    int MaxChannels = 2;
};

// The sample rates and channels Codec can be written with into Muxer. An unknown encoder is
// limited to stereo at the usual rates.
TAudioLimits AudioLimits(const std::string &Codec, const std::string &Muxer);

// The allowed rate nearest to Rate (the higher one of two equally near); Rate itself when Rates
// is empty.
int NearestRate(int Rate, const std::vector<int> &Rates);

// An "aformat" filter that leaves the choice of rate (when RateGiven is false) and of channel
// layout (when ChannelsGiven is false) within Limits to ffmpeg's negotiation, which takes the
// nearest rate and the layout closest to the source's; "" when nothing is to be limited.
std::string AudioFormatFilter(const TAudioLimits &Limits, bool RateGiven, bool ChannelsGiven);

// Scales the picture to fit inside Width x Height keeping its display aspect ratio, pads it to
// exactly that size (centred, black) and marks the pixels square.
std::string FitFrameFilter(int Width, int Height);

// Scales a picture larger than Width x Height down to fit inside it, keeping its display aspect
// ratio, in square pixels of even size; smaller pictures keep their size (made even).
std::string FitWithinFilter(int Width, int Height);

// Drops the last column and row of a picture of odd size: 4:2:0 encoders need even sizes, and
// cropping (unlike scaling) keeps the pixel aspect.
std::string EvenFrameFilter();

// The channel layout ("mono", "stereo" or "5.1") sound of Channels (0: unknown) is written in
// when the output holds at most MaxChannels.
std::string OutputLayout(int Channels, int MaxChannels);

// The loudness the normaliser brings sound to, in LUFS.
constexpr double TargetLoudness = -16;

// The gain in dB that brings sound of the measured integrated Loudness (LUFS) to TargetLoudness:
// none when nothing was measured or the sound is (nearly) silent, at most +20 dB.
double LoudnessGain(std::optional<double> Loudness);

// The loudness normaliser for sound written at Rate in Layout whose integrated loudness was
// measured (see LoudnessMeasureArgs): resamples and downmixes first, then applies one fixed gain
// and a peak limiter at -1.5 dBFS; silence stays silent. Works for sources of any length, even
// a few samples, and keeps every sample when the source changes its channels midway.
std::string LoudnessFilter(int Rate, const std::string &Layout, std::optional<double> Loudness);

// The filter that measures the loudness of sound as LoudnessFilter will see it.
std::string LoudnessMeasureFilter(int Rate, const std::string &Layout);

// The H.264 level that covers Width x Height at up to 30 frames per second for the given
// profile's devices ("3.0", "3.1", ...); "" when none of the device levels does.
std::string DeviceLevel(int Width, int Height);

} // namespace frontend
