/*
 * Runs ffprobe on a file and turns its key=value report into a TMediaShape, and runs an ebur128
 * pass of ffmpeg and takes the integrated loudness from its log. The two runners only capture a
 * child's output and check its exit code. The two pure text functions do the parsing.
 */
#include "tools/frontend/MediaProbe.h"

#include "tools/frontend/ChildRun.h"

#include <cmath>
#include <map>

namespace frontend {

TMediaShape ParseProbeReport(const std::string &Report)
{
    TMediaShape Shape;
    // Sections are "[STREAM]" ... "[/STREAM]" and "[FORMAT]" ... "[/FORMAT]", their keys in
    // ffprobe's order; only the first stream of each kind counts.
    std::map<std::string, std::string> Values;
    // Each line is taken by value so that a trailing '\r' of a CRLF report can be dropped before
    // it is compared with the section marks.
    for (std::string Line : Split(Report, '\n')) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line == "[STREAM]" || Line == "[FORMAT]") {
            // Opening a section forgets the keys collected so far, so a stream never takes values
            // from the one before it.
            Values.clear();
        } else if (Line == "[/STREAM]") {
            // A stream without codec_type reads as empty and matches neither branch; a later
            // stream of a kind already seen is skipped.
            const std::string Type = Values["codec_type"];
            if (Type == "video" && !Shape.HasVideo) {
                Shape.HasVideo = true;
                Shape.VideoCodec = Values["codec_name"];
                Shape.Width = int(ParseInt(Values["width"]).value_or(0));
                Shape.Height = int(ParseInt(Values["height"]).value_or(0));
                Shape.SampleAspect = Values["sample_aspect_ratio"] == "N/A" ? "" : Values["sample_aspect_ratio"];
                Shape.FrameRate = Values["r_frame_rate"];
            } else if (Type == "audio" && !Shape.HasAudio) {
                Shape.HasAudio = true;
                Shape.AudioCodec = Values["codec_name"];
                Shape.SampleRate = int(ParseInt(Values["sample_rate"]).value_or(0));
                Shape.Channels = int(ParseInt(Values["channels"]).value_or(0));
            }
        } else if (Line == "[/FORMAT]") {
            // Ok is set only when a format section closes, so a report cut short leaves it false
            // even if streams were read.
            Shape.Ok = true;
            Shape.Duration = ParseNumber(Values["duration"]).value_or(0);
        } else if (const size_t Eq = Line.find('='); Eq != std::string::npos) {
            // Only the first '=' splits, so a value containing '=' is kept whole.
            Values[Line.substr(0, Eq)] = Line.substr(Eq + 1);
        }
    }
    return Shape;
}

TMediaShape ProbeMedia(const std::string &Path)
{
    int Code = 0;
    const std::string Report =
        CaptureChild(FFprobeProgram(),
                     {"-v", "error", "-show_entries",
                      "stream=codec_type,codec_name,width,height,sample_aspect_ratio,r_frame_rate,sample_rate,"
                      "channels:format=duration",
                      "-of", "default=nw=0", Path},
                     &Code);
    // A failed ffprobe gives a default shape with Ok false, and its output is not parsed.
    if (Code != 0)
        return {};
    return ParseProbeReport(Report);
}

std::optional<double> ParseIntegratedLoudness(const std::string &Log)
{
    // "Integrated loudness:" then "    I:         -21.8 LUFS" (the running lines before the
    // summary carry "I:" too, so only the one after the heading counts).
    const size_t Heading = Log.rfind("Integrated loudness:");
    if (Heading == std::string::npos)
        return std::nullopt;
    // Example: "    I:         -21.8 LUFS" puts Begin at the '-' and End at the space before
    // "LUFS", giving -21.8.
    const size_t Mark = Log.find("I:", Heading);
    if (Mark == std::string::npos)
        return std::nullopt;
    size_t Begin = Log.find_first_not_of(' ', Mark + 2);
    if (Begin == std::string::npos)
        return std::nullopt;
    const size_t End = Log.find(' ', Begin);
    const std::optional<double> Value =
        ParseNumber(Log.substr(Begin, End == std::string::npos ? std::string::npos : End - Begin));
    if (!Value || !std::isfinite(*Value))
        return std::nullopt;
    return Value;
}

std::optional<double> MeasureLoudness(const TArgs &Args)
{
    int Code = 0;
    const std::string Log = CaptureChild(FFmpegProgram(), Args, &Code);
    // A run ended by a stop signal gives nothing even when its exit code is 0.
    if (Code != 0 || StopSignal())
        return std::nullopt;
    return ParseIntegratedLoudness(Log);
}

} // namespace frontend
