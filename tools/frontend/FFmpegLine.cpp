#include "tools/frontend/FFmpegLine.h"

#include "tools/frontend/OutputRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <map>
#include <set>

namespace frontend {

namespace {

struct TItem
{
    std::string Name;  // option with its dash, or empty for a file name
    std::string Value; // option value or file name
    bool HasValue = false;
};

// Options of ffmpeg that take no value. Every other option takes exactly one.
const std::set<std::string> &FlagOptions()
{
    static const std::set<std::string> Flags = {"-y",
                                                "-n",
                                                "-vn",
                                                "-an",
                                                "-sn",
                                                "-dn",
                                                "-nostdin",
                                                "-stdin",
                                                "-hide_banner",
                                                "-nostats",
                                                "-stats",
                                                "-shortest",
                                                "-benchmark",
                                                "-copyts",
                                                "-re",
                                                "-debug_ts",
                                                "-ignore_unknown",
                                                "-copy_unknown",
                                                "-xerror",
                                                "-accurate_seek",
                                                "-noaccurate_seek"};
    return Flags;
}

// Options that only print information: such a command line goes to ffmpeg unchanged.
bool IsInfoOption(const std::string &Arg)
{
    static const std::set<std::string> Info = {"-version", "-formats",  "-codecs",    "-encoders",  "-decoders",
                                               "-muxers",  "-demuxers", "-filters",   "-pix_fmts",  "-h",
                                               "-help",    "--help",    "-buildconf", "-protocols", "-L"};
    return Info.count(Arg) > 0;
}

// Encoders built on ffmpeg's MPEG video engine, which hold the noise shaping and motion options.
bool IsMpegVideoEncoder(const std::string &Codec)
{
    static const std::set<std::string> Codecs = {"mpeg4", "mpeg1video", "mpeg2video", "msmpeg4", "msmpeg4v2",
                                                 "wmv1",  "wmv2",       "h263",       "h263p",   "flv"};
    return Codecs.count(Codec) > 0;
}

bool IsPictureExtension(const std::string &Ext)
{
    static const std::set<std::string> Exts = {"bmp", "png", "jpg", "jpeg", "tif", "tiff", "ppm", "pgm"};
    return Exts.count(Ext) > 0;
}

bool IsH263Size(int Width, int Height)
{
    return (Width == 128 && Height == 96) || (Width == 176 && Height == 144) || (Width == 352 && Height == 288) ||
           (Width == 704 && Height == 576) || (Width == 1408 && Height == 1152);
}

// Options of ffmpeg that take a value and that the conversion tasks write: such a word is never
// taken as the value of the option before it.
bool IsKnownValueOption(const std::string &Arg)
{
    static const std::set<std::string> Options = {"-i",
                                                  "-f",
                                                  "-s",
                                                  "-b",
                                                  "-ab",
                                                  "-ar",
                                                  "-ac",
                                                  "-r",
                                                  "-vcodec",
                                                  "-acodec",
                                                  "-c:v",
                                                  "-c:a",
                                                  "-b:v",
                                                  "-b:a",
                                                  "-codec:v",
                                                  "-codec:a",
                                                  "-aspect",
                                                  "-pass",
                                                  "-passlogfile",
                                                  "-target",
                                                  "-vol",
                                                  "-me_method",
                                                  "-me_range",
                                                  "-mbd",
                                                  "-qns",
                                                  "-g",
                                                  "-bf",
                                                  "-refs",
                                                  "-subq",
                                                  "-qcomp",
                                                  "-qmax",
                                                  "-qmin",
                                                  "-ss",
                                                  "-t",
                                                  "-to",
                                                  "-af",
                                                  "-vf",
                                                  "-filter:a",
                                                  "-filter:v",
                                                  "-pix_fmt",
                                                  "-profile:v",
                                                  "-level",
                                                  "-threads",
                                                  "-bt",
                                                  "-map",
                                                  "-scodec",
                                                  "-c:s",
                                                  "-frames:v",
                                                  "-fpsmax",
                                                  "-movflags",
                                                  "-crf",
                                                  "-q:v",
                                                  "-filter_complex",
                                                  "-lavfi"};
    return Options.count(Arg) > 0;
}

bool IsOptionWord(const std::string &Arg)
{
    return FlagOptions().count(Arg) > 0 || IsKnownValueOption(Arg);
}

// A bit rate of ffmpeg's notation ("1500k", "2M", "800000") in kbit/s.
std::optional<double> KiloBitsOf(const std::string &Text)
{
    if (Text.empty())
        return std::nullopt;
    const char Unit = char(std::tolower((unsigned char)Text.back()));
    const double Scale = Unit == 'k' ? 1.0 : Unit == 'm' ? 1000.0 : 0.001;
    const auto Number = ParseNumber(Scale == 0.001 ? Text : Text.substr(0, Text.size() - 1));
    if (!Number || *Number <= 0)
        return std::nullopt;
    return *Number * Scale;
}

void Append(TArgs &Args, const TItem &Item)
{
    if (!Item.Name.empty())
        Args.push_back(Item.Name);
    if (Item.HasValue || Item.Name.empty())
        Args.push_back(Item.Value);
}

// One translation under way: the line's parts, what its output options say, and what has been
// decided for the output so far.
struct TJob
{
    TJob(TFFmpegPlan &P, const TFFmpegEnv &E) : Plan(P), Env(E) {}

