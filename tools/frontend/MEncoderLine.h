#pragma once

#include "tools/frontend/FrontendUtil.h"
#include "tools/frontend/MediaProbe.h"

#include <functional>
#include <optional>

// Translation of the MEncoder-style command lines drv2.mv receives into one run of the installed
// ffmpeg with the same container, codecs, rate control, frame and sample rates, size, filters and
// threads. Options that have no use with ffmpeg are accepted quietly; options it does not know are
// listed in the notes and otherwise ignored.
namespace frontend {

struct TMEncoderEnv
{
    // Where the list of inputs is written when several files are joined.
    std::string ConcatListPath;
    // Whether a path names an existing file: decides whether an unknown option took a value.
    std::function<bool(const std::string &)> FileExists;
    // Reads the streams of each input of a join; none: inputs are joined unchanged.
    std::function<TMediaShape(const std::string &)> Probe;
    // Runs ffmpeg with the given arguments (a pass that measures the sound with ebur128) and
    // returns the integrated loudness it reported; none: the sound is normalised without a gain.
    std::function<std::optional<double>(const TArgs &)> MeasureLoudness;
};

struct TMEncoderPlan
{
    TArgs Args;                     // ffmpeg's arguments (without the program name)
    std::vector<std::string> Notes; // unknown or dropped options, for the output
    std::string Error;              // the line cannot be run at all (nothing to read or write)
    TArgs Inputs;
    std::string Output;
    std::string ConcatList; // contents of the list file at ConcatListPath, when joining
};

// The progress of the translated run is written by ffmpeg to descriptor 3 ("-progress pipe:3").
TMEncoderPlan TranslateMEncoderLine(const TArgs &Argv, const TMEncoderEnv &Env);

} // namespace frontend
