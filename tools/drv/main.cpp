// drv.mv: takes an FFmpeg-style command line, rewrites what the installed ffmpeg no longer
// accepts, runs ffmpeg and passes its output on as it comes, with the elapsed time of the
// progress lines written in seconds.

#include "tools/frontend/ChildRun.h"
#include "tools/frontend/FFmpegLine.h"
#include "tools/frontend/OutputText.h"

#include <algorithm>

using namespace frontend;

namespace {

bool WritesThreeGP(const TArgs &Args)
{
    for (size_t I = 0; I < Args.size(); ++I) {
        const std::string Ext = FileExtension(Args[I]);
        if (Ext == "3gp" || Ext == "3g2" || (Args[I] == "-f" && I + 1 < Args.size() && StartsWith(Args[I + 1], "3g")))
            return true;
    }
    return false;
}

bool HasAmrNbEncoder()
{
    const std::string List = CaptureChild(FFmpegProgram(), {"-hide_banner", "-encoders"});
    return List.find(" libopencore_amrnb ") != std::string::npos || List.find(" amr_nb ") != std::string::npos;
}

} // namespace

int main(int argc, char **argv)
{
    const TArgs Args(argv + 1, argv + argc);
    InstallSignalHandling();
    WriteOut("drv.mv: FFmpeg front end, built on " __DATE__ " " __TIME__ ", running " + FFmpegProgram() + "\n");

    TPrivateTempDir Temp("drv.mv-");
    TFFmpegEnv Env;
    Env.HasAmrNbEncoder = WritesThreeGP(Args) && HasAmrNbEncoder();
    // A caller that names the statistics file with -passlogfile keeps them itself: no shared
    // folder is made for it.
    const bool NamedPassLog = std::find(Args.begin(), Args.end(), "-passlogfile") != Args.end();
    for (const std::string &Arg : Args)
        if (Arg == "-pass" && !NamedPassLog) {
            Env.PassLogDir = SharedPassLogDir();
            if (Env.PassLogDir.empty())
                Env.PassLogDir = Temp.Path();
            break;
        }
    Env.Probe = ProbeMedia;
    const TFFmpegPlan Plan = TranslateFFmpegLine(Args, Env);
    for (const std::string &Note : Plan.Notes)
        WriteOut("drv.mv: " + Note + "\n");

    TWriteErrorWatch WriteError;
    int Code = RunChild(FFmpegProgram(), Plan.Args, [&](std::string_view Piece) {
        WriteError.Feed(Piece);
        WriteOut(RewriteTimeAsSeconds(Piece));
    });
    // ffmpeg ends with 0 after some write errors (a trailer it could not write): the output is
    // cut short all the same, and the caller must not take it for a result.
    if (Code == 0 && WriteError.Seen() && !StopSignal()) {
        WriteOut("drv.mv: the output was not written completely: " + WriteError.First() + "\n");
        Code = 1;
    }
    // The statistics of a first pass are kept for the second; the second pass (or a failure) ends them.
    if (Plan.PassLogOwned && (Plan.Pass >= 2 || Code != 0 || StopSignal()))
        RemovePassLogFiles(Plan.PassLogBase);
    if (StopSignal())
        return 128 + StopSignal();
    return Code;
}
