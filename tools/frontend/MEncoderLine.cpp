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

// A sub-option's translation. Arg is what the entry gives it, mostly the ffmpeg option it becomes;
// the context holds the builder (B) and what the sub-options decide together.
template <typename TContext> struct TSubOptionRule
{
    const char *Key;
    void (*Map)(const TSubOption &, TContext &, const char *Arg);
    const char *Arg = nullptr;
};

// Each sub-option by the entry of its key; a key without one is noted as unknown, or handed to
// Otherwise when given.
template <typename TContext, size_t N>
void MapSubOptions(const TSubOptions &Opts, const TSubOptionRule<TContext> (&Rules)[N], const char *Option,
                   TContext &Context, void (*Otherwise)(const TSubOption &, TContext &) = nullptr)
{
    for (const TSubOption &O : Opts) {
        const auto Rule = std::find_if(std::begin(Rules), std::end(Rules),
                                       [&](const TSubOptionRule<TContext> &R) { return O.Key == R.Key; });
        if (Rule != std::end(Rules))
            Rule->Map(O, Context, Rule->Arg);
        else if (Otherwise)
            Otherwise(O, Context);
        else
            Context.B.Note(std::string("unknown ") + Option + " option " + O.Key + ": ignored");
    }
}

template <typename TContext> void SkipKey(const TSubOption &, TContext &, const char *) {}

template <typename TContext> void PassValue(const TSubOption &O, TContext &C, const char *Arg)
{
    C.B.Add({Arg, O.Value});
}

template <typename TContext> void SetThreads(const TSubOption &O, TContext &C, const char *)
{
    C.B.Threads = O.Value;
}

struct TLavcVideo
{
    TBuilder &B;
    const std::string &Codec;
    bool HasRate = false;
};

// The value goes to the ffmpeg option Arg; a key without its value is noted.
void NeedValue(const TSubOption &O, TLavcVideo &L, const char *Arg)
{
    if (O.HasValue)
        L.B.Add({Arg, O.Value});
    else
        L.B.Note("-lavcopts " + O.Key + " needs a value: ignored");
}

void MpvFlag(const TSubOption &, TLavcVideo &L, const char *Flag)
{
    L.B.MpvFlags += Flag;
}

void CodecFlag(const TSubOption &, TLavcVideo &L, const char *Flag)
{
    L.B.CodecFlags += Flag;
}

void SwitchOn(const TSubOption &, TLavcVideo &L, const char *Arg)
{
    L.B.Add({Arg, "1"});
}

void RateLimit(const TSubOption &O, TLavcVideo &L, const char *Arg)
{
    if (const auto Rate = KiloBits(O.Value))
        L.B.Add({Arg, *Rate});
}

// MEncoder gives the Lagrange limits as quantisers, ffmpeg as lambda (118 per quantiser step).
void Lagrange(const TSubOption &O, TLavcVideo &L, const char *Arg)
{
    if (const auto Q = ParseNumber(O.Value))
        L.B.Add({Arg, std::to_string((long long)std::llround(*Q * 118))});
}