    TFFmpegPlan &Plan;
    const TFFmpegEnv &Env;

    // The line: the inputs with their options, then the output's options and file.
    std::vector<TItem> InputPart;
    size_t LastInput = 0; // index of the last "-i" in InputPart
    std::vector<TItem> OutputOptions;
    std::string Output, OutputExt;

    // What the output options say, before rewriting them.
    std::string VideoCodec, AudioCodec, Format, Target;
    bool NoAudio = false, NoVideo = false, HasOverwrite = false, HasSubtitleChoice = false;
    bool HasPixelFormat = false, HasProfile = false, HasFrameRate = false;

    // The rewritten output options. The frame size, aspect, sample rate and channels are placed
    // after the others, once the rules of the target have been applied to them.
    TArgs Out;
    std::string InputSeek; // the frame grab seeks in the input instead of decoding up to the time
    double Volume = 1.0;
    bool HasVolume = false;
    std::pair<int, int> Size{0, 0};
    bool HasSize = false;
    std::string SizeText, Aspect, SampleRate, Channels, BitRate;
    std::string AudioFilter, VideoFilter;
    // A filter graph of the line's own ("-filter_complex"): when the picture comes out of it,
    // the picture's filters join the graph, since ffmpeg takes no "-vf" for such a stream.
    std::string Graph;
    bool HasGraph = false;
    std::vector<std::string> Maps; // the values of the output's "-map" options

    // The target.
    std::string Muxer, OutVideo, OutAudio;
    bool EncodesVideo = false, FitsFrame = false, CapFrameRate = false;

