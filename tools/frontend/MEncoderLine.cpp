#include "tools/frontend/MEncoderLine.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

namespace frontend {

namespace {

struct TSubOption
{
    std::string Key;
    std::string Value;
    bool HasValue = false;
};
using TSubOptions = std::vector<TSubOption>;

// "a=1:b:c=x" -> (a, 1), (b), (c, x).
TSubOptions ParseSubOptions(const std::string &Text)
{
    TSubOptions Result;
    for (const std::string &Part : Split(Text, ':')) {
        if (Part.empty())
            continue;
        const size_t Eq = Part.find('=');
        if (Eq == std::string::npos)
            Result.push_back({Part, {}, false});
        else
            Result.push_back({Part.substr(0, Eq), Part.substr(Eq + 1), true});
    }
    return Result;
}

// Later occurrences of an option set their keys again without clearing the others.
void MergeSubOptions(TSubOptions &Into, const TSubOptions &From)
{
    for (const TSubOption &Opt : From) {
        auto It = std::find_if(Into.begin(), Into.end(), [&](const TSubOption &O) { return O.Key == Opt.Key; });
        if (It != Into.end())
            *It = Opt;
        else
            Into.push_back(Opt);
    }
}

const TSubOption *Find(const TSubOptions &Opts, const std::string &Key)
{
    for (const TSubOption &Opt : Opts)
        if (Opt.Key == Key)
            return &Opt;
    return nullptr;
}

// A video bit rate of MEncoder: kbit/s up to 16000, bit/s above.
std::optional<std::string> VideoBitrate(const std::string &Value)
{
    const auto Rate = ParseNumber(Value);
    if (!Rate || *Rate <= 0)
        return std::nullopt;
    if (*Rate <= 16000)
        return FormatNumber(*Rate, 3) + "k";
    return std::to_string((long long)std::llround(*Rate));
}

std::optional<std::string> KiloBits(const std::string &Value)
{
    const auto Rate = ParseNumber(Value);
    if (!Rate || *Rate <= 0)
        return std::nullopt;
    return FormatNumber(*Rate, 3) + "k";
}

struct TBuilder
{
    TArgs Out;
    std::vector<std::string> &Notes;
    std::string Threads;
    std::string CodecFlags; // "+mv4+..." for -flags
    std::string MpvFlags;   // "+mv0+..." for -mpv_flags

