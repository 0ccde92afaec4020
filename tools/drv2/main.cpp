// drv2.mv: takes a MEncoder-style command line, runs the equivalent ffmpeg encode and reports in
// MEncoder's manner: "success:" once the input is open, then "Pos: <seconds>s <frames>f (<percent>%)"
// lines, and ffmpeg's own messages when it fails.

#include "tools/frontend/ChildRun.h"
#include "tools/frontend/MEncoderLine.h"
#include "tools/frontend/OutputText.h"

#include <cstdio>
#include <map>
#include <sys/stat.h>

using namespace frontend;

namespace {

bool IsFile(const std::string &Path)
{
    struct stat Info;
    return stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode);
}

bool WriteFile(const std::string &Path, const std::string &Text)
{
    FILE *File = std::fopen(Path.c_str(), "wb");
    if (!File)
        return false;
    const bool Ok = std::fwrite(Text.data(), 1, Text.size(), File) == Text.size();
    return std::fclose(File) == 0 && Ok;
}

// The play time of a file by ffprobe, 0 when unknown.
double ProbeDuration(const std::string &Path)
{
    int Code = 0;
    const std::string Text = CaptureChild(
        FFprobeProgram(), {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", Path}, &Code);
    if (Code != 0)
        return 0;
    return ParseNumber(Text.substr(0, Text.find_first_of("\r\n"))).value_or(0);
}

class TReporter
{
public:
    explicit TReporter(double Duration) : FDuration(Duration) {}

    void OnOutput(std::string_view Piece)
    {
        if (!FOpened && StartsWith(Piece, "Input #0")) {
            FOpened = true;
            WriteOut("success: ");
        } else if (FOpened && !FHeaderDone) {
            if (StartsWith(Piece, "Output #") || StartsWith(Piece, "Stream mapping"))
                FHeaderDone = true;
            else if (FDuration <= 0)
                FDuration = ParseDurationLine(Piece).value_or(0);
        }
        WriteOut(Piece);
    }

    void OnProgress(std::string_view Piece)
    {
        if (!FReader.FeedLine(Piece) || !FOpened)
            return;
        const TProgressState &State = FReader.State();
        FLastPercent = PercentOf(State.Seconds, FDuration);
        WriteOut(FormatPos(State.Seconds, State.Frames, FLastPercent) + "\n");
    }

    // A successful run ends at 100% even when the last block fell short of the duration.
    void Finish(int Code)
    {
        if (Code == 0 && FOpened && FLastPercent < 100) {
            const TProgressState &State = FReader.State();
            WriteOut(FormatPos(State.Seconds, State.Frames, 100) + "\n");
        }
    }

private:
    double FDuration = 0;
    bool FOpened = false, FHeaderDone = false;
    int FLastPercent = -1;
    TProgressReader FReader;
};

} // namespace

int main(int argc, char **argv)
{
    const TArgs Args(argv + 1, argv + argc);
    InstallSignalHandling();
    WriteOut("drv2.mv: MEncoder front end, built on " __DATE__ " " __TIME__ ", running " + FFmpegProgram() + "\n");

    TPrivateTempDir Temp("drv2.mv-");
    TMEncoderEnv Env;
    Env.FileExists = IsFile;
    // The temporary folder is made only when a join needs its list of files.
    Env.Probe = ProbeMedia;
    // The sound is measured once even when the line is translated again for a join.
    std::map<TArgs, std::optional<double>> Measured;
    Env.MeasureLoudness = [&Measured](const TArgs &Pass) {
        const auto Known = Measured.find(Pass);
        return Known != Measured.end() ? Known->second : (Measured[Pass] = MeasureLoudness(Pass));
    };
    TMEncoderPlan Plan = TranslateMEncoderLine(Args, Env);
    for (const std::string &Note : Plan.Notes)
        WriteOut("drv2.mv: " + Note + "\n");
    if (!Plan.Error.empty()) {
        WriteOut(Plan.Error + "\n");
        return 1;
    }
    if (!Plan.ConcatList.empty()) {
        if (Env.ConcatListPath.empty()) {
            Env.ConcatListPath = Temp.Path() + "/inputs.txt";
            Plan = TranslateMEncoderLine(Args, Env);
        }
        if (Temp.Path().empty() || !WriteFile(Env.ConcatListPath, Plan.ConcatList)) {
            WriteOut("Cannot write the list of files to join\n");
            return 1;
        }
    }

    if (StopSignal())
        return 128 + StopSignal();
    double Duration = 0;
    if (Plan.Inputs.size() > 1)
        for (const std::string &Input : Plan.Inputs)
            Duration += ProbeDuration(Input);
    TReporter Reporter(Duration);
    TWriteErrorWatch WriteError;
    int Code = RunChild(
        FFmpegProgram(), Plan.Args,
        [&](std::string_view Piece) {
            WriteError.Feed(Piece);
            Reporter.OnOutput(Piece);
        },
        [&](std::string_view Piece) { Reporter.OnProgress(Piece); });
    if (StopSignal())
        return 128 + StopSignal();
    // ffmpeg ends with 0 after some write errors (a trailer it could not write): the output is
    // cut short all the same, and the caller must not take it for a result.
    if (Code == 0 && WriteError.Seen()) {
        WriteOut("drv2.mv: the output was not written completely: " + WriteError.First() + "\n");
        Code = 1;
    }
    Reporter.Finish(Code);
    if (Code != 0)
        WriteOut("Exiting... (encoder failed with code " + std::to_string(Code) + ")\n");
    return Code;
}
