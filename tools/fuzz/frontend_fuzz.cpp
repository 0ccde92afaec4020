// Fuzz harness for the two encoder front ends' command-line translators: the bytes, split at
// NUL bytes, are an argument vector; the first byte picks the FFmpeg-style or the
// MEncoder-style translator.
#include "tools/frontend/FFmpegLine.h"
#include "tools/frontend/MEncoderLine.h"
#include "tools/frontend/OutputText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    if (Size < 1)
        return 0;
    frontend::TArgs Argv;
    std::string Current;
    for (size_t i = 1; i < Size; ++i) {
        if (Data[i] == 0) {
            Argv.push_back(Current);
            Current.clear();
        } else {
            Current += char(Data[i]);
        }
    }
    Argv.push_back(Current);
    if (Data[0] & 1) {
        frontend::TFFmpegEnv Env;
        Env.HasAmrNbEncoder = Data[0] & 2;
        Env.PassLogDir = "/tmp/pass";
        const frontend::TFFmpegPlan Plan = frontend::TranslateFFmpegLine(Argv, Env);
        for (const std::string &Note : Plan.Notes)
            if (Note.find("frame") != std::string::npos || Note.find("time") != std::string::npos)
                std::abort(); // notes must never look like progress lines
    } else {
        frontend::TMEncoderEnv Env;
        Env.ConcatListPath = "/tmp/list.txt";
        // Names that end in a digit "exist": decides whether unknown options take values.
        Env.FileExists = [](const std::string &Path) {
            return !Path.empty() && Path.back() >= '0' && Path.back() <= '9';
        };
        (void)frontend::TranslateMEncoderLine(Argv, Env);
    }
    // The output readers get the same bytes as a piece of tool output.
    const std::string_view Piece(reinterpret_cast<const char *>(Data), Size);
    (void)frontend::RewriteTimeAsSeconds(Piece);
    (void)frontend::ParseDurationLine(Piece);
    (void)frontend::ParseClock(Piece);
    return 0;
}