void MapLavcVideo(const TSubOptions &Opts, const std::string &Codec, TBuilder &B)
{
    static const TSubOptionRule<TLavcVideo> Rules[] = {
        // codecs and audio are read elsewhere; turbo only speeds up a first pass
        {"vcodec", SkipKey<TLavcVideo>},
        {"acodec", SkipKey<TLavcVideo>},
        {"abitrate", SkipKey<TLavcVideo>},
        {"turbo", SkipKey<TLavcVideo>},
        {"psnr", SkipKey<TLavcVideo>},
        {"vbitrate",
         [](const TSubOption &O, TLavcVideo &L, const char *) {
             if (const auto Rate = VideoBitrate(O.Value)) {
                 L.B.Add({"-b:v", *Rate});
                 L.HasRate = true;
             } else {
                 L.B.Note("-lavcopts vbitrate=" + O.Value + " is not a bit rate: ignored");
             }
         }},
        {"vqscale",
         [](const TSubOption &O, TLavcVideo &L, const char *) {
             NeedValue(O, L, "-q:v");
             L.HasRate = true;
         }},
        {"threads", SetThreads<TLavcVideo>},
        {"mbd", NeedValue, "-mbd"},
        {"mv0", MpvFlag, "+mv0"},
        {"cbp", MpvFlag, "+cbp_rd"},
        {"qprd", MpvFlag, "+qp_rd"},
        {"naq", MpvFlag, "+naq"},
        {"trell", SwitchOn, "-trellis"},
        {"v4mv", CodecFlag, "+mv4"},
        {"aic", CodecFlag, "+aic"},
        {"gray", CodecFlag, "+gray"},
        {"ildct", CodecFlag, "+ildct"},
        {"ilme", CodecFlag, "+ilme"},
        {"last_pred", NeedValue, "-last_pred"},
        {"predia", NeedValue, "-pre_dia_size"},
        {"dia", NeedValue, "-dia_size"},
        {"vmax_b_frames", NeedValue, "-bf"},
        {"vb_strategy", NeedValue, "-b_strategy"},
        {"precmp", NeedValue, "-precmp"},
        {"cmp", NeedValue, "-cmp"},
        {"subcmp", NeedValue, "-subcmp"},
        {"mbcmp", NeedValue, "-mbcmp"},
        {"qns", NeedValue, "-quantizer_noise_shaping"},
        {"vqcomp", NeedValue, "-qcomp"},
        {"vratetol", RateLimit, "-bt"},
        {"vrc_buf_size", RateLimit, "-bufsize"},
        {"vrc_maxrate", RateLimit, "-maxrate"},
        {"vrc_minrate", RateLimit, "-minrate"},
        {"keyint", NeedValue, "-g"},
        {"vstrict", NeedValue, "-strict"},
        {"vqmin", NeedValue, "-qmin"},
        {"vqmax", NeedValue, "-qmax"},
        {"lmin", Lagrange, "-lmin"},
        {"lmax", Lagrange, "-lmax"},
        {"dc",
         [](const TSubOption &O, TLavcVideo &L, const char *) {
             // Intra DC precision is an MPEG-2 setting; the other encoders refuse it.
             if (L.Codec == "mpeg2video")
                 NeedValue(O, L, "-dc");
         }},
        {"aspect", NeedValue, "-aspect"},
        {"sc_threshold", NeedValue, "-sc_threshold"},
        {"mpeg_quant", SwitchOn, "-mpeg_quant"},
        {"preme", [](const TSubOption &, TLavcVideo &L,
                     const char *) { L.B.Note("-lavcopts preme has no equivalent in this ffmpeg: ignored"); }},
        {"autoaspect", SkipKey<TLavcVideo>}, // ffmpeg keeps the display aspect by default
    };
    TLavcVideo Lavc{B, Codec};
    MapSubOptions(Opts, Rules, "-lavcopts", Lavc);
    if (!Lavc.HasRate)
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

struct TX264
{
    TBuilder &B;
    std::string Params; // for -x264-params
};

// A word x264 does not know would make the encoder refuse the whole run; a word is never read as
// another one.
void MapX264Name(const TSubOption &O, TX264 &X)
{
    const std::string &Key = O.Key;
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
        X.B.Note("unknown -x264encopts option " + Key + ": ignored");
        return;
    }
    if (Value.empty()) {
        X.B.Note("-x264encopts " + Key + " needs a value: ignored");
        return;
    }
    X.Params += (X.Params.empty() ? "" : ":") + std::string(Name->X264) + "=" + Value;
}

// ffmpeg's own option for x264's preset, tune and profile; without a value, a parameter name.
void X264Setting(const TSubOption &O, TX264 &X, const char *Arg)
{
    if (O.HasValue)
        X.B.Add({Arg, O.Value});
    else
        MapX264Name(O, X);
}

void MapX264(const TSubOptions &Opts, TBuilder &B)
{
    static const TSubOptionRule<TX264> Rules[] = {
        {"threads", SetThreads<TX264>},
        // a first-pass speed-up; the container decides the headers
        {"turbo", SkipKey<TX264>},
        {"global_header", SkipKey<TX264>},
        {"pass", [](const TSubOption &, TX264 &X,
                    const char *) { X.B.Note("-x264encopts pass is not supported: one pass encoded"); }},
        {"bitrate",
         [](const TSubOption &O, TX264 &X, const char *) {
             if (const auto Rate = KiloBits(O.Value))
                 X.B.Add({"-b:v", *Rate});
             else
                 X.B.Note("-x264encopts bitrate=" + O.Value + " is not a bit rate: ignored");
         }},
        {"preset", X264Setting, "-preset"},
        {"tune", X264Setting, "-tune"},
        {"profile", X264Setting, "-profile:v"},
    };
    TX264 X{B, {}};
    MapSubOptions(Opts, Rules, "-x264encopts", X, MapX264Name);
    if (!X.Params.empty())
        B.Add({"-x264-params", X.Params});
}

struct TXvid
{
    TBuilder &B;
    bool Trellis = true, MeQuality = false;
};

void MapXvid(const TSubOptions &Opts, TBuilder &B)
{
    static const TSubOptionRule<TXvid> Rules[] = {
        {"bitrate",
         [](const TSubOption &O, TXvid &X, const char *) {
             if (const auto Rate = VideoBitrate(O.Value))
                 X.B.Add({"-b:v", *Rate});
             else
                 X.B.Note("-xvidencopts bitrate=" + O.Value + " is not a bit rate: ignored");
         }},
        {"fixed_quant", PassValue<TXvid>, "-q:v"},
        {"threads", SetThreads<TXvid>},
        {"vhq",
         [](const TSubOption &O, TXvid &X, const char *) {
             const long long Level = ParseInt(O.Value).value_or(0);
             X.B.Add({"-mbd", Level <= 0 ? "0" : Level == 1 ? "1" : "2"});
         }},
        {"chroma_me",
         [](const TSubOption &, TXvid &X, const char *) {
             X.B.Add({"-cmp", "chroma"});
         }},
        {"quant_type",
         [](const TSubOption &O, TXvid &X, const char *) {
             X.B.Add({"-mpeg_quant", O.Value == "mpeg" ? "1" : "0"});
         }},
        {"me_quality",
         [](const TSubOption &O, TXvid &X, const char *) {
             X.B.Add({"-me_quality", O.Value});
             X.MeQuality = true;
         }},
        {"max_bframes", PassValue<TXvid>, "-bf"},
        {"trellis", [](const TSubOption &, TXvid &X, const char *) { X.Trellis = true; }},
        {"notrellis", [](const TSubOption &, TXvid &X, const char *) { X.Trellis = false; }},
        {"gmc",
         [](const TSubOption &, TXvid &X, const char *) {
             X.B.Add({"-gmc", "1"});
         }},
        // speed and fine-tuning hints the ffmpeg wrapper does not offer
        {"turbo", SkipKey<TXvid>},
        {"bvhq", SkipKey<TXvid>},
        {"chroma_opt", SkipKey<TXvid>},
        {"autoaspect", SkipKey<TXvid>},
    };
    TXvid X{B};
    MapSubOptions(Opts, Rules, "-xvidencopts", X);
    // MEncoder's defaults for xvid: trellis quantisation and the best motion search.
    if (X.Trellis)
        B.Add({"-trellis", "1"});
    if (!X.MeQuality)
        B.Add({"-me_quality", "6"});
}

