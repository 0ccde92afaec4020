#include "tools/frontend/MEncoderLine.h"

#include "tools/frontend/OutputRules.h"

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

// The -x264encopts names MEncoder knows, with the names of x264's own parameters. A switch is
// set by its bare name and cleared by "no" + its name; the others take a value.
struct TX264Name
{
    const char *MEncoder;
    const char *X264;
    bool Switch;
};

const TX264Name *FindX264Name(const std::string &Key)
{
    static const TX264Name Names[] = {
        {"qp", "qp", false},
        {"crf", "crf", false},
        {"keyint", "keyint", false},
        {"keyint_min", "min-keyint", false},
        {"scenecut", "scenecut", false},
        {"frameref", "ref", false},
        {"bframes", "bframes", false},
        {"b_adapt", "b-adapt", false},
        {"b_bias", "b-bias", false},
        {"b_pyramid", "b-pyramid", false},
        {"weightp", "weightp", false},
        {"partitions", "partitions", false},
        {"me", "me", false},
        {"me_range", "merange", false},
        {"subq", "subme", false},
        {"trellis", "trellis", false},
        {"psy_rd", "psy-rd", false},
        {"aq_mode", "aq-mode", false},
        {"aq_strength", "aq-strength", false},
        {"deadzone_inter", "deadzone-inter", false},
        {"deadzone_intra", "deadzone-intra", false},
        {"direct_pred", "direct", false},
        {"nr", "nr", false},
        {"level_idc", "level", false},
        {"qp_min", "qpmin", false},
        {"qp_max", "qpmax", false},
        {"qp_step", "qpstep", false},
        {"ratetol", "ratetol", false},
        {"vbv_maxrate", "vbv-maxrate", false},
        {"vbv_bufsize", "vbv-bufsize", false},
        {"vbv_init", "vbv-init", false},
        {"ip_factor", "ipratio", false},
        {"pb_factor", "pbratio", false},
        {"qcomp", "qcomp", false},
        {"cplx_blur", "cplxblur", false},
        {"qblur", "qblur", false},
        {"chroma_qp_offset", "chroma-qp-offset", false},
        {"rc_lookahead", "rc-lookahead", false},
        {"slices", "slices", false},
        {"8x8dct", "8x8dct", true},
        {"weight_b", "weightb", true},
        {"mixed_refs", "mixed-refs", true},
        {"chroma_me", "chroma-me", true},
        {"fast_pskip", "fast-pskip", true},
        {"dct_decimate", "dct-decimate", true},
        {"cabac", "cabac", true},
        {"deblock", "deblock", true},
        {"interlaced", "interlaced", true},
        {"mbtree", "mbtree", true},
        {"aud", "aud", true},
        {"ssim", "ssim", true},
        {"psnr", "psnr", true},
        {"bluray_compat", "bluray-compat", true},
        {"force_cfr", "force-cfr", true},
        {"constrained_intra", "constrained-intra", true},
        {"intra_refresh", "intra-refresh", true},
        {"open_gop", "open-gop", true},
        {"sliced_threads", "sliced-threads", true},
    };
    for (const TX264Name &Name : Names)
        if (Key == Name.MEncoder)
            return &Name;
    return nullptr;
}