    void Add(std::initializer_list<std::string> Args) { Out.insert(Out.end(), Args); }
    void Note(const std::string &Text) { Notes.push_back(Text); }
};

void MapLavcVideo(const TSubOptions &Opts, const std::string &Codec, TBuilder &B)
{
    bool HasRate = false;
    for (const TSubOption &O : Opts) {
        const std::string &K = O.Key, &V = O.Value;
        auto Need = [&](std::initializer_list<std::string> Args) {
            if (O.HasValue)
                B.Add(Args);
            else
                B.Note("-lavcopts " + K + " needs a value: ignored");
        };
        if (K == "vcodec" || K == "acodec" || K == "abitrate" || K == "turbo" || K == "psnr")
            continue; // codecs and audio are read elsewhere; turbo only speeds up a first pass
        if (K == "vbitrate") {
            if (const auto Rate = VideoBitrate(V)) {
                B.Add({"-b:v", *Rate});
                HasRate = true;
            } else {
                B.Note("-lavcopts vbitrate=" + V + " is not a bit rate: ignored");
            }
        } else if (K == "vqscale") {
            Need({"-q:v", V});
            HasRate = true;
        } else if (K == "threads") {
            B.Threads = V;
        } else if (K == "mbd") {
            Need({"-mbd", V});
        } else if (K == "mv0") {
            B.MpvFlags += "+mv0";
        } else if (K == "cbp") {
            B.MpvFlags += "+cbp_rd";
        } else if (K == "qprd") {
            B.MpvFlags += "+qp_rd";
        } else if (K == "naq") {
            B.MpvFlags += "+naq";
        } else if (K == "trell") {
            B.Add({"-trellis", "1"});
        } else if (K == "v4mv") {
            B.CodecFlags += "+mv4";
        } else if (K == "aic") {
            B.CodecFlags += "+aic";
        } else if (K == "gray") {
            B.CodecFlags += "+gray";
        } else if (K == "ildct") {
            B.CodecFlags += "+ildct";
        } else if (K == "ilme") {
            B.CodecFlags += "+ilme";
        } else if (K == "last_pred") {
            Need({"-last_pred", V});
        } else if (K == "predia") {
            Need({"-pre_dia_size", V});
        } else if (K == "dia") {
            Need({"-dia_size", V});
        } else if (K == "vmax_b_frames") {
            Need({"-bf", V});
        } else if (K == "vb_strategy") {
            Need({"-b_strategy", V});
        } else if (K == "precmp" || K == "cmp" || K == "subcmp" || K == "mbcmp") {
            Need({"-" + K, V});
        } else if (K == "qns") {
            Need({"-quantizer_noise_shaping", V});
        } else if (K == "vqcomp") {
            Need({"-qcomp", V});
        } else if (K == "vrc_buf_size") {
            if (const auto Rate = KiloBits(V))
                B.Add({"-bufsize", *Rate});
        } else if (K == "vrc_maxrate") {
            if (const auto Rate = KiloBits(V))
                B.Add({"-maxrate", *Rate});
        } else if (K == "vrc_minrate") {
            if (const auto Rate = KiloBits(V))
                B.Add({"-minrate", *Rate});
        } else if (K == "keyint") {
            Need({"-g", V});
        } else if (K == "vstrict") {
            Need({"-strict", V});
        } else if (K == "vqmin") {
            Need({"-qmin", V});
        } else if (K == "vqmax") {
            Need({"-qmax", V});
        } else if (K == "lmin" || K == "lmax") {
            // MEncoder gives the Lagrange limits as quantisers, ffmpeg as lambda (118 per quantiser step).
            if (const auto Q = ParseNumber(V))
                B.Add({"-" + K, std::to_string((long long)std::llround(*Q * 118))});
        } else if (K == "dc") {
            // Intra DC precision is an MPEG-2 setting; the other encoders refuse it.
            if (Codec == "mpeg2video")
                Need({"-dc", V});
        } else if (K == "aspect") {
            Need({"-aspect", V});
        } else if (K == "sc_threshold") {
            Need({"-sc_threshold", V});
        } else if (K == "mpeg_quant") {
            B.Add({"-mpeg_quant", "1"});
        } else if (K == "preme") {
            B.Note("-lavcopts preme has no equivalent in this ffmpeg: ignored");
        } else if (K == "autoaspect") {
            // ffmpeg keeps the display aspect by default
        } else {
            B.Note("unknown -lavcopts option " + K + ": ignored");
        }
    }
    if (!HasRate)
        B.Add({"-b:v", "800k"}); // MEncoder's default video bit rate
}

void MapX264(const TSubOptions &Opts, TBuilder &B)
{
    std::string Params;
    for (const TSubOption &O : Opts) {
        std::string Key = O.Key, Value = O.Value;
        if (Key == "threads") {
            B.Threads = Value;
            continue;
        }
        if (Key == "turbo" || Key == "pass") {
            if (Key == "pass")
                B.Note("-x264encopts pass is not supported: one pass encoded");
            continue;
        }
        if (Key == "bitrate") {
            if (const auto Rate = KiloBits(Value))
                B.Add({"-b:v", *Rate});
            continue;
        }
        if (!O.HasValue) {
            // A bare name switches a setting on, "no" + name switches it off.
            if (StartsWith(Key, "no") && Key != "nr") {
                Key = Key.substr(2);
                Value = "0";
            } else {
                Value = "1";
            }
        }
        if (Key == "frameref")
            Key = "ref";
        else if (Key == "subq")
            Key = "subme";
        else if (Key == "weight_b")
            Key = "weightb";
        std::replace(Key.begin(), Key.end(), '_', '-');
        Params += (Params.empty() ? "" : ":") + Key + "=" + Value;
    }
    if (!Params.empty())
        B.Add({"-x264-params", Params});
}

void MapXvid(const TSubOptions &Opts, TBuilder &B)
{
    bool Trellis = true, MeQuality = false;
    for (const TSubOption &O : Opts) {
        const std::string &K = O.Key, &V = O.Value;
        if (K == "bitrate") {
            if (const auto Rate = VideoBitrate(V))
                B.Add({"-b:v", *Rate});
            else
                B.Note("-xvidencopts bitrate=" + V + " is not a bit rate: ignored");
        } else if (K == "fixed_quant") {
            B.Add({"-q:v", V});
        } else if (K == "threads") {
            B.Threads = V;
        } else if (K == "vhq") {
            const long long Level = ParseInt(V).value_or(0);
            B.Add({"-mbd", Level <= 0 ? "0" : Level == 1 ? "1" : "2"});
        } else if (K == "chroma_me") {
            B.Add({"-cmp", "chroma"});
        } else if (K == "quant_type") {
            B.Add({"-mpeg_quant", V == "mpeg" ? "1" : "0"});
        } else if (K == "me_quality") {
            B.Add({"-me_quality", V});
            MeQuality = true;
        } else if (K == "max_bframes") {
            B.Add({"-bf", V});
        } else if (K == "trellis") {
            Trellis = true;
        } else if (K == "notrellis") {
            Trellis = false;
        } else if (K == "gmc") {
            B.Add({"-gmc", "1"});
        } else if (K == "turbo" || K == "bvhq" || K == "chroma_opt" || K == "autoaspect") {
            // speed and fine-tuning hints the ffmpeg wrapper does not offer
        } else {
            B.Note("unknown -xvidencopts option " + K + ": ignored");
        }
    }
    // MEncoder's defaults for xvid: trellis quantisation and the best motion search.
    if (Trellis)
        B.Add({"-trellis", "1"});
    if (!MeQuality)
        B.Add({"-me_quality", "6"});
}

void MapLame(const TSubOptions &Opts, TBuilder &B)
{
    long long Vbr = Opts.empty() ? 2 : 0;
    if (const TSubOption *O = Find(Opts, "vbr"))
        Vbr = ParseInt(O->Value).value_or(0);
    if (Find(Opts, "cbr"))
        Vbr = 0;
    if (Find(Opts, "abr"))
        Vbr = 3;
    std::string Quality = Opts.empty() ? "4" : "";
    for (const TSubOption &O : Opts) {
        const std::string &K = O.Key, &V = O.Value;
        if (K == "br") {
            if (const auto Rate = KiloBits(V))
                B.Add({"-b:a", *Rate});
        } else if (K == "aq") {
            B.Add({"-compression_level", V});
        } else if (K == "q") {
            Quality = V;
        } else if (K == "mode") {
            const long long Mode = ParseInt(V).value_or(-1);
            if (Mode == 3)
                B.Add({"-ac", "1"});
            else if (Mode == 0)
                B.Add({"-ac", "2", "-joint_stereo", "0"});
            else if (Mode == 1 || Mode == 2)
                B.Add({"-ac", "2"});
        } else if (K == "vbr" || K == "cbr" || K == "abr") {
        } else {
            B.Note("unknown -lameopts option " + K + ": ignored");
        }
    }
    if (Vbr == 3)
        B.Add({"-abr", "1"});
    else if (Vbr != 0 && !Quality.empty())
        B.Add({"-q:a", Quality});
}

void MapFaac(const TSubOptions &Opts, TBuilder &B)
{
    for (const TSubOption &O : Opts) {
        const std::string &K = O.Key, &V = O.Value;
        if (K == "br") {
            const auto Rate = ParseNumber(V);
            if (Rate && *Rate > 0 && *Rate <= 576)
                B.Add({"-b:a", FormatNumber(*Rate, 3) + "k"});
            else
                B.Note("-faacopts br=" + V + " is not an AAC bit rate: the encoder's default used");
        } else if (K == "object") {
            const long long Object = ParseInt(V).value_or(2);
            if (Object == 1)
                B.Add({"-profile:a", "aac_main"});
            else if (Object == 4)
                B.Add({"-profile:a", "aac_ltp"});
            else if (Object != 2)
                B.Note("-faacopts object=" + V + " is not available: low complexity used");
        } else if (K == "mpeg" || K == "raw" || K == "tns") {
            // the container decides the AAC framing
        } else {
            B.Note("unknown -faacopts option " + K + ": ignored");
        }
    }
}

// Extensions ffmpeg recognises for an output container.
bool IsKnownContainer(const std::string &Ext)
{
    static const std::set<std::string> Exts = {"avi", "mp4", "m4v",  "mov", "flv", "wmv", "asf",  "mpg", "mpeg",
                                               "vob", "mkv", "webm", "3gp", "3g2", "ts",  "m2ts", "ogg", "ogv"};
    return Exts.count(Ext) > 0;
}

bool IsMp4Family(const std::string &Ext)
{
    return Ext == "mp4" || Ext == "m4v" || Ext == "3gp" || Ext == "3g2" || Ext == "psp";
}

std::string ConcatQuote(const std::string &Path)
{
    std::string Result = "'";
    for (char C : Path) {
        if (C == '\'')
            Result += "'\\''";
        else
            Result += C;
    }
    return Result + "'";
}

const std::set<std::string> &ValueOptions()
{
    static const std::set<std::string> Options = {
        "-of",          "-fps",         "-ofps",     "-af",       "-af-add",   "-ovc",    "-oac",      "-lavcopts",
        "-x264encopts", "-xvidencopts", "-lameopts", "-faacopts", "-fafmttag", "-srate",  "-mpegopts", "-vf",
        "-vf-add",      "-o",           "-channels", "-ss",       "-endpos",   "-aspect", "-lavfopts", "-sws"};
    return Options;
}

const std::set<std::string> &FlagOptions()
{
    static const std::set<std::string> Options = {"-noodml",       "-nosound",  "-novideo", "-quiet",
                                                  "-really-quiet", "-forceidx", "-idx",     "-noidx",
                                                  "-noskip",       "-mc",       "-nocache"};
    return Options;
}

} // namespace

TMEncoderPlan TranslateMEncoderLine(const TArgs &Line, const TMEncoderEnv &Env)
{
    TMEncoderPlan Plan;
    TArgs Argv; // without empty words, which name nothing
    std::copy_if(Line.begin(), Line.end(), std::back_inserter(Argv), [](const std::string &A) { return !A.empty(); });
    std::string OF, Fps, Ofps, Ovc, Oac, Srate, Channels, Seek, EndPos, Aspect;
    bool HasOF = false, NoSound = false, NoVideo = false;
    std::vector<std::string> AudioFilters, VideoFilters;
    TSubOptions Lavc, X264, Xvid, Lame, Faac, Mpeg;

    for (size_t I = 0; I < Argv.size(); ++I) {
        const std::string &Arg = Argv[I];
        if (Arg.size() < 2 || Arg.front() != '-') {
            Plan.Inputs.push_back(Arg);
            continue;
        }
        if (FlagOptions().count(Arg)) {
            NoSound = NoSound || Arg == "-nosound";
            NoVideo = NoVideo || Arg == "-novideo";
            continue;
        }
        if (!ValueOptions().count(Arg)) {
            // Unknown: reported; it takes the next word along when that cannot be an input file.
            std::string Text = "unknown option " + Arg;
            if (I + 1 < Argv.size() && Argv[I + 1].front() != '-' && !(Env.FileExists && Env.FileExists(Argv[I + 1])))
                Text += " " + Argv[++I];
            Plan.Notes.push_back(Text + ": ignored");
            continue;
        }
        if (I + 1 >= Argv.size()) {
            Plan.Notes.push_back("option " + Arg + " without a value: ignored");
            continue;
        }
        const std::string &Value = Argv[++I];
        if (Arg == "-o")
            Plan.Output = Value;
        else if (Arg == "-of") {
            OF = ToLower(Value);
            HasOF = true;
        } else if (Arg == "-fps")
            Fps = Value;
        else if (Arg == "-ofps")
            Ofps = Value; // the last one counts
        else if (Arg == "-ovc")
            Ovc = ToLower(Value);
        else if (Arg == "-oac")
            Oac = ToLower(Value);
        else if (Arg == "-af" || Arg == "-af-add") {
            for (const std::string &F : Split(Value, ','))
                if (!F.empty())
                    AudioFilters.push_back(F);
        } else if (Arg == "-vf" || Arg == "-vf-add") {
            for (const std::string &F : Split(Value, ','))
                if (!F.empty())
                    VideoFilters.push_back(F);
        } else if (Arg == "-lavcopts")
            MergeSubOptions(Lavc, ParseSubOptions(Value));
        else if (Arg == "-x264encopts")
            MergeSubOptions(X264, ParseSubOptions(Value));
        else if (Arg == "-xvidencopts")
            MergeSubOptions(Xvid, ParseSubOptions(Value));
        else if (Arg == "-lameopts")
            MergeSubOptions(Lame, ParseSubOptions(Value));
        else if (Arg == "-faacopts")
            MergeSubOptions(Faac, ParseSubOptions(Value));
        else if (Arg == "-mpegopts")
            MergeSubOptions(Mpeg, ParseSubOptions(Value));
        else if (Arg == "-srate")
            Srate = Value;
        else if (Arg == "-channels")
            Channels = Value;
        else if (Arg == "-ss")
            Seek = Value;
        else if (Arg == "-endpos")
            EndPos = Value;
        else if (Arg == "-aspect")
            Aspect = Value;
        // -fafmttag: ffmpeg writes the tag of the audio codec actually stored, which a forced tag
        // would contradict when the copied audio is not MP3. -lavfopts, -sws: defaults serve.
    }

    if (Plan.Inputs.empty()) {
        Plan.Error = "No file given";
        return Plan;
    }
    if (Plan.Output.empty()) {
        // MEncoder would write "test.avi" into the current folder; never do that.
        Plan.Error = "No output file given (-o)";
        return Plan;
    }

    TBuilder B{{}, Plan.Notes, {}, {}, {}};
    TArgs &Args = Plan.Args;
    Args = {"-hide_banner", "-nostdin", "-nostats", "-progress", "pipe:3"};
    if (!Seek.empty())
        Args.insert(Args.end(), {"-ss", Seek});
    if (Plan.Inputs.size() == 1) {
        Args.insert(Args.end(), {"-i", Plan.Inputs.front()});
    } else {
        // Several inputs are joined one after the other without re-encoding where possible.
        Plan.ConcatList = "ffconcat version 1.0\n";
        for (const std::string &Input : Plan.Inputs)
            Plan.ConcatList += "file " + ConcatQuote(AbsolutePath(Input)) + "\n";
        Args.insert(Args.end(), {"-f", "concat", "-safe", "0", "-i", Env.ConcatListPath});
    }
    if (!EndPos.empty())
        B.Add({"-t", EndPos});

    // Video.
    const bool VideoCopy = Ovc == "copy";
    std::string VideoCodec;
    if (NoVideo) {
        B.Add({"-vn"});
    } else if (VideoCopy) {
        B.Add({"-c:v", "copy"});
    } else if (Ovc == "lavc") {
        const TSubOption *Codec = Find(Lavc, "vcodec");
        VideoCodec = Codec && !Codec->Value.empty() ? Codec->Value : "mpeg4";
        B.Add({"-c:v", VideoCodec});
        MapLavcVideo(Lavc, VideoCodec, B);
    } else if (Ovc == "x264") {
        VideoCodec = "libx264";
        B.Add({"-c:v", VideoCodec});
        MapX264(X264, B);
    } else if (Ovc == "xvid") {
        VideoCodec = "libxvid";
        B.Add({"-c:v", VideoCodec});
        MapXvid(Xvid, B);
    } else if (Ovc == "raw") {
        VideoCodec = "rawvideo";
        B.Add({"-c:v", VideoCodec});
    } else if (Ovc.empty()) {
        B.Note("no video encoder chosen (-ovc): the container's default used");
    } else {
        B.Note("unknown video encoder -ovc " + Ovc + ": the container's default used");
    }
    if (!B.CodecFlags.empty())
        B.Add({"-flags", B.CodecFlags});
    if (!B.MpvFlags.empty())
        B.Add({"-mpv_flags", B.MpvFlags});

    // Audio.
    const bool AudioCopy = Oac == "copy";
    if (NoSound) {
        B.Add({"-an"});
    } else if (AudioCopy) {
        B.Add({"-c:a", "copy"});
    } else if (Oac == "lavc") {
        const TSubOption *Codec = Find(Lavc, "acodec");
        const TSubOption *Rate = Find(Lavc, "abitrate");
        B.Add({"-c:a", Codec && !Codec->Value.empty() ? Codec->Value : "mp2"});
        const auto Kbps = Rate ? KiloBits(Rate->Value) : std::nullopt;
        B.Add({"-b:a", Kbps ? *Kbps : "224k"}); // MEncoder's default audio bit rate
    } else if (Oac == "mp3lame") {
        B.Add({"-c:a", "libmp3lame"});
        MapLame(Lame, B);
    } else if (Oac == "faac") {
        B.Add({"-c:a", "aac"});
        MapFaac(Faac, B);
    } else if (Oac == "pcm") {
        B.Add({"-c:a", "pcm_s16le"});
    } else if (Oac == "twolame" || Oac == "toolame") {
        B.Add({"-c:a", "libtwolame"});
    } else if (Oac.empty()) {
        B.Note("no audio encoder chosen (-oac): the container's default used");
    } else {
        B.Note("unknown audio encoder -oac " + Oac + ": the container's default used");
    }

    // Audio filters.
    std::string AudioChain;
    for (const std::string &Filter : AudioFilters) {
        const size_t Eq = Filter.find('=');
        const std::string Name = ToLower(Filter.substr(0, Eq));
        const std::vector<std::string> Params =
            Eq == std::string::npos ? std::vector<std::string>() : Split(Filter.substr(Eq + 1), ':');
        std::string Mapped;
        if (Name == "volnorm") {
            Mapped = "dynaudnorm";
        } else if (Name == "volume") {
            const auto Db = Params.empty() ? std::nullopt : ParseNumber(Params[0]);
            if (Db && *Db != 0)
                Mapped = "volume=" + FormatNumber(*Db, 3) + "dB";
            else if (!Db)
                B.Note("audio filter " + Filter + " has no volume in dB: ignored");
        } else if (Name == "lavcresample" || Name == "resample") {
            if (Srate.empty() && !Params.empty())
                Srate = Params[0];
        } else if (Name == "channels") {
            if (Channels.empty() && !Params.empty())
                Channels = Params[0];
        } else {
            B.Note("unknown audio filter " + Filter + ": ignored");
        }
        if (!Mapped.empty())
            AudioChain += (AudioChain.empty() ? "" : ",") + Mapped;
    }

    // Video filters.
    std::string VideoChain;
    bool HardDup = false;
    for (const std::string &Filter : VideoFilters) {
        const size_t Eq = Filter.find('=');
        const std::string Name = ToLower(Filter.substr(0, Eq));
        const std::string Param = Eq == std::string::npos ? std::string() : Filter.substr(Eq + 1);
        std::string Mapped;
        if (Name == "filmdint" || Name == "yadif" || Name == "lavcdeint" || Name == "pp") {
            Mapped = "yadif";
        } else if (Name == "scale") {
            const std::vector<std::string> Sizes = Split(Param, ':');
            auto Dimension = [&](size_t Index, const char *Input) -> std::string {
                const auto N = Index < Sizes.size() ? ParseInt(Sizes[Index]) : std::nullopt;
                if (!N || *N == 0 || *N == -1)
                    return Input;
                if (*N < 0)
                    return "-2"; // from the other dimension, keeping the aspect
                long long Value = *N;
                // 4:2:0 pictures of most encoders cannot have odd sizes.
                if (Value % 2 && !VideoCopy) {
                    B.Note("frame size " + std::to_string(Value) + " rounded down to an even number");
                    Value = std::max(2LL, Value - 1);
                }
                return std::to_string(Value);
            };
            Mapped = "scale=" + Dimension(0, "iw") + ":" + Dimension(1, "ih");
        } else if (Name == "harddup") {
            HardDup = true;
        } else if (Name == "flip") {
            Mapped = "vflip";
        } else if (Name == "mirror") {
            Mapped = "hflip";
        } else if (Name == "rotate") {
            const std::string Mode = ToLower(Param);
            const auto Turn = ParseInt(Param);
            if (Mode == "flip")
                Mapped = "vflip";
            else if (Mode == "mirror")
                Mapped = "hflip";
            else if (Turn && *Turn >= 0 && *Turn <= 3)
                Mapped = "transpose=" + std::to_string(*Turn); // same numbering as MEncoder's rotate
            else
                B.Note("video filter " + Filter + " is not a rotation: ignored");
        } else {
            B.Note("unknown video filter " + Filter + ": ignored");
        }
        if (!Mapped.empty())
            VideoChain += (VideoChain.empty() ? "" : ",") + Mapped;
    }

    if (!NoVideo && !VideoChain.empty()) {
        if (VideoCopy)
            B.Note("video filters do not apply to copied video: ignored");
        else
            B.Add({"-vf", VideoChain});
    }
    if (!NoSound && !AudioChain.empty() && !AudioCopy)
        B.Add({"-af", AudioChain});

    // Frame rate: -ofps, else the forced input rate of -fps (ffmpeg reads the input's own
    // timestamps, so forcing them would only break the audio sync).
    std::string Rate = Ofps.empty() ? Fps : Ofps;
    std::replace(Rate.begin(), Rate.end(), ',', '.');
    if (!Rate.empty() && !NoVideo) {
        if (VideoCopy)
            B.Note("-ofps does not apply to copied video: ignored");
        else
            B.Add({"-r", Rate});
    }
    if (HardDup && !VideoCopy && !NoVideo)
        B.Add({"-fps_mode", "cfr"});
    if (!Aspect.empty() && !VideoCopy)
        B.Add({"-aspect", Aspect});
    if (!Srate.empty() && !AudioCopy && !NoSound) {
        const auto Hz = ParseInt(Srate);
        if (Hz && *Hz > 0)
            B.Add({"-ar", std::to_string(*Hz)});
        else
            B.Note("-srate " + Srate + " is not a sample rate: ignored");
    }
    if (!Channels.empty() && !AudioCopy && !NoSound)
        B.Add({"-ac", Channels});
    if (!B.Threads.empty() && !(VideoCopy && AudioCopy))
        B.Add({"-threads", B.Threads});

    // Container.
    const std::string Ext = FileExtension(Plan.Output);
    if (OF == "avi") {
        B.Add({"-f", "avi"});
    } else if (OF == "mpeg") {
        const TSubOption *Format = Find(Mpeg, "format");
        const std::string Name = Format ? ToLower(Format->Value) : "mpeg2";
        if (Name == "dvd")
            B.Add({"-f", "dvd", "-muxrate", "10080k"});
        else if (Name == "xvcd" || Name == "vcd")
            B.Add({"-f", "vcd"});
        else if (Name == "xsvcd" || Name == "svcd")
            B.Add({"-f", "svcd"});
        else if (Name == "mpeg1")
            B.Add({"-f", "mpeg"});
        else
            B.Add({"-f", "vob"});
    } else if (OF == "lavf") {
        // the container follows the output's extension
    } else if (!HasOF) {
        // MEncoder writes AVI by default; a file named for another container gets that container.
        if (!IsKnownContainer(Ext))
            B.Add({"-f", "avi"});
    } else {
        B.Note("unknown container -of " + OF + ": chosen from the output's extension");
    }

    // The MP4 family holds neither Windows Media nor PCM; codecs chosen for another target would
    // make the whole run fail, so they give way to the family's usual ones.
    if ((OF == "lavf" || !HasOF) && IsMp4Family(Ext)) {
        for (size_t I = 0; I + 1 < B.Out.size(); ++I) {
            std::string &Codec = B.Out[I + 1];
            if (B.Out[I] == "-c:v" &&
                (Codec == "wmv1" || Codec == "wmv2" || Codec == "msmpeg4" || Codec == "msmpeg4v2")) {
                B.Note("video codec " + Codec + " cannot be stored in ." + Ext + ": mpeg4 used");
                Codec = "mpeg4";
            } else if (B.Out[I] == "-c:a" && (Codec == "wmav1" || Codec == "wmav2" || StartsWith(Codec, "pcm_"))) {
                B.Note("audio codec " + Codec + " cannot be stored in ." + Ext + ": aac used");
                Codec = "aac";
            }
        }
    }

    // MEncoder keeps one video and one audio stream.
    B.Add({"-sn", "-dn", "-y"});
    Args.insert(Args.end(), B.Out.begin(), B.Out.end());
    Args.push_back(Plan.Output);
    return Plan;
}

} // namespace frontend
