#pragma once

#include "tools/frontend/FrontendUtil.h"

#include <optional>

// What the front ends need to know of an input: its first picture and sound streams, read with
// ffprobe.
namespace frontend {

struct TMediaShape
{
    bool Ok = false; // ffprobe read the file
    bool HasVideo = false;
    std::string VideoCodec;
    int Width = 0, Height = 0;
    std::string SampleAspect; // "1:1"; "" or "0:1" when unknown
    std::string FrameRate;    // "25/1"
    bool HasAudio = false;
    std::string AudioCodec;
    int SampleRate = 0;
    int Channels = 0;
    double Duration = 0; // seconds, 0 when unknown
};

// Reads the "key=value" report of ffprobe's -show_entries (stream and format sections).
TMediaShape ParseProbeReport(const std::string &Report);

// Runs ffprobe on Path.
TMediaShape ProbeMedia(const std::string &Path);

// The integrated loudness (LUFS) in the summary that ffmpeg's ebur128 filter prints at the end
// of a run; none when the log holds no summary.
std::optional<double> ParseIntegratedLoudness(const std::string &Log);

// Runs ffmpeg with Args (a pass through ebur128) and reads its summary; none when it failed or
// a stop signal ended it.
std::optional<double> MeasureLoudness(const TArgs &Args);

} // namespace frontend