struct TLame
{
    TBuilder &B;
    std::string Quality;
};

void MapLame(const TSubOptions &Opts, TBuilder &B)
{
    static const TSubOptionRule<TLame> Rules[] = {
        {"br",
         [](const TSubOption &O, TLame &L, const char *) {
             if (const auto Rate = KiloBits(O.Value))
                 L.B.Add({"-b:a", *Rate});
         }},
        {"aq", PassValue<TLame>, "-compression_level"},
        {"q", [](const TSubOption &O, TLame &L, const char *) { L.Quality = O.Value; }},
        {"mode",
         [](const TSubOption &O, TLame &L, const char *) {
             const long long Mode = ParseInt(O.Value).value_or(-1);
             if (Mode == 3)
                 L.B.Add({"-ac", "1"});
             else if (Mode == 0)
                 L.B.Add({"-ac", "2", "-joint_stereo", "0"});
             else if (Mode == 1 || Mode == 2)
                 L.B.Add({"-ac", "2"});
         }},
        // the rate control, read first
        {"vbr", SkipKey<TLame>},
        {"cbr", SkipKey<TLame>},
        {"abr", SkipKey<TLame>},
    };
    long long Vbr = Opts.empty() ? 2 : 0;
    if (const TSubOption *O = Find(Opts, "vbr"))
        Vbr = ParseInt(O->Value).value_or(0);
    if (Find(Opts, "cbr"))
        Vbr = 0;
    if (Find(Opts, "abr"))
        Vbr = 3;
    TLame Lame{B, Opts.empty() ? "4" : ""};
    MapSubOptions(Opts, Rules, "-lameopts", Lame);
    if (Vbr == 3)
        B.Add({"-abr", "1"});
    else if (Vbr != 0 && !Lame.Quality.empty())
        B.Add({"-q:a", Lame.Quality});
}

struct TFaac
{
    TBuilder &B;
};