    void Note(const std::string &Text) { Plan.Notes.push_back(Text); }
    void Add(std::initializer_list<std::string> Args) { Out.insert(Out.end(), Args); }
};

// Reads the line into options and file names. An empty word keeps its place: as an option's
// value it is that value, anywhere else it names nothing (ffmpeg would take it for a file).
// An option never takes one of the options after it for its value.
std::vector<TItem> ReadItems(const TArgs &Line, std::vector<std::string> &Notes)
{
    std::vector<TItem> Items;
    for (size_t I = 0; I < Line.size(); ++I) {
        const std::string &Arg = Line[I];
        if (Arg.empty())
            continue;
        TItem Item;
        if (Arg.size() > 1 && Arg.front() == '-') {
            Item.Name = Arg;
            if (!FlagOptions().count(Arg)) {
                if (I + 1 < Line.size() && !IsOptionWord(Line[I + 1])) {
                    Item.Value = Line[++I];
                    Item.HasValue = true;
                } else {
                    Notes.push_back("option " + Arg + " without a value: ignored");
                    continue;
                }
            }
        } else {
            Item.Value = Arg;
        }
        Items.push_back(std::move(Item));
    }
    return Items;
}

// The output is the last file name after the last input; what stands between them are its
// options. False when the line has no input or no output.
bool SplitAtOutput(const std::vector<TItem> &Items, TJob &J)
{
    size_t LastInput = Items.size();
    for (size_t I = 0; I < Items.size(); ++I)
        if (Items[I].Name == "-i")
            LastInput = I;
    size_t OutputIndex = Items.size();
    for (size_t I = Items.size(); I-- > 0;)
        if (Items[I].Name.empty() && (LastInput == Items.size() || I > LastInput)) {
            OutputIndex = I;
            break;
        }
    if (LastInput == Items.size() || OutputIndex == Items.size())
        return false;
    // A filter graph belongs to the whole line, wherever it stands; it is read with the
    // output's options, whose picture it may give.
    const auto IsGraph = [](const TItem &Item) { return Item.Name == "-filter_complex" || Item.Name == "-lavfi"; };
    for (size_t I = 0; I <= LastInput; ++I)
        if (IsGraph(Items[I]))
            J.OutputOptions.push_back(Items[I]);
        else
            J.InputPart.push_back(Items[I]);
    J.LastInput = J.InputPart.size() - 1;
    for (size_t I = LastInput + 1; I < Items.size(); ++I)
        if (I != OutputIndex)
            J.OutputOptions.push_back(Items[I]);
    J.Output = Items[OutputIndex].Value;
    J.OutputExt = FileExtension(J.Output);
    return true;
}

// An option's handler: what it tells of the output, or how it is rewritten.
struct TOptionRule
{
    const char *Name;
    // False: the option is passed on as it came.
    bool (*Handle)(const TItem &, TJob &);
};

const TOptionRule *FindRule(const TOptionRule *Begin, const TOptionRule *End, const std::string &Name)
{
    const TOptionRule *Rule = std::find_if(Begin, End, [&](const TOptionRule &R) { return Name == R.Name; });
    return Rule == End ? nullptr : Rule;
}

bool VideoCodecOption(const TItem &Item, TJob &J)
{
    J.VideoCodec = Item.Value;
    return true;
}

bool AudioCodecOption(const TItem &Item, TJob &J)
{
    J.AudioCodec = Item.Value;
    return true;
}

bool SubtitleChoice(const TItem &, TJob &J)
{
    J.HasSubtitleChoice = true;
    return true;
}

bool FrameRateOption(const TItem &, TJob &J)
{
    J.HasFrameRate = true;
    return true;
}

// What the output options say, before rewriting them.
void SurveyOutputOption(const TItem &Item, TJob &J)
{
    static const TOptionRule Rules[] = {
        {"-vcodec", VideoCodecOption},
        {"-c:v", VideoCodecOption},
        {"-codec:v", VideoCodecOption},
        {"-acodec", AudioCodecOption},
        {"-c:a", AudioCodecOption},
        {"-codec:a", AudioCodecOption},
        {"-f",
         [](const TItem &I, TJob &J) {
             J.Format = I.Value;
             return true;
         }},
        {"-target",
         [](const TItem &I, TJob &J) {
             J.Target = I.Value;
             return true;
         }},
        {"-an",
         [](const TItem &, TJob &J) {
             J.NoAudio = true;
             return true;
         }},
        {"-vn",
         [](const TItem &, TJob &J) {
             J.NoVideo = true;
             return true;
         }},
        {"-y",
         [](const TItem &, TJob &J) {
             J.HasOverwrite = true;
             return true;
         }},
        {"-sn", SubtitleChoice},
        {"-scodec", SubtitleChoice},
        {"-c:s", SubtitleChoice},
        {"-map",
         [](const TItem &I, TJob &J) {
             J.Maps.push_back(I.Value);
             return SubtitleChoice(I, J);
         }},
        {"-pass",
         [](const TItem &I, TJob &J) {
             J.Plan.Pass = int(ParseInt(I.Value).value_or(0));
             return true;
         }},
        {"-passlogfile",
         [](const TItem &I, TJob &J) {
             J.Plan.PassLogBase = I.Value;
             return true;
         }},
        {"-pix_fmt",
         [](const TItem &, TJob &J) {
             J.HasPixelFormat = true;
             return true;
         }},
        {"-profile:v",
         [](const TItem &, TJob &J) {
             J.HasProfile = true;
             return true;
         }},
        {"-r", FrameRateOption},
        {"-fpsmax", FrameRateOption},
    };
    if (const TOptionRule *Rule = FindRule(std::begin(Rules), std::end(Rules), Item.Name))
        Rule->Handle(Item, J);
}

bool VideoBitRateOption(const TItem &Item, TJob &J)
{
    J.BitRate = Item.Value;
    return true;
}

bool AudioFilterOption(const TItem &Item, TJob &J)
{
    if (!J.AudioFilter.empty())
        return false;
    J.AudioFilter = Item.Value;
    return true;
}

bool VideoFilterOption(const TItem &Item, TJob &J)
{
    if (!J.VideoFilter.empty())
        return false;
    J.VideoFilter = Item.Value;
    return true;
}

bool GraphOption(const TItem &Item, TJob &J)
{
    if (J.HasGraph)
        return false;
    J.Graph = Item.Value;
    J.HasGraph = true;
    return true;
}

// Whether the picture written comes out of the line's filter graph: it does unless the line
// maps an input's video stream ("-map 0:v", "-map 0:v:0?") beside it.
bool PictureFromGraph(const TJob &J)
{
    if (!J.HasGraph)
        return false;
    return std::none_of(J.Maps.begin(), J.Maps.end(), [](const std::string &Map) {
        const size_t Colon = Map.find(':');
        return Colon != std::string::npos && Colon > 0 && Map.front() != '[' && Map.compare(Colon, 2, ":v") == 0;
    });
}

// The graph with Filters applied to its picture output: the output the line maps by label
// ("-map [out]"), else the graph's unlabelled output, which ends its last chain. A labelled
// output is renamed and the filters lead from it to the label mapped, so the graph's other
// outputs (several labels after one filter) keep their places.
std::string FoldIntoGraph(const std::string &Graph, const std::vector<std::string> &Maps, const std::string &Filters)
{
    for (const std::string &Map : Maps) {
        if (Map.size() < 3 || Map.front() != '[' || Map.back() != ']')
            continue;
        const size_t At = Graph.rfind(Map);
        if (At == std::string::npos)
            continue;
        const std::string Inner = "[" + Map.substr(1, Map.size() - 2) + "_unfitted]";
        return Graph.substr(0, At) + Inner + Graph.substr(At + Map.size()) + ";" + Inner + Filters + Map;
    }
    return Graph + "," + Filters;
}

bool FrameSizeOption(const TItem &Item, TJob &J)
{
    // Only the last frame size counts.
    auto Parsed = ParseFrameSize(Item.Value);
    const bool Named = !Parsed;
    if (!Parsed)
        Parsed = NamedFrameSize(Item.Value);
    J.HasSize = Parsed.has_value();
    J.Size = Parsed.value_or(std::make_pair(0, 0));
    J.SizeText = Named && J.HasSize ? Item.Value : std::string();
    if (!J.HasSize)
        J.Note("picture size " + Item.Value + " is not understood: ignored");
    return true;
}

// Rewrites one output option into its current form, or keeps it for the rules of the target.
void RewriteOutputOption(const TItem &Item, TJob &J)
{
    static const TOptionRule Rules[] = {
        {"-vol",
         [](const TItem &I, TJob &J) {
             const auto N = ParseInt(I.Value);
             if (!N) {
                 J.Note("-vol " + I.Value + " is not a number: ignored");
             } else if (*N != 256) {
                 J.Volume = double(*N) / 256.0;
                 J.HasVolume = true;
             }
             return true;
         }},
        {"-me_method",
         [](const TItem &I, TJob &J) {
             if (J.VideoCodec == "libx264")
                 return false;
             const std::string Method = ToLower(I.Value);
             const bool Known = Method == "zero" || Method == "epzs" || Method == "xone";
             J.Add({"-motion_est", Known ? Method : "epzs"});
             if (!Known)
                 J.Note("-me_method " + I.Value + " has no current equivalent: epzs used");
             return true;
         }},
        {"-qns",
         [](const TItem &I, TJob &J) {
             if (IsMpegVideoEncoder(J.VideoCodec))
                 J.Add({"-quantizer_noise_shaping", I.Value});
             else
                 J.Note("-qns " + I.Value + " does not apply to this video codec: ignored");
             return true;
         }},
        {"-b", VideoBitRateOption},
        {"-b:v", VideoBitRateOption},
        {"-ab",
         [](const TItem &I, TJob &J) {
             J.Add({"-b:a", I.Value});
             return true;
         }},
        {"-s", FrameSizeOption},
        {"-aspect",
         [](const TItem &I, TJob &J) {
             J.Aspect = I.Value;
             return true;
         }},
        {"-ar",
         [](const TItem &I, TJob &J) {
             J.SampleRate = I.Value;
             return true;
         }},
        {"-ac",
         [](const TItem &I, TJob &J) {
             J.Channels = I.Value;
             return true;
         }},
        {"-af", AudioFilterOption},
        {"-filter:a", AudioFilterOption},
        {"-vf", VideoFilterOption},
        {"-filter:v", VideoFilterOption},
        {"-filter_complex", GraphOption},
        {"-lavfi", GraphOption},
        {"-ss",
         [](const TItem &I, TJob &J) {
             if (!J.Plan.FrameGrab)
                 return false;
             J.InputSeek = I.Value;
             return true;
         }},
        // given again with the first pass's output
        {"-f", [](const TItem &, TJob &J) { return J.Plan.Pass == 1; }},
    };
    const TOptionRule *Rule = FindRule(std::begin(Rules), std::end(Rules), Item.Name);
    if (!Rule || !Rule->Handle(Item, J))
        Append(J.Out, Item);
}

// Picture size: in even numbers: the 4:2:0 pictures of most encoders (libx264, WMV, H.263)
// cannot have odd sizes, and one pixel less is not visible.
void EvenFrameSize(TJob &J)
{
    if (J.HasSize && (J.Size.first % 2 || J.Size.second % 2)) {
        J.Note("picture size " + std::to_string(J.Size.first) + "x" + std::to_string(J.Size.second) +
               " rounded down to even numbers");
        J.Size = {std::max(2, J.Size.first & ~1), std::max(2, J.Size.second & ~1)};
        J.SizeText.clear();
    }
    if (J.HasSize && J.SizeText.empty())
        J.SizeText = std::to_string(J.Size.first) + "x" + std::to_string(J.Size.second);
}

// The muxer and the codecs written. 3GP: the container's default audio encoder (AMR-NB) is often
// missing; AAC is allowed too. Its default video encoder (H.263) takes five frame sizes only;
// MPEG-4 takes any.
void ChooseCodecs(TJob &J)
{
    J.Muxer = MuxerOf(J.Format, J.OutputExt);
    if (!J.Target.empty())
        J.Muxer = J.Target.find("svcd") != std::string::npos  ? "svcd"
                  : J.Target.find("vcd") != std::string::npos ? "vcd"
                  : J.Target.find("dv") != std::string::npos  ? "dvd"
                                                              : J.Muxer;
    const bool Is3GP = J.Muxer == "3gp" || J.Muxer == "3g2";
    J.OutVideo = J.VideoCodec.empty() ? DefaultVideoCodec(J.Muxer) : J.VideoCodec;
    J.OutAudio = J.AudioCodec.empty() ? DefaultAudioCodec(J.Muxer) : J.AudioCodec;
    if (Is3GP && J.AudioCodec.empty() && !J.NoAudio && !J.Env.HasAmrNbEncoder) {
        J.Add({"-acodec", "aac"});
        J.OutAudio = "aac";
        J.Note("no AMR-NB encoder: 3GP audio encoded as AAC");
    }
    if (Is3GP && J.VideoCodec.empty() && !J.NoVideo && J.HasSize && !IsH263Size(J.Size.first, J.Size.second)) {
        J.Add({"-vcodec", "mpeg4"});
        J.OutVideo = "mpeg4";
        J.Note("picture size is not an H.263 size: 3GP video encoded as MPEG-4");
    }
}

// The picture: whole, in square pixels, centred in the frame the target asks for; 8-bit
// 4:2:0 for every encoder of the targets; device H.264 in a profile and level devices play.
void FitPicture(TJob &J)
{
    J.EncodesVideo = !J.NoVideo && !J.Plan.FrameGrab && !IsAudioOnlyMuxer(J.Muxer) && J.OutVideo != "copy";
    J.FitsFrame = J.EncodesVideo && J.HasSize && J.Target.empty();
    if (J.FitsFrame) {
        J.VideoFilter += (J.VideoFilter.empty() ? "" : ",") + FitFrameFilter(J.Size.first, J.Size.second);
        if (!J.Aspect.empty())
            J.Note("-aspect " + J.Aspect + " dropped: the whole picture is fitted into the frame");
        J.Aspect.clear();
    } else if (J.EncodesVideo && !J.HasSize && J.Target.empty()) {
        // H.264 for a player without a frame of its own (PS3): its players decode up to level
        // 4.1, 1920x1080 at 30 frames per second (720p at 60); a larger picture is scaled down
        // whole, and a picture above 720p is kept at 30 frames per second at most. A line that
        // sizes the picture with its own filter (today's devices) keeps its size and rate.
        bool Large = false;
        if (J.OutVideo == "libx264" && IsMp4FamilyMuxer(J.Muxer) && J.Env.Probe && J.VideoFilter.empty() &&
            !PictureFromGraph(J)) {
            const TMediaShape Shape = J.Env.Probe(J.InputPart.back().Value);
            Large = Shape.Width > 1920 || Shape.Height > 1080;
            if (!J.HasFrameRate && (long long)Shape.Width * Shape.Height > 1280 * 720)
                J.CapFrameRate = true;
        }
        J.VideoFilter += (J.VideoFilter.empty() ? "" : ",") + (Large ? FitWithinFilter(1920, 1080) : EvenFrameFilter());
    }
    // A VAAPI encoder takes its pictures on the graphics device: they are uploaded after every
    // filter, and a frame size is a filter before that instead of a scaler after it.
    const bool Vaapi = J.EncodesVideo && EndsWith(J.OutVideo, "_vaapi");
    bool SizeAsOption = J.HasSize && !J.FitsFrame;
    if (Vaapi) {
        std::string Upload =
            SizeAsOption ? "scale=" + std::to_string(J.Size.first) + ":" + std::to_string(J.Size.second) + "," : "";
        Upload += "format=nv12,hwupload";
        J.VideoFilter += (J.VideoFilter.empty() ? "" : ",") + Upload;
        SizeAsOption = false;
    }
    if (PictureFromGraph(J) && !J.NoVideo) {
        J.Add({"-filter_complex", J.VideoFilter.empty() ? J.Graph : FoldIntoGraph(J.Graph, J.Maps, J.VideoFilter)});
    } else {
        if (J.HasGraph)
            J.Add({"-filter_complex", J.Graph});
        if (!J.VideoFilter.empty() && !J.NoVideo)
            J.Add({"-vf", J.VideoFilter});
    }
    if (SizeAsOption)
        J.Add({"-s", J.SizeText});
    if (!J.Aspect.empty())
        J.Add({"-aspect", J.Aspect});
    if (J.EncodesVideo && IsYuv420Encoder(J.OutVideo) && !J.HasPixelFormat)
        J.Add({"-pix_fmt", "yuv420p"});
    if (J.EncodesVideo && J.OutVideo == "libx264" && !J.HasProfile) {
        if (J.FitsFrame && IsMp4FamilyMuxer(J.Muxer)) {
            // A device frame: the small players and phones decode Baseline, the tablets Main, at
            // up to 30 frames per second.
            const bool Small = J.Size.first * J.Size.second <= 800 * 480;
            J.Add({"-profile:v", Small ? "baseline" : "main"});
            const std::string Level = DeviceLevel(J.Size.first, J.Size.second);
            if (!Level.empty())
                J.Add({"-level", Level});
            J.CapFrameRate = !J.HasFrameRate;
        } else {
            J.Add({"-profile:v", "high"});
        }
    }
    if (J.CapFrameRate)
        J.Add({"-fpsmax", "30"});
}

// The video bit rate. The MPEG video encoders refuse a rate below what their coarsest quantiser
// needs (a still source of a few kbit/s): the rate is raised to a floor that suits the frame.
void AddVideoBitRate(TJob &J)
{
    if (J.BitRate.empty())
        return;
    if (J.EncodesVideo && IsMpegVideoEncoder(J.OutVideo)) {
        std::pair<int, int> Frame = J.Size;
        if (!J.HasSize && J.Env.Probe) {
            const TMediaShape Shape = J.Env.Probe(J.InputPart.back().Value);
            Frame = {Shape.Width, Shape.Height};
        }
        const double Floor = double(Frame.first) * Frame.second / 800.0; // kbit/s: 0.05 bit per pixel at 25 fps
        const std::optional<double> Asked = KiloBitsOf(J.BitRate);
        if (Asked && Floor > 0 && *Asked < Floor) {
            const std::string Raised = std::to_string((long long)std::ceil(Floor)) + "k";
            J.Note("video bit rate " + J.BitRate + " is below what the encoder can reach for this " +
                   "picture: " + Raised + " used");
            J.BitRate = Raised;
        }
    }
    J.Add({"-b:v", J.BitRate});
}

// The sound: the volume, and a rate and channels the encoder and the container accept.
void FitSound(TJob &J)
{
    if (J.HasVolume && !J.NoAudio)
        J.AudioFilter += std::string(J.AudioFilter.empty() ? "" : ",") + "volume=" + FormatNumber(J.Volume, 8);
    const bool EncodesAudio = !J.NoAudio && !J.Plan.FrameGrab && J.OutAudio != "copy" && !J.OutAudio.empty();
    if (EncodesAudio) {
        const TAudioLimits Limits = AudioLimits(J.OutAudio, J.Muxer);
        if (!J.SampleRate.empty()) {
            const auto Hz = ParseInt(J.SampleRate);
            if (!Hz || *Hz <= 0) {
                J.Note("-ar " + J.SampleRate + " is not a sample rate: ignored");
                J.SampleRate.clear();
            } else if (const int Nearest = NearestRate(int(*Hz), Limits.Rates); Nearest != *Hz) {
                J.Note("sample rate " + J.SampleRate + " is not allowed here: " + std::to_string(Nearest) + " used");
                J.SampleRate = std::to_string(Nearest);
            }
        }
        if (!J.Channels.empty()) {
            const auto Count = ParseInt(J.Channels);
            if (!Count || *Count <= 0) {
                J.Note("-ac " + J.Channels + " is not a channel count: ignored");
                J.Channels.clear();
            } else if (*Count > Limits.MaxChannels) {
                J.Channels = std::to_string(Limits.MaxChannels);
            }
        }
        const std::string Fit = AudioFormatFilter(Limits, !J.SampleRate.empty(), !J.Channels.empty());
        if (!Fit.empty())
            J.AudioFilter += (J.AudioFilter.empty() ? "" : ",") + Fit;
    }
    if (!J.SampleRate.empty())
        J.Add({"-ar", J.SampleRate});
    if (!J.Channels.empty())
        J.Add({"-ac", J.Channels});
    if (!J.AudioFilter.empty() && !J.NoAudio)
        J.Add({"-af", J.AudioFilter});
}

// Two passes: the statistics go to a named file, never into the current folder.
void PlanPasses(TJob &J)
{
    TFFmpegPlan &Plan = J.Plan;
    if (Plan.Pass > 0 && Plan.PassLogBase.empty()) {
        Plan.PassLogBase = J.Env.PassLogDir + "/" + HashName(AbsolutePath(J.Output));
        Plan.PassLogOwned = true;
        J.Add({"-passlogfile", Plan.PassLogBase});
    }
    if (Plan.Pass == 1) {
        // The first pass only gathers statistics: writing no file keeps a failed second pass
        // from leaving the first pass's output behind as if it had succeeded. The muxer stays
        // the output's own, so both passes see the same frames.
        const std::string PassMuxer = !J.Format.empty() ? J.Format : MuxerOf({}, J.OutputExt);
        if (!PassMuxer.empty()) {
            J.Add({"-f", PassMuxer});
            J.Output = "/dev/null";
        } else if (!J.Target.empty()) {
            J.Output = "/dev/null";
        }
    }
}

// The streams written: one picture for a frame grab; no subtitle or data streams unless asked.
void ChooseStreams(TJob &J)
{
    if (J.Plan.FrameGrab) {
        J.Add({"-frames:v", "1", "-an"});
        if (!J.HasOverwrite)
            J.Out.push_back("-y");
    }
    // Old ffmpeg took one video and one audio stream; the current one adds subtitle and data
    // streams, which most targets cannot hold.
    if (!J.HasSubtitleChoice)
        J.Add({"-sn", "-dn"});
}

TFFmpegPlan Translate(const TArgs &Line, const TFFmpegEnv &Env)
{
    TFFmpegPlan Plan;
    if (std::any_of(Line.begin(), Line.end(), IsInfoOption)) {
        std::copy_if(Line.begin(), Line.end(), std::back_inserter(Plan.Args),
                     [](const std::string &A) { return !A.empty(); });
        return Plan;
    }
    const std::vector<TItem> Items = ReadItems(Line, Plan.Notes);
    TJob J(Plan, Env);
    if (!SplitAtOutput(Items, J)) {
        // Nothing to rewrite without an input and an output; ffmpeg reports what is missing.
        Plan.Args = {"-hide_banner", "-nostdin"};
        for (const TItem &Item : Items)
            Append(Plan.Args, Item);
        return Plan;
    }

    for (const TItem &Item : J.OutputOptions)
        SurveyOutputOption(Item, J);
    // "-y" applies to the whole line, wherever it stands.
    for (const TItem &Item : Items)
        if (Item.Name == "-y")
            J.HasOverwrite = true;
    Plan.FrameGrab = J.Format.empty() && J.Target.empty() && IsPictureExtension(J.OutputExt);
    for (const TItem &Item : J.OutputOptions)
        RewriteOutputOption(Item, J);
    EvenFrameSize(J);
    ChooseCodecs(J);
    FitPicture(J);
    AddVideoBitRate(J);
    FitSound(J);
    PlanPasses(J);
    ChooseStreams(J);

    Plan.Args = {"-hide_banner", "-nostdin"};
    for (size_t I = 0; I < J.InputPart.size(); ++I) {
        if (J.InputPart[I].Name == "-i" && !J.InputSeek.empty() && I == J.LastInput) {
            Plan.Args.insert(Plan.Args.end(), {"-ss", J.InputSeek});
            J.InputSeek.clear();
        }
        Append(Plan.Args, J.InputPart[I]);
    }
    Plan.Args.insert(Plan.Args.end(), J.Out.begin(), J.Out.end());
    Plan.Args.push_back(J.Output);
    return Plan;
}

// Notes quote option values from the command line; the readers of the output take any line
// with "time" or "frame" for progress, so those words are broken by a soft hyphen (invisible
// where the note is shown) instead of being passed on as they came.
std::string Defused(std::string Note)
{
    for (const std::string_view Word : {std::string_view("time"), std::string_view("frame")}) {
        size_t Pos = 0;
        while (true) {
            std::string Lower = Note;
            std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                           [](unsigned char C) { return char(std::tolower(C)); });
            Pos = Lower.find(Word, Pos);
            if (Pos == std::string::npos)
                break;
            Note.insert(Pos + 1, "\xC2\xAD");
            Pos += Word.size() + 2;
        }
    }
    return Note;
}

} // namespace

TFFmpegPlan TranslateFFmpegLine(const TArgs &Line, const TFFmpegEnv &Env)
{
    TFFmpegPlan Plan = Translate(Line, Env);
    for (std::string &Note : Plan.Notes)
        Note = Defused(std::move(Note));
    return Plan;
}

} // namespace frontend