void MapX264(const TSubOptions &Opts, TBuilder &B)
{
    std::string Params;
    for (const TSubOption &O : Opts) {
        const std::string &Key = O.Key;
        if (Key == "threads") {
            B.Threads = O.Value;
            continue;
        }
        if (Key == "turbo" || Key == "global_header")
            continue; // a first-pass speed-up; the container decides the headers
        if (Key == "pass") {
            B.Note("-x264encopts pass is not supported: one pass encoded");
            continue;
        }
        if (Key == "bitrate") {
            if (const auto Rate = KiloBits(O.Value))
                B.Add({"-b:v", *Rate});
            else
                B.Note("-x264encopts bitrate=" + O.Value + " is not a bit rate: ignored");
            continue;
        }
        if ((Key == "preset" || Key == "tune" || Key == "profile") && O.HasValue) {
            B.Add({Key == "profile" ? "-profile:v" : "-" + Key, O.Value});
            continue;
        }
        // A word x264 does not know would make the encoder refuse the whole run; a word is
        // never read as another one.
        const TX264Name *Name = FindX264Name(Key);
        std::string Value = O.Value;
        if (!Name && !O.HasValue && StartsWith(Key, "no")) {
            Name = FindX264Name(Key.substr(2));
            if (Name && !Name->Switch && Key != "nob_pyramid")
                Name = nullptr;
            Value = Key == "nob_pyramid" ? "none" : "0";
        } else if (Name && !O.HasValue) {
            Value = Name->Switch ? "1" : "";
        }
        if (!Name) {
            B.Note("unknown -x264encopts option " + Key + ": ignored");
            continue;
        }
        if (Value.empty()) {
            B.Note("-x264encopts " + Key + " needs a value: ignored");
            continue;
        }
        Params += (Params.empty() ? "" : ":") + std::string(Name->X264) + "=" + Value;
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

// Two clips whose streams the concat demuxer can put one after the other unchanged.
bool SameStreams(const TMediaShape &A, const TMediaShape &B)
{
    // AVI and the other fixed-rate containers hold one frame rate; a pixel shape that changes
    // halfway changes the picture's shape.
    return A.HasVideo == B.HasVideo && A.VideoCodec == B.VideoCodec && A.Width == B.Width && A.Height == B.Height &&
           A.FrameRate == B.FrameRate && A.SampleAspect == B.SampleAspect && A.HasAudio == B.HasAudio &&
           A.AudioCodec == B.AudioCodec && A.SampleRate == B.SampleRate && A.Channels == B.Channels;
}

// Joins clips of different picture sizes, or with and without sound, into one consistent file:
// every picture fitted into the first clip's frame at its frame rate, silence where a clip has no
// sound. False when the clips can be joined unchanged (or cannot be read), which the caller does.
bool JoinByReencoding(TMEncoderPlan &Plan, const TMEncoderEnv &Env)
{
    std::vector<TMediaShape> Shapes;
    for (const std::string &Input : Plan.Inputs) {
        Shapes.push_back(Env.Probe(Input));
        if (!Shapes.back().Ok)
            return false;
    }
    if (std::all_of(Shapes.begin(), Shapes.end(), [&](const TMediaShape &S) { return SameStreams(S, Shapes[0]); }))
        return false;

    const std::string Muxer =
        MuxerOf({}, FileExtension(Plan.Output)).empty() ? "avi" : MuxerOf({}, FileExtension(Plan.Output));
    const auto FirstVideo =
        std::find_if(Shapes.begin(), Shapes.end(), [](const TMediaShape &S) { return S.HasVideo && S.Width > 0; });
    const auto FirstAudio = std::find_if(Shapes.begin(), Shapes.end(), [](const TMediaShape &S) { return S.HasAudio; });
    const bool HasVideo = FirstVideo != Shapes.end() && !IsAudioOnlyMuxer(Muxer);
    const bool HasAudio = FirstAudio != Shapes.end();
    const int Width = HasVideo ? std::max(2, FirstVideo->Width & ~1) : 0;
    const int Height = HasVideo ? std::max(2, FirstVideo->Height & ~1) : 0;
    std::string Rate = HasVideo ? FirstVideo->FrameRate : std::string();
    if (Rate.empty() || StartsWith(Rate, "0/"))
        Rate = "25";
    const std::string VideoCodec = DefaultVideoCodec(Muxer), AudioCodec = DefaultAudioCodec(Muxer);
    const TAudioLimits Limits = AudioLimits(AudioCodec, Muxer);
    const int SampleRate =
        HasAudio ? NearestRate(FirstAudio->SampleRate > 0 ? FirstAudio->SampleRate : 44100, Limits.Rates) : 0;
    const std::string Layout = Limits.MaxChannels == 1 ? "mono" : "stereo";

    TArgs &Args = Plan.Args;
    Args = {"-hide_banner", "-nostdin", "-nostats", "-progress", "pipe:3"};
    for (const std::string &Input : Plan.Inputs)
        Args.insert(Args.end(), {"-i", Input});
    std::string Graph, Segments;
    for (size_t I = 0; I < Shapes.size(); ++I) {
        const std::string N = std::to_string(I);
        const TMediaShape &S = Shapes[I];
        const std::string Length = FormatNumber(S.Duration > 0 ? S.Duration : 0.04, 3);
        if (HasVideo) {
            if (S.HasVideo)
                Graph +=
                    "[" + N + ":v:0]" + FitFrameFilter(Width, Height) + ",fps=" + Rate + ",format=yuv420p[v" + N + "];";
            else
                Graph += "color=c=black:s=" + std::to_string(Width) + "x" + std::to_string(Height) + ":r=" + Rate +
                         ":d=" + Length + ",format=yuv420p[v" + N + "];";
            Segments += "[v" + N + "]";
        }
        if (HasAudio) {
            if (S.HasAudio)
                Graph += "[" + N + ":a:0]aformat=sample_rates=" + std::to_string(SampleRate) +
                         ":channel_layouts=" + Layout + "[a" + N + "];";
            else
                Graph += "anullsrc=r=" + std::to_string(SampleRate) + ":cl=" + Layout + ",atrim=duration=" + Length +
                         "[a" + N + "];";
            Segments += "[a" + N + "]";
        }
    }
    Graph += Segments + "concat=n=" + std::to_string(Shapes.size()) + ":v=" + (HasVideo ? "1" : "0") +
             ":a=" + (HasAudio ? "1" : "0") + (HasVideo ? "[v]" : "") + (HasAudio ? "[a]" : "");
    Args.insert(Args.end(), {"-filter_complex", Graph});
    if (HasVideo) {
        Args.insert(Args.end(), {"-map", "[v]"});
        if (!VideoCodec.empty())
            Args.insert(Args.end(), {"-c:v", VideoCodec});
        // A quality close to the sources' rather than a bit rate none of them had.
        if (VideoCodec == "libx264")
            Args.insert(Args.end(), {"-crf", "20"});
        else
            Args.insert(Args.end(), {"-q:v", "3"});
        Args.insert(Args.end(), {"-pix_fmt", "yuv420p"});
    }
    if (HasAudio) {
        Args.insert(Args.end(), {"-map", "[a]"});
        if (!AudioCodec.empty())
            Args.insert(Args.end(), {"-c:a", AudioCodec});
        Args.insert(Args.end(), {"-b:a", "192k"});
    }
    if (Muxer == "avi")
        Args.insert(Args.end(), {"-f", "avi"});
    Args.insert(Args.end(), {"-sn", "-dn", "-y", Plan.Output});
    Plan.Notes.push_back("the clips differ in picture size or sound: joined by encoding them again");
    return true;
}

// The integrated loudness of the sound the run will read (the same range of each input, at the
// written rate and channels); for a join, the power mean over its inputs that are not silent.
std::optional<double> MeasureLoudness(const TMEncoderPlan &Plan, const TMEncoderEnv &Env, const std::string &Seek,
                                      const std::string &EndPos, int Rate, const std::string &Layout)
{
    if (!Env.MeasureLoudness)
        return std::nullopt;
    double Power = 0;
    int Counted = 0;
    for (const std::string &Input : Plan.Inputs) {
        TArgs Args = {"-hide_banner", "-nostdin", "-nostats"};
        if (!Seek.empty() && Plan.Inputs.size() == 1)
            Args.insert(Args.end(), {"-ss", Seek});
        Args.insert(Args.end(), {"-i", Input});
        if (!EndPos.empty() && Plan.Inputs.size() == 1)
            Args.insert(Args.end(), {"-t", EndPos});
        Args.insert(Args.end(), {"-vn", "-sn", "-dn", "-af", LoudnessMeasureFilter(Rate, Layout), "-f", "null", "-"});
        const std::optional<double> Loudness = Env.MeasureLoudness(Args);
        if (Loudness && *Loudness >= -60) {
            Power += std::pow(10.0, *Loudness / 10);
            ++Counted;
        }
    }
    if (Counted == 0)
        return std::nullopt;
    return 10 * std::log10(Power / Counted);
}

} // namespace

TMEncoderPlan TranslateMEncoderLine(const TArgs &Line, const TMEncoderEnv &Env)
{
    TMEncoderPlan Plan;
    const TArgs &Argv = Line;
    // An option never takes one of the options after it for its value.
    auto IsOption = [](const std::string &Word) { return ValueOptions().count(Word) || FlagOptions().count(Word); };
    std::string OF, Fps, Ofps, Ovc, Oac, Srate, Channels, Seek, EndPos, Aspect;
    bool HasOF = false, NoSound = false, NoVideo = false;
    std::vector<std::string> AudioFilters, VideoFilters;
    TSubOptions Lavc, X264, Xvid, Lame, Faac, Mpeg;

    for (size_t I = 0; I < Argv.size(); ++I) {
        const std::string &Arg = Argv[I];
        if (Arg.empty())
            continue; // names nothing; as an option's value it is taken below, in its place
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
            if (I + 1 < Argv.size() && !Argv[I + 1].empty() && Argv[I + 1].front() != '-' &&
                !(Env.FileExists && Env.FileExists(Argv[I + 1])))
                Text += " " + Argv[++I];
            Plan.Notes.push_back(Text + ": ignored");
            continue;
        }
        if (I + 1 >= Argv.size() || IsOption(Argv[I + 1])) {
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

    if (Plan.Inputs.size() > 1 && Env.Probe && JoinByReencoding(Plan, Env))
        return Plan;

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
    bool Normalise = false;
    for (const std::string &Filter : AudioFilters) {
        const size_t Eq = Filter.find('=');
        const std::string Name = ToLower(Filter.substr(0, Eq));
        const std::vector<std::string> Params =
            Eq == std::string::npos ? std::vector<std::string>() : Split(Filter.substr(Eq + 1), ':');
        std::string Mapped;
        if (Name == "volnorm") {
            Normalise = true; // first in the chain, once the written rate and channels are known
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

    // Frame rate: -ofps, else the forced input rate of -fps (ffmpeg reads the input's own
    // timestamps, so forcing them would only break the audio sync).
    std::string Rate = Ofps.empty() ? Fps : Ofps;
    std::replace(Rate.begin(), Rate.end(), ',', '.');

    // Container.
    const std::string Ext = FileExtension(Plan.Output);
    TArgs Container;
    std::string Muxer = MuxerOf({}, Ext);
    if (OF == "avi") {
        Container = {"-f", "avi"};
        Muxer = "avi";
    } else if (OF == "mpeg") {
        const TSubOption *Format = Find(Mpeg, "format");
        const std::string Name = Format ? ToLower(Format->Value) : "mpeg2";
        if (Name == "dvd")
            Container = {"-f", "dvd", "-muxrate", "10080k"};
        else if (Name == "xvcd" || Name == "vcd")
            Container = {"-f", "vcd"};
        else if (Name == "xsvcd" || Name == "svcd")
            Container = {"-f", "svcd"};
        else if (Name == "mpeg1")
            Container = {"-f", "mpeg"};
        else
            Container = {"-f", "vob"};
        Muxer = Container[1];
    } else if (OF == "lavf") {
        // the container follows the output's extension
    } else if (!HasOF) {
        // MEncoder writes AVI by default; a file named for another container gets that container.
        if (!IsKnownContainer(Ext)) {
            Container = {"-f", "avi"};
            Muxer = "avi";
        }
    } else {
        B.Note("unknown container -of " + OF + ": chosen from the output's extension");
    }

    // The MP4 family holds neither Windows Media nor PCM; codecs chosen for another target would
    // make the whole run fail, so they give way to the family's usual ones.
    std::string OutAudio;
    for (size_t I = 0; I + 1 < B.Out.size(); ++I) {
        std::string &Codec = B.Out[I + 1];
        if ((OF == "lavf" || !HasOF) && IsMp4Family(Ext)) {
            if (B.Out[I] == "-c:v" &&
                (Codec == "wmv1" || Codec == "wmv2" || Codec == "msmpeg4" || Codec == "msmpeg4v2")) {
                B.Note("video codec " + Codec + " cannot be stored in ." + Ext + ": mpeg4 used");
                Codec = "mpeg4";
            } else if (B.Out[I] == "-c:a" && (Codec == "wmav1" || Codec == "wmav2" || StartsWith(Codec, "pcm_"))) {
                B.Note("audio codec " + Codec + " cannot be stored in ." + Ext + ": aac used");
                Codec = "aac";
            }
        }
        if (B.Out[I] == "-c:v")
            VideoCodec = Codec;
        else if (B.Out[I] == "-c:a")
            OutAudio = Codec;
    }
    if (VideoCodec.empty() && !VideoCopy)
        VideoCodec = DefaultVideoCodec(Muxer);
    if (OutAudio.empty() && !AudioCopy)
        OutAudio = DefaultAudioCodec(Muxer);

    // The picture: even sizes (a scale is rounded above, any other size is cropped by its odd
    // column and row) in 8-bit 4:2:0, whatever the source's depth and chroma.
    const bool EncodesVideo = !NoVideo && !VideoCopy && !IsAudioOnlyMuxer(Muxer);
    const bool Scaled = VideoChain.find("scale=") != std::string::npos;
    if (EncodesVideo && VideoCodec != "rawvideo" && !Scaled)
        VideoChain += (VideoChain.empty() ? "" : ",") + EvenFrameFilter();
    if (!NoVideo && !VideoChain.empty()) {
        if (VideoCopy)
            B.Note("video filters do not apply to copied video: ignored");
        else
            B.Add({"-vf", VideoChain});
    }
    if (EncodesVideo && IsYuv420Encoder(VideoCodec))
        B.Add({"-pix_fmt", "yuv420p"});

    // The sound: a rate and channels its encoder and container accept.
    const bool EncodesAudio = !NoSound && !AudioCopy && !OutAudio.empty();
    if (EncodesAudio) {
        const TAudioLimits Limits = AudioLimits(OutAudio, Muxer);
        if (!Srate.empty()) {
            const auto Hz = ParseInt(Srate);
            if (!Hz || *Hz <= 0) {
                B.Note("-srate " + Srate + " is not a sample rate: ignored");
                Srate.clear();
            } else {
                const int Nearest = NearestRate(int(*Hz), Limits.Rates);
                if (Nearest != *Hz)
                    B.Note("sample rate " + Srate + " is not allowed here: " + std::to_string(Nearest) + " used");
                Srate = std::to_string(Nearest);
            }
        }
        if (!Channels.empty()) {
            const auto Count = ParseInt(Channels);
            if (!Count || *Count <= 0) {
                B.Note("-channels " + Channels + " is not a channel count: ignored");
                Channels.clear();
            } else if (*Count > Limits.MaxChannels) {
                Channels = std::to_string(Limits.MaxChannels);
            }
        }
        if (Normalise) {
            // The normaliser works at the rate and channels written: those asked for, else the
            // source's within what the encoder takes.
            const TMediaShape Source = Env.Probe ? Env.Probe(Plan.Inputs.front()) : TMediaShape();
            const int Rate = Srate.empty()
                                 ? NearestRate(Source.SampleRate > 0 ? Source.SampleRate : 48000, Limits.Rates)
                                 : int(ParseInt(Srate).value_or(48000));
            // A channel mode of the MP3 options ("-ac") counts as asked for.
            std::string Asked = Channels;
            for (size_t I = 0; Asked.empty() && I + 1 < B.Out.size(); ++I)
                if (B.Out[I] == "-ac")
                    Asked = B.Out[I + 1];
            const int Count = Asked.empty() ? Source.Channels : int(ParseInt(Asked).value_or(2));
            const std::string Layout =
                OutputLayout(Count > 0 ? Count : 2, Asked.empty() ? Limits.MaxChannels : std::max(1, Count));
            AudioChain = LoudnessFilter(Rate, Layout, MeasureLoudness(Plan, Env, Seek, EndPos, Rate, Layout)) +
                         (AudioChain.empty() ? "" : ",") + AudioChain;
        } else {
            const std::string Fit = AudioFormatFilter(Limits, !Srate.empty(), !Channels.empty());
            if (!Fit.empty())
                AudioChain += (AudioChain.empty() ? "" : ",") + Fit;
        }
    }
    if (!NoSound && !AudioChain.empty() && !AudioCopy)
        B.Add({"-af", AudioChain});

    if (!Rate.empty() && !NoVideo) {
        if (VideoCopy)
            B.Note("-ofps does not apply to copied video: ignored");
        else
            B.Add({"-r", Rate});
    } else if (EncodesVideo && IsMp4FamilyMuxer(Muxer)) {
        // No rate asked for: the MP4 family keeps each picture at its source's time, so a
        // variable-rate phone recording is neither filled up nor thinned out. H.264 counts
        // time in the source's own units, which no rounding to a frame grid can crowd out.
        B.Add({"-fps_mode", "vfr"});
        if (VideoCodec == "libx264")
            B.Add({"-enc_time_base", "-1"});
    }
    // AVI keeps no timestamps: a frame missing from the rate becomes an empty chunk, and with
    // B-frames a decoder then gives two frames the same time (or drops them). Every tick gets a
    // frame instead.
    if ((HardDup || Muxer == "avi") && !VideoCopy && !NoVideo)
        B.Add({"-fps_mode", "cfr"});
    if (!Aspect.empty() && !VideoCopy)
        B.Add({"-aspect", Aspect});
    if (!Srate.empty() && !AudioCopy && !NoSound)
        B.Add({"-ar", Srate});
    if (!Channels.empty() && !AudioCopy && !NoSound)
        B.Add({"-ac", Channels});
    if (!B.Threads.empty() && !(VideoCopy && AudioCopy))
        B.Add({"-threads", B.Threads});
    B.Out.insert(B.Out.end(), Container.begin(), Container.end());

    // MEncoder keeps one video and one audio stream.
    B.Add({"-sn", "-dn", "-y"});
    Args.insert(Args.end(), B.Out.begin(), B.Out.end());
    Args.push_back(Plan.Output);
    return Plan;
}

} // namespace frontend
