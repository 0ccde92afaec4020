#pragma once

#include "tools/frontend/FrontendUtil.h"
#include "tools/frontend/MediaProbe.h"

#include <functional>

// Translation of the FFmpeg-style command lines drv.mv receives into the argument vector of the
// installed ffmpeg: options that ffmpeg no longer accepts, or now treats differently, are rewritten
// into their current equivalents; everything else passes through in its order. What the output
// gets is made playable on its target: a frame size is filled by the whole picture in square
// pixels, pictures are 8-bit 4:2:0 of even size, device H.264 is Baseline or Main, the sound has a
// rate and channels its encoder and container accept, and the MPEG video encoders get a bit rate
// they can reach.
namespace frontend {

struct TFFmpegEnv
{
    // Whether the installed ffmpeg has an AMR-NB encoder (the default audio codec of 3GP).
    bool HasAmrNbEncoder = false;
    // Folder for two-pass statistics when the command line names none; shared by the two passes
    // of one output, so it must outlive a single run.
    std::string PassLogDir;
    // Reads an input's picture size when the line gives no frame size (for the bit-rate floor of
    // the MPEG video encoders); none: no floor without a frame size.
    std::function<TMediaShape(const std::string &)> Probe;
};

struct TFFmpegPlan
{
    TArgs Args; // ffmpeg's arguments (without the program name)
    // What was rewritten, for the output. Notes never contain the words "frame" and "time",
    // which mark progress lines for the readers of the output.
    std::vector<std::string> Notes;
    int Pass = 0;              // 0 single pass, else the pass number of a two-pass encode
    std::string PassLogBase;   // value of -passlogfile given to ffmpeg (two-pass runs only)
    bool PassLogOwned = false; // PassLogBase is our default name: the front end removes its files
    bool FrameGrab = false;    // the output is one still picture
};

TFFmpegPlan TranslateFFmpegLine(const TArgs &Argv, const TFFmpegEnv &Env);

} // namespace frontend