void MapFaac(const TSubOptions &Opts, TBuilder &B)
{
    static const TSubOptionRule<TFaac> Rules[] = {
        {"br",
         [](const TSubOption &O, TFaac &F, const char *) {
             const auto Rate = ParseNumber(O.Value);
             if (Rate && *Rate > 0 && *Rate <= 576)
                 F.B.Add({"-b:a", FormatNumber(*Rate, 3) + "k"});
             else
                 F.B.Note("-faacopts br=" + O.Value + " is not an AAC bit rate: the encoder's default used");
         }},
        {"object",
         [](const TSubOption &O, TFaac &F, const char *) {
             const long long Object = ParseInt(O.Value).value_or(2);
             if (Object == 1)
                 F.B.Add({"-profile:a", "aac_main"});
             else if (Object == 4)
                 F.B.Add({"-profile:a", "aac_ltp"});
             else if (Object != 2)
                 F.B.Note("-faacopts object=" + O.Value + " is not available: low complexity used");
         }},
        // the container decides the AAC framing
        {"mpeg", SkipKey<TFaac>},
        {"raw", SkipKey<TFaac>},
        {"tns", SkipKey<TFaac>},
    };
    TFaac Faac{B};
    MapSubOptions(Opts, Rules, "-faacopts", Faac);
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

// One translation under way: what the command line asks for, read option by option, and what
// has been decided for the output so far.
struct TJob
{
    explicit TJob(std::vector<std::string> &Notes) : B{{}, Notes, {}, {}, {}} {}

    // The line.
    std::string Output, OF, Fps, Ofps, Ovc, Oac, Srate, Channels, Seek, EndPos, Aspect;
    // "-srcaudio RATE:CHANNELS": the first sound stream of the (only) input as the caller read
    // it, so that the sound is fitted without reading the input once more.
    std::string SourceAudio;
    bool HasOF = false, NoSound = false, NoVideo = false;
    std::vector<std::string> AudioFilters, VideoFilters;
    TSubOptions Lavc, X264, Xvid, Lame, Faac, Mpeg;

    // The output.
    TBuilder B;
    bool VideoCopy = false, AudioCopy = false;
    std::string VideoCodec, OutAudio, Muxer;
    std::string VideoChain, AudioChain;
    bool Normalise = false, HardDup = false;
    std::string Rate; // frame rate
    TArgs Container;  // "-f" and the muxer's options
};

// The options that take a value, each with what it records.
struct TValueOption
{
    const char *Name;
    void (*Read)(TJob &, const std::string &Value);
};

void AddFilters(std::vector<std::string> &Into, const std::string &Value)
{
    for (const std::string &F : Split(Value, ','))
        if (!F.empty())
            Into.push_back(F);
}

void IgnoreValue(TJob &, const std::string &) {}

const TValueOption *FindValueOption(const std::string &Name)
{
    static const TValueOption Options[] = {
        {"-o", [](TJob &J, const std::string &V) { J.Output = V; }},
        {"-of",
         [](TJob &J, const std::string &V) {
             J.OF = ToLower(V);
             J.HasOF = true;
         }},
        {"-fps", [](TJob &J, const std::string &V) { J.Fps = V; }},
        {"-ofps", [](TJob &J, const std::string &V) { J.Ofps = V; }}, // the last one counts
        {"-ovc", [](TJob &J, const std::string &V) { J.Ovc = ToLower(V); }},
        {"-oac", [](TJob &J, const std::string &V) { J.Oac = ToLower(V); }},
        {"-af", [](TJob &J, const std::string &V) { AddFilters(J.AudioFilters, V); }},
        {"-af-add", [](TJob &J, const std::string &V) { AddFilters(J.AudioFilters, V); }},
        {"-vf", [](TJob &J, const std::string &V) { AddFilters(J.VideoFilters, V); }},
        {"-vf-add", [](TJob &J, const std::string &V) { AddFilters(J.VideoFilters, V); }},
        {"-lavcopts", [](TJob &J, const std::string &V) { MergeSubOptions(J.Lavc, ParseSubOptions(V)); }},
        {"-x264encopts", [](TJob &J, const std::string &V) { MergeSubOptions(J.X264, ParseSubOptions(V)); }},
        {"-xvidencopts", [](TJob &J, const std::string &V) { MergeSubOptions(J.Xvid, ParseSubOptions(V)); }},
        {"-lameopts", [](TJob &J, const std::string &V) { MergeSubOptions(J.Lame, ParseSubOptions(V)); }},
        {"-faacopts", [](TJob &J, const std::string &V) { MergeSubOptions(J.Faac, ParseSubOptions(V)); }},
        {"-mpegopts", [](TJob &J, const std::string &V) { MergeSubOptions(J.Mpeg, ParseSubOptions(V)); }},
        {"-srate", [](TJob &J, const std::string &V) { J.Srate = V; }},
        {"-channels", [](TJob &J, const std::string &V) { J.Channels = V; }},
        {"-srcaudio", [](TJob &J, const std::string &V) { J.SourceAudio = V; }},
        {"-ss", [](TJob &J, const std::string &V) { J.Seek = V; }},
        {"-endpos", [](TJob &J, const std::string &V) { J.EndPos = V; }},
        {"-aspect", [](TJob &J, const std::string &V) { J.Aspect = V; }},
        // ffmpeg writes the tag of the audio codec actually stored, which a forced tag would
        // contradict when the copied audio is not MP3.
        {"-fafmttag", IgnoreValue},
        // ffmpeg's defaults serve.
        {"-lavfopts", IgnoreValue},
        {"-sws", IgnoreValue},
    };
    for (const TValueOption &Option : Options)
        if (Name == Option.Name)
            return &Option;
    return nullptr;
}

// The options without a value; most have no use with ffmpeg.
bool IsFlagOption(const std::string &Name)
{
    static const std::set<std::string> Options = {"-noodml",       "-nosound",  "-novideo", "-quiet",
                                                  "-really-quiet", "-forceidx", "-idx",     "-noidx",
                                                  "-noskip",       "-mc",       "-nocache"};
    return Options.count(Name) > 0;
}

// Reads the line: file names become the inputs, each option is recorded by its entry in the
// table; unknown options and options without their value are noted.
void ReadLine(const TArgs &Argv, const TMEncoderEnv &Env, TJob &J, TMEncoderPlan &Plan)
{
    // An option never takes one of the options after it for its value.
    auto IsOption = [](const std::string &Word) { return FindValueOption(Word) || IsFlagOption(Word); };
    for (size_t I = 0; I < Argv.size(); ++I) {
        const std::string &Arg = Argv[I];
        if (Arg.empty())
            continue; // names nothing; as an option's value it is taken below, in its place
        if (Arg.size() < 2 || Arg.front() != '-') {
            Plan.Inputs.push_back(Arg);
            continue;
        }
        if (IsFlagOption(Arg)) {
            J.NoSound = J.NoSound || Arg == "-nosound";
            J.NoVideo = J.NoVideo || Arg == "-novideo";
            continue;
        }
        const TValueOption *Option = FindValueOption(Arg);
        if (!Option) {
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
        Option->Read(J, Argv[++I]);
    }
    Plan.Output = J.Output;
}

// The start of ffmpeg's arguments: the input, or the list of inputs joined one after the other
// without re-encoding, with the part of it to read.
void ReadInputs(TJob &J, const TMEncoderEnv &Env, TMEncoderPlan &Plan)
{
    TArgs &Args = Plan.Args;
    Args = {"-hide_banner", "-nostdin", "-nostats", "-progress", "pipe:3"};
    if (!J.Seek.empty())
        Args.insert(Args.end(), {"-ss", J.Seek});
    if (Plan.Inputs.size() == 1) {
        Args.insert(Args.end(), {"-i", Plan.Inputs.front()});
    } else {
        Plan.ConcatList = "ffconcat version 1.0\n";
        for (const std::string &Input : Plan.Inputs)
            Plan.ConcatList += "file " + ConcatQuote(AbsolutePath(Input)) + "\n";
        Args.insert(Args.end(), {"-f", "concat", "-safe", "0", "-i", Env.ConcatListPath});
    }
    if (!J.EndPos.empty())
        J.B.Add({"-t", J.EndPos});
}

// The video encoders of -ovc, each with its codec and the options it reads.
void ChooseVideoEncoder(TJob &J)
{
    struct TEncoder
    {
        const char *Name;
        void (*Choose)(TJob &);
    };
    static const TEncoder Encoders[] = {
        {"copy",
         [](TJob &J) {
             J.B.Add({"-c:v", "copy"});
         }},
        {"lavc",
         [](TJob &J) {
             const TSubOption *Codec = Find(J.Lavc, "vcodec");
             J.VideoCodec = Codec && !Codec->Value.empty() ? Codec->Value : "mpeg4";
             J.B.Add({"-c:v", J.VideoCodec});
             MapLavcVideo(J.Lavc, J.VideoCodec, J.B);
         }},
        {"x264",
         [](TJob &J) {
             J.VideoCodec = "libx264";
             J.B.Add({"-c:v", J.VideoCodec});
             MapX264(J.X264, J.B);
         }},
        {"xvid",
         [](TJob &J) {
             J.VideoCodec = "libxvid";
             J.B.Add({"-c:v", J.VideoCodec});
             MapXvid(J.Xvid, J.B);
         }},
        {"raw",
         [](TJob &J) {
             J.VideoCodec = "rawvideo";
             J.B.Add({"-c:v", J.VideoCodec});
         }},
    };
    J.VideoCopy = J.Ovc == "copy";
    const auto Encoder =
        std::find_if(std::begin(Encoders), std::end(Encoders), [&](const TEncoder &E) { return J.Ovc == E.Name; });
    if (J.NoVideo)
        J.B.Add({"-vn"});
    else if (Encoder != std::end(Encoders))
        Encoder->Choose(J);
    else if (J.Ovc.empty())
        J.B.Note("no video encoder chosen (-ovc): the container's default used");
    else
        J.B.Note("unknown video encoder -ovc " + J.Ovc + ": the container's default used");
    if (!J.B.CodecFlags.empty())
        J.B.Add({"-flags", J.B.CodecFlags});
    if (!J.B.MpvFlags.empty())
        J.B.Add({"-mpv_flags", J.B.MpvFlags});
}

// The audio encoders of -oac, each with its codec and the options it reads.
void ChooseAudioEncoder(TJob &J)
{
    struct TEncoder
    {
        const char *Name;
        void (*Choose)(TJob &);
    };
    static const TEncoder Encoders[] = {
        {"copy",
         [](TJob &J) {
             J.B.Add({"-c:a", "copy"});
         }},
        {"lavc",
         [](TJob &J) {
             const TSubOption *Codec = Find(J.Lavc, "acodec");
             const TSubOption *Rate = Find(J.Lavc, "abitrate");
             J.B.Add({"-c:a", Codec && !Codec->Value.empty() ? Codec->Value : "mp2"});
             const auto Kbps = Rate ? KiloBits(Rate->Value) : std::nullopt;
             J.B.Add({"-b:a", Kbps ? *Kbps : "224k"}); // MEncoder's default audio bit rate
         }},
        {"mp3lame",
         [](TJob &J) {
             J.B.Add({"-c:a", "libmp3lame"});
             MapLame(J.Lame, J.B);
         }},
        {"faac",
         [](TJob &J) {
             J.B.Add({"-c:a", "aac"});
             MapFaac(J.Faac, J.B);
         }},
        {"pcm",
         [](TJob &J) {
             J.B.Add({"-c:a", "pcm_s16le"});
         }},
        {"twolame",
         [](TJob &J) {
             J.B.Add({"-c:a", "libtwolame"});
         }},
        {"toolame",
         [](TJob &J) {
             J.B.Add({"-c:a", "libtwolame"});
         }},
    };
    J.AudioCopy = J.Oac == "copy";
    const auto Encoder =
        std::find_if(std::begin(Encoders), std::end(Encoders), [&](const TEncoder &E) { return J.Oac == E.Name; });
    if (J.NoSound)
        J.B.Add({"-an"});
    else if (Encoder != std::end(Encoders))
        Encoder->Choose(J);
    else if (J.Oac.empty())
        J.B.Note("no audio encoder chosen (-oac): the container's default used");
    else
        J.B.Note("unknown audio encoder -oac " + J.Oac + ": the container's default used");
}

// A filter of -af or -vf: its name, lower case, and the text after "=".
struct TFilter
{
    std::string Text;
    std::string Name;
    std::string Param;
    std::vector<std::string> Params; // Param split at ":"
};

TFilter ParseFilter(const std::string &Text)
{
    const size_t Eq = Text.find('=');
    if (Eq == std::string::npos)
        return {Text, ToLower(Text), {}, {}};
    const std::string Param = Text.substr(Eq + 1);
    return {Text, ToLower(Text.substr(0, Eq)), Param, Split(Param, ':')};
}

// Each filter's translation returns the ffmpeg filter it becomes ("" for none).
struct TFilterRule
{
    const char *Name;
    std::string (*Map)(const TFilter &, TJob &);
};

std::string MapFilter(const TFilterRule *Begin, const TFilterRule *End, const char *Kind, const TFilter &Filter,
                      TJob &J)
{
    const TFilterRule *Rule = std::find_if(Begin, End, [&](const TFilterRule &R) { return Filter.Name == R.Name; });
    if (Rule != End)
        return Rule->Map(Filter, J);
    J.B.Note(std::string("unknown ") + Kind + " filter " + Filter.Text + ": ignored");
    return {};
}

// A resampling or channel filter gives the rate or channels when no option has.
std::string TakeFirstParam(const TFilter &Filter, std::string &Into)
{
    if (Into.empty() && !Filter.Params.empty())
        Into = Filter.Params[0];
    return {};
}

void MapAudioFilters(TJob &J)
{
    static const TFilterRule Rules[] = {
        {"volnorm",
         [](const TFilter &, TJob &J) {
             J.Normalise = true; // first in the chain, once the written rate and channels are known
             return std::string();
         }},
        {"volume",
         [](const TFilter &F, TJob &J) {
             const auto Db = F.Params.empty() ? std::nullopt : ParseNumber(F.Params[0]);
             if (Db && *Db != 0)
                 return "volume=" + FormatNumber(*Db, 3) + "dB";
             if (!Db)
                 J.B.Note("audio filter " + F.Text + " has no volume in dB: ignored");
             return std::string();
         }},
        {"lavcresample", [](const TFilter &F, TJob &J) { return TakeFirstParam(F, J.Srate); }},
        {"resample", [](const TFilter &F, TJob &J) { return TakeFirstParam(F, J.Srate); }},
        {"channels", [](const TFilter &F, TJob &J) { return TakeFirstParam(F, J.Channels); }},
    };
    for (const std::string &Text : J.AudioFilters) {
        const std::string Mapped = MapFilter(std::begin(Rules), std::end(Rules), "audio", ParseFilter(Text), J);
        if (!Mapped.empty())
            J.AudioChain += (J.AudioChain.empty() ? "" : ",") + Mapped;
    }
}

// A size of "scale": its own when given, the input's for 0 or -1, from the other dimension
// keeping the aspect for another negative number.
std::string ScaleDimension(const std::vector<std::string> &Sizes, size_t Index, const char *Input, TJob &J)
{
    const auto N = Index < Sizes.size() ? ParseInt(Sizes[Index]) : std::nullopt;
    if (!N || *N == 0 || *N == -1)
        return Input;
    if (*N < 0)
        return "-2";
    long long Value = *N;
    // 4:2:0 pictures of most encoders cannot have odd sizes.
    if (Value % 2 && !J.VideoCopy) {
        J.B.Note("frame size " + std::to_string(Value) + " rounded down to an even number");
        Value = std::max(2LL, Value - 1);
    }
    return std::to_string(Value);
}

std::string Deinterlace(const TFilter &, TJob &)
{
    return "yadif";
}

void MapVideoFilters(TJob &J)
{
    static const TFilterRule Rules[] = {
        {"filmdint", Deinterlace},
        {"yadif", Deinterlace},
        {"lavcdeint", Deinterlace},
        {"pp", Deinterlace},
        {"scale",
         [](const TFilter &F, TJob &J) {
             const std::vector<std::string> Sizes = Split(F.Param, ':');
             return "scale=" + ScaleDimension(Sizes, 0, "iw", J) + ":" + ScaleDimension(Sizes, 1, "ih", J);
         }},
        {"harddup",
         [](const TFilter &, TJob &J) {
             J.HardDup = true;
             return std::string();
         }},
        {"flip", [](const TFilter &, TJob &) { return std::string("vflip"); }},
        {"mirror", [](const TFilter &, TJob &) { return std::string("hflip"); }},
        {"rotate",
         [](const TFilter &F, TJob &J) {
             const std::string Mode = ToLower(F.Param);
             const auto Turn = ParseInt(F.Param);
             if (Mode == "flip")
                 return std::string("vflip");
             if (Mode == "mirror")
                 return std::string("hflip");
             if (Turn && *Turn >= 0 && *Turn <= 3)
                 return "transpose=" + std::to_string(*Turn); // same numbering as MEncoder's rotate
             J.B.Note("video filter " + F.Text + " is not a rotation: ignored");
             return std::string();
         }},
    };
    for (const std::string &Text : J.VideoFilters) {
        const std::string Mapped = MapFilter(std::begin(Rules), std::end(Rules), "video", ParseFilter(Text), J);
        if (!Mapped.empty())
            J.VideoChain += (J.VideoChain.empty() ? "" : ",") + Mapped;
    }
}

// The container of -of (and of -mpegopts format=), else of the output's extension.
void ChooseContainer(TJob &J, const std::string &Ext)
{
    J.Muxer = MuxerOf({}, Ext);
    if (J.OF == "avi") {
        J.Container = {"-f", "avi"};
        J.Muxer = "avi";
    } else if (J.OF == "mpeg") {
        const TSubOption *Format = Find(J.Mpeg, "format");
        const std::string Name = Format ? ToLower(Format->Value) : "mpeg2";
        if (Name == "dvd")
            J.Container = {"-f", "dvd", "-muxrate", "10080k"};
        else if (Name == "xvcd" || Name == "vcd")
            J.Container = {"-f", "vcd"};
        else if (Name == "xsvcd" || Name == "svcd")
            J.Container = {"-f", "svcd"};
        else if (Name == "mpeg1")
            J.Container = {"-f", "mpeg"};
        else
            J.Container = {"-f", "vob"};
        J.Muxer = J.Container[1];
    } else if (J.OF == "lavf") {
        // the container follows the output's extension
    } else if (!J.HasOF) {
        // MEncoder writes AVI by default; a file named for another container gets that container.
        if (!IsKnownContainer(Ext)) {
            J.Container = {"-f", "avi"};
            J.Muxer = "avi";
        }
    } else {
        J.B.Note("unknown container -of " + J.OF + ": chosen from the output's extension");
    }
}

// The MP4 family holds neither Windows Media nor PCM; codecs chosen for another target would
// make the whole run fail, so they give way to the family's usual ones. Then the codecs written,
// the container's own where none is chosen.
void FitCodecsToContainer(TJob &J, const std::string &Ext)
{
    TBuilder &B = J.B;
    for (size_t I = 0; I + 1 < B.Out.size(); ++I) {
        std::string &Codec = B.Out[I + 1];
        if ((J.OF == "lavf" || !J.HasOF) && IsMp4Family(Ext)) {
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
            J.VideoCodec = Codec;
        else if (B.Out[I] == "-c:a")
            J.OutAudio = Codec;
    }
    if (J.VideoCodec.empty() && !J.VideoCopy)
        J.VideoCodec = DefaultVideoCodec(J.Muxer);
    if (J.OutAudio.empty() && !J.AudioCopy)
        J.OutAudio = DefaultAudioCodec(J.Muxer);
}

// The picture: even sizes (a scale is rounded above, any other size is cropped by its odd
// column and row) in 8-bit 4:2:0, whatever the source's depth and chroma.
void FitPicture(TJob &J)
{
    const bool EncodesVideo = !J.NoVideo && !J.VideoCopy && !IsAudioOnlyMuxer(J.Muxer);
    const bool Scaled = J.VideoChain.find("scale=") != std::string::npos;
    if (EncodesVideo && J.VideoCodec != "rawvideo" && !Scaled)
        J.VideoChain += (J.VideoChain.empty() ? "" : ",") + EvenFrameFilter();
    if (!J.NoVideo && !J.VideoChain.empty()) {
        if (J.VideoCopy)
            J.B.Note("video filters do not apply to copied video: ignored");
        else
            J.B.Add({"-vf", J.VideoChain});
    }
    if (EncodesVideo && IsYuv420Encoder(J.VideoCodec))
        J.B.Add({"-pix_fmt", "yuv420p"});
}

// The first sound stream of the first input: as the caller gave it with -srcaudio (a rate and a
// channel count, both above 0, for a line of one input), else as ffprobe reads it.
TMediaShape SourceSound(TJob &J, const TMEncoderEnv &Env, const TMEncoderPlan &Plan)
{
    if (Plan.Inputs.size() == 1 && !J.SourceAudio.empty()) {
        const size_t Colon = J.SourceAudio.find(':');
        const auto Rate = ParseInt(J.SourceAudio.substr(0, Colon));
        const auto Count = Colon == std::string::npos ? std::nullopt : ParseInt(J.SourceAudio.substr(Colon + 1));
        if (Rate && Count && *Rate > 0 && *Count > 0 && *Rate <= 1000000 && *Count <= 64) {
            TMediaShape Shape;
            Shape.Ok = Shape.HasAudio = true;
            Shape.SampleRate = int(*Rate);
            Shape.Channels = int(*Count);
            return Shape;
        }
        J.B.Note("-srcaudio " + J.SourceAudio + " is not RATE:CHANNELS: the input is read instead");
    }
    return Env.Probe ? Env.Probe(Plan.Inputs.front()) : TMediaShape();
}

// The loudness normaliser, first in the audio chain.
void NormaliseLoudness(TJob &J, const TAudioLimits &Limits, const TMEncoderEnv &Env, const TMEncoderPlan &Plan)
{
    // The normaliser works at the rate and channels written: those asked for, else the
    // source's within what the encoder takes.
    const TMediaShape Source = SourceSound(J, Env, Plan);
    const int Rate = J.Srate.empty() ? NearestRate(Source.SampleRate > 0 ? Source.SampleRate : 48000, Limits.Rates)
                                     : int(ParseInt(J.Srate).value_or(48000));
    // A channel mode of the MP3 options ("-ac") counts as asked for.
    std::string Asked = J.Channels;
    for (size_t I = 0; Asked.empty() && I + 1 < J.B.Out.size(); ++I)
        if (J.B.Out[I] == "-ac")
            Asked = J.B.Out[I + 1];
    const int Count = Asked.empty() ? Source.Channels : int(ParseInt(Asked).value_or(2));
    const std::string Layout =
        OutputLayout(Count > 0 ? Count : 2, Asked.empty() ? Limits.MaxChannels : std::max(1, Count));
    J.AudioChain = LoudnessFilter(Rate, Layout, MeasureLoudness(Plan, Env, J.Seek, J.EndPos, Rate, Layout)) +
                   (J.AudioChain.empty() ? "" : ",") + J.AudioChain;
}

// The sound: a rate and channels its encoder and container accept.
void FitSound(TJob &J, const TMEncoderEnv &Env, const TMEncoderPlan &Plan)
{
    const bool EncodesAudio = !J.NoSound && !J.AudioCopy && !J.OutAudio.empty();
    if (EncodesAudio) {
        const TAudioLimits Limits = AudioLimits(J.OutAudio, J.Muxer);
        if (!J.Srate.empty()) {
            const auto Hz = ParseInt(J.Srate);
            if (!Hz || *Hz <= 0) {
                J.B.Note("-srate " + J.Srate + " is not a sample rate: ignored");
                J.Srate.clear();
            } else {
                const int Nearest = NearestRate(int(*Hz), Limits.Rates);
                if (Nearest != *Hz)
                    J.B.Note("sample rate " + J.Srate + " is not allowed here: " + std::to_string(Nearest) + " used");
                J.Srate = std::to_string(Nearest);
            }
        }
        if (!J.Channels.empty()) {
            const auto Count = ParseInt(J.Channels);
            if (!Count || *Count <= 0) {
                J.B.Note("-channels " + J.Channels + " is not a channel count: ignored");
                J.Channels.clear();
            } else if (*Count > Limits.MaxChannels) {
                J.Channels = std::to_string(Limits.MaxChannels);
            }
        }
        if (J.Normalise) {
            NormaliseLoudness(J, Limits, Env, Plan);
        } else {
            const std::string Fit = AudioFormatFilter(Limits, !J.Srate.empty(), !J.Channels.empty());
            if (!Fit.empty())
                J.AudioChain += (J.AudioChain.empty() ? "" : ",") + Fit;
        }
    }
    if (!J.NoSound && !J.AudioChain.empty() && !J.AudioCopy)
        J.B.Add({"-af", J.AudioChain});
}

// Frame rate, aspect, sample rate, channels, threads and the container, where they apply.
void AddOutputSettings(TJob &J)
{
    TBuilder &B = J.B;
    if (!J.Rate.empty() && !J.NoVideo) {
        if (J.VideoCopy)
            B.Note("-ofps does not apply to copied video: ignored");
        else
            B.Add({"-r", J.Rate});
    } else if (!J.NoVideo && !J.VideoCopy && !IsAudioOnlyMuxer(J.Muxer) && IsMp4FamilyMuxer(J.Muxer)) {
        // No rate asked for: the MP4 family keeps each picture at its source's time, so a
        // variable-rate phone recording is neither filled up nor thinned out. H.264 counts
        // time in the source's own units, which no rounding to a frame grid can crowd out.
        B.Add({"-fps_mode", "vfr"});
        if (J.VideoCodec == "libx264")
            B.Add({"-enc_time_base", "-1"});
    }
    // AVI keeps no timestamps: a frame missing from the rate becomes an empty chunk, and with
    // B-frames a decoder then gives two frames the same time (or drops them). Every tick gets a
    // frame instead.
    if ((J.HardDup || J.Muxer == "avi") && !J.VideoCopy && !J.NoVideo)
        B.Add({"-fps_mode", "cfr"});
    if (!J.Aspect.empty() && !J.VideoCopy)
        B.Add({"-aspect", J.Aspect});
    if (!J.Srate.empty() && !J.AudioCopy && !J.NoSound)
        B.Add({"-ar", J.Srate});
    if (!J.Channels.empty() && !J.AudioCopy && !J.NoSound)
        B.Add({"-ac", J.Channels});
    if (!B.Threads.empty() && !(J.VideoCopy && J.AudioCopy))
        B.Add({"-threads", B.Threads});
    B.Out.insert(B.Out.end(), J.Container.begin(), J.Container.end());
    // MEncoder keeps one video and one audio stream.
    B.Add({"-sn", "-dn", "-y"});
}

} // namespace

TMEncoderPlan TranslateMEncoderLine(const TArgs &Argv, const TMEncoderEnv &Env)
{
    TMEncoderPlan Plan;
    TJob J(Plan.Notes);
    ReadLine(Argv, Env, J, Plan);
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

    ReadInputs(J, Env, Plan);
    ChooseVideoEncoder(J);
    ChooseAudioEncoder(J);
    MapAudioFilters(J);
    MapVideoFilters(J);
    // Frame rate: -ofps, else the forced input rate of -fps (ffmpeg reads the input's own
    // timestamps, so forcing them would only break the audio sync).
    J.Rate = J.Ofps.empty() ? J.Fps : J.Ofps;
    std::replace(J.Rate.begin(), J.Rate.end(), ',', '.');
    const std::string Ext = FileExtension(Plan.Output);
    ChooseContainer(J, Ext);
    FitCodecsToContainer(J, Ext);
    FitPicture(J);
    FitSound(J, Env, Plan);
    AddOutputSettings(J);

    Plan.Args.insert(Plan.Args.end(), J.B.Out.begin(), J.B.Out.end());
    Plan.Args.push_back(Plan.Output);
    return Plan;
}

} // namespace frontend
