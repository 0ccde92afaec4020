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

bool IsVideoCodecOption(const std::string &Name)
{
    return Name == "-vcodec" || Name == "-c:v" || Name == "-codec:v";
}

bool IsAudioCodecOption(const std::string &Name)
{
    return Name == "-acodec" || Name == "-c:a" || Name == "-codec:a";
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
    static const std::set<std::string> Options = {
        "-i",        "-f",       "-s",         "-b",      "-ab",          "-ar",     "-ac",     "-crf",
        "-q:v",      "-r",       "-vcodec",    "-acodec", "-c:v",         "-c:a",    "-b:v",    "-b:a",
        "-codec:v",  "-codec:a", "-aspect",    "-pass",   "-passlogfile", "-target", "-vol",    "-me_method",
        "-me_range", "-mbd",     "-qns",       "-g",      "-bf",          "-refs",   "-subq",   "-qcomp",
        "-qmax",     "-qmin",    "-ss",        "-t",      "-to",          "-af",     "-vf",     "-filter:a",
        "-filter:v", "-pix_fmt", "-profile:v", "-level",  "-threads",     "-map",    "-scodec", "-c:s",
        "-frames:v", "-fpsmax",  "-movflags"};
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

} // namespace

namespace {

TFFmpegPlan Translate(const TArgs &Line, const TFFmpegEnv &Env)
{
    TFFmpegPlan Plan;
    if (std::any_of(Line.begin(), Line.end(), IsInfoOption)) {
        std::copy_if(Line.begin(), Line.end(), std::back_inserter(Plan.Args),
                     [](const std::string &A) { return !A.empty(); });
        return Plan;
    }

    // Read the line into options and file names. An empty word keeps its place: as an option's
    // value it is that value, anywhere else it names nothing (ffmpeg would take it for a file).
    // An option never takes one of the options after it for its value.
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
                    Plan.Notes.push_back("option " + Arg + " without a value: ignored");
                    continue;
                }
            }
        } else {
            Item.Value = Arg;
        }
        Items.push_back(std::move(Item));
    }

    // The output is the last file name after the last input; what stands between them are its options.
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
    if (LastInput == Items.size() || OutputIndex == Items.size()) {
        // Nothing to rewrite without an input and an output; ffmpeg reports what is missing.
        Plan.Args = {"-hide_banner", "-nostdin"};
        for (const TItem &Item : Items)
            Append(Plan.Args, Item);
        return Plan;
    }

    std::vector<TItem> InputPart(Items.begin(), Items.begin() + LastInput + 1);
    std::vector<TItem> OutputOptions;
    for (size_t I = LastInput + 1; I < Items.size(); ++I)
        if (I != OutputIndex)
            OutputOptions.push_back(Items[I]);
    std::string Output = Items[OutputIndex].Value;
    const std::string OutputExt = FileExtension(Output);

    // What the output options say, before rewriting them.
    std::string VideoCodec, AudioCodec, Format, Target;
    bool NoAudio = false, NoVideo = false, HasOverwrite = false, HasSubtitleChoice = false;
    bool HasPixelFormat = false, HasProfile = false, HasFrameRate = false;
    for (const TItem &Item : OutputOptions) {
        if (IsVideoCodecOption(Item.Name))
            VideoCodec = Item.Value;
        else if (IsAudioCodecOption(Item.Name))
            AudioCodec = Item.Value;
        else if (Item.Name == "-f")
            Format = Item.Value;
        else if (Item.Name == "-target")
            Target = Item.Value;
        else if (Item.Name == "-an")
            NoAudio = true;
        else if (Item.Name == "-vn")
            NoVideo = true;
        else if (Item.Name == "-y")
            HasOverwrite = true;
        else if (Item.Name == "-sn" || Item.Name == "-scodec" || Item.Name == "-c:s" || Item.Name == "-map")
            HasSubtitleChoice = true;
        else if (Item.Name == "-pass")
            Plan.Pass = int(ParseInt(Item.Value).value_or(0));
        else if (Item.Name == "-passlogfile")
            Plan.PassLogBase = Item.Value;
        else if (Item.Name == "-pix_fmt")
            HasPixelFormat = true;
        else if (Item.Name == "-profile:v")
            HasProfile = true;
        else if (Item.Name == "-r" || Item.Name == "-fpsmax")
            HasFrameRate = true;
    }
    for (const TItem &Item : Items)
        if (Item.Name == "-y")
            HasOverwrite = true;
    Plan.FrameGrab = Format.empty() && Target.empty() && IsPictureExtension(OutputExt);

    // Rewrite the output options. The frame size, aspect, sample rate and channels are placed
    // after the others, once the rules of the target have been applied to them.
    TArgs Out;
    std::string InputSeek; // the frame grab seeks in the input instead of decoding up to the time
    double Volume = 1.0;
    bool HasVolume = false;
    std::pair<int, int> Size{0, 0};
    bool HasSize = false;
    std::string SizeText, Aspect, SampleRate, Channels, BitRate;
    std::string AudioFilter, VideoFilter;
    for (const TItem &Item : OutputOptions) {
        const std::string &Name = Item.Name;
        if (Name == "-vol") {
            const auto N = ParseInt(Item.Value);
            if (!N) {
                Plan.Notes.push_back("-vol " + Item.Value + " is not a number: ignored");
            } else if (*N != 256) {
                Volume = double(*N) / 256.0;
                HasVolume = true;
            }
        } else if (Name == "-me_method" && VideoCodec != "libx264") {
            const std::string Method = ToLower(Item.Value);
            const bool Known = Method == "zero" || Method == "epzs" || Method == "xone";
            Out.insert(Out.end(), {"-motion_est", Known ? Method : "epzs"});
            if (!Known)
                Plan.Notes.push_back("-me_method " + Item.Value + " has no current equivalent: epzs used");
        } else if (Name == "-qns") {
            if (IsMpegVideoEncoder(VideoCodec))
                Out.insert(Out.end(), {"-quantizer_noise_shaping", Item.Value});
            else
                Plan.Notes.push_back("-qns " + Item.Value + " does not apply to this video codec: ignored");
        } else if (Name == "-b" || Name == "-b:v") {
            BitRate = Item.Value;
        } else if (Name == "-ab") {
            Out.insert(Out.end(), {"-b:a", Item.Value});
        } else if (Name == "-s") {
            // Only the last frame size counts.
            auto Parsed = ParseFrameSize(Item.Value);
            const bool Named = !Parsed;
            if (!Parsed)
                Parsed = NamedFrameSize(Item.Value);
            HasSize = Parsed.has_value();
            Size = Parsed.value_or(std::make_pair(0, 0));
            SizeText = Named && HasSize ? Item.Value : std::string();
            if (!HasSize)
                Plan.Notes.push_back("picture size " + Item.Value + " is not understood: ignored");
        } else if (Name == "-aspect") {
            Aspect = Item.Value;
        } else if (Name == "-ar") {
            SampleRate = Item.Value;
        } else if (Name == "-ac") {
            Channels = Item.Value;
        } else if ((Name == "-af" || Name == "-filter:a") && AudioFilter.empty()) {
            AudioFilter = Item.Value;
        } else if ((Name == "-vf" || Name == "-filter:v") && VideoFilter.empty()) {
            VideoFilter = Item.Value;
        } else if (Name == "-ss" && Plan.FrameGrab) {
            InputSeek = Item.Value;
        } else if (Name == "-f" && Plan.Pass == 1) {
            // given again with the first pass's output (below)
        } else {
            TArgs Piece;
            Append(Piece, Item);
            Out.insert(Out.end(), Piece.begin(), Piece.end());
        }
    }

    // Picture size: in even numbers: the 4:2:0 pictures of most encoders (libx264, WMV, H.263)
    // cannot have odd sizes, and one pixel less is not visible.
    if (HasSize && (Size.first % 2 || Size.second % 2)) {
        Plan.Notes.push_back("picture size " + std::to_string(Size.first) + "x" + std::to_string(Size.second) +
                             " rounded down to even numbers");
        Size = {std::max(2, Size.first & ~1), std::max(2, Size.second & ~1)};
        SizeText.clear();
    }
    if (HasSize && SizeText.empty())
        SizeText = std::to_string(Size.first) + "x" + std::to_string(Size.second);

    // 3GP: the container's default audio encoder (AMR-NB) is often missing; AAC is allowed too.
    // Its default video encoder (H.263) takes five frame sizes only; MPEG-4 takes any.
    std::string Muxer = MuxerOf(Format, OutputExt);
    if (!Target.empty())
        Muxer = Target.find("svcd") != std::string::npos  ? "svcd"
                : Target.find("vcd") != std::string::npos ? "vcd"
                : Target.find("dv") != std::string::npos  ? "dvd"
                                                          : Muxer;
    const bool Is3GP = Muxer == "3gp" || Muxer == "3g2";
    std::string OutVideo = VideoCodec.empty() ? DefaultVideoCodec(Muxer) : VideoCodec;
    std::string OutAudio = AudioCodec.empty() ? DefaultAudioCodec(Muxer) : AudioCodec;
    if (Is3GP && AudioCodec.empty() && !NoAudio && !Env.HasAmrNbEncoder) {
        Out.insert(Out.end(), {"-acodec", "aac"});
        OutAudio = "aac";
        Plan.Notes.push_back("no AMR-NB encoder: 3GP audio encoded as AAC");
    }
    if (Is3GP && VideoCodec.empty() && !NoVideo && HasSize && !IsH263Size(Size.first, Size.second)) {
        Out.insert(Out.end(), {"-vcodec", "mpeg4"});
        OutVideo = "mpeg4";
        Plan.Notes.push_back("picture size is not an H.263 size: 3GP video encoded as MPEG-4");
    }

    // The picture: whole, in square pixels, centred in the frame the target asks for; 8-bit
    // 4:2:0 for every encoder of the targets; device H.264 in a profile and level devices play.
    const bool EncodesVideo = !NoVideo && !Plan.FrameGrab && !IsAudioOnlyMuxer(Muxer) && OutVideo != "copy";
    const bool FitsFrame = EncodesVideo && HasSize && Target.empty();
    bool CapFrameRate = false;
    if (FitsFrame) {
        VideoFilter += (VideoFilter.empty() ? "" : ",") + FitFrameFilter(Size.first, Size.second);
        if (!Aspect.empty())
            Plan.Notes.push_back("-aspect " + Aspect + " dropped: the whole picture is fitted into the frame");
        Aspect.clear();
    } else if (EncodesVideo && !HasSize && Target.empty()) {
        // H.264 for a player without a frame of its own (PS3): its players decode up to level
        // 4.1, 1920x1080 at 30 frames per second (720p at 60); a larger picture is scaled down
        // whole, and a picture above 720p is kept at 30 frames per second at most.
        bool Large = false;
        if (OutVideo == "libx264" && IsMp4FamilyMuxer(Muxer) && Env.Probe) {
            const TMediaShape Shape = Env.Probe(InputPart.back().Value);
            Large = Shape.Width > 1920 || Shape.Height > 1080;
            if (!HasFrameRate && (long long)Shape.Width * Shape.Height > 1280 * 720)
                CapFrameRate = true;
        }
        VideoFilter += (VideoFilter.empty() ? "" : ",") + (Large ? FitWithinFilter(1920, 1080) : EvenFrameFilter());
    }
    if (!VideoFilter.empty() && !NoVideo)
        Out.insert(Out.end(), {"-vf", VideoFilter});
    if (HasSize && !FitsFrame)
        Out.insert(Out.end(), {"-s", SizeText});
    if (!Aspect.empty())
        Out.insert(Out.end(), {"-aspect", Aspect});
    if (EncodesVideo && IsYuv420Encoder(OutVideo) && !HasPixelFormat)
        Out.insert(Out.end(), {"-pix_fmt", "yuv420p"});
    if (EncodesVideo && OutVideo == "libx264" && !HasProfile) {
        if (FitsFrame && IsMp4FamilyMuxer(Muxer)) {
            // A device frame: the small players and phones decode Baseline, the tablets Main, at
            // up to 30 frames per second.
            const bool Small = Size.first * Size.second <= 800 * 480;
            Out.insert(Out.end(), {"-profile:v", Small ? "baseline" : "main"});
            const std::string Level = DeviceLevel(Size.first, Size.second);
            if (!Level.empty())
                Out.insert(Out.end(), {"-level", Level});
            CapFrameRate = !HasFrameRate;
        } else {
            Out.insert(Out.end(), {"-profile:v", "high"});
        }
    }
    if (CapFrameRate)
        Out.insert(Out.end(), {"-fpsmax", "30"});
    if (!BitRate.empty()) {
        // The MPEG video encoders refuse a rate below what their coarsest quantiser needs (a
        // still source of a few kbit/s): the rate is raised to a floor that suits the frame.
        if (EncodesVideo && IsMpegVideoEncoder(OutVideo)) {
            std::pair<int, int> Frame = Size;
            if (!HasSize && Env.Probe) {
                const TMediaShape Shape = Env.Probe(InputPart.back().Value);
                Frame = {Shape.Width, Shape.Height};
            }
            const double Floor = double(Frame.first) * Frame.second / 800.0; // kbit/s: 0.05 bit per pixel at 25 fps
            const std::optional<double> Asked = KiloBitsOf(BitRate);
            if (Asked && Floor > 0 && *Asked < Floor) {
                const std::string Raised = std::to_string((long long)std::ceil(Floor)) + "k";
                Plan.Notes.push_back("video bit rate " + BitRate + " is below what the encoder can reach for this " +
                                     "picture: " + Raised + " used");
                BitRate = Raised;
            }
        }
        Out.insert(Out.end(), {"-b:v", BitRate});
    }

    if (HasVolume && !NoAudio)
        AudioFilter += std::string(AudioFilter.empty() ? "" : ",") + "volume=" + FormatNumber(Volume, 8);

    // The sound: a rate and channels the encoder and the container accept.
    const bool EncodesAudio = !NoAudio && !Plan.FrameGrab && OutAudio != "copy" && !OutAudio.empty();
    if (EncodesAudio) {
        const TAudioLimits Limits = AudioLimits(OutAudio, Muxer);
        if (!SampleRate.empty()) {
            const auto Hz = ParseInt(SampleRate);
            if (!Hz || *Hz <= 0) {
                Plan.Notes.push_back("-ar " + SampleRate + " is not a sample rate: ignored");
                SampleRate.clear();
            } else if (const int Nearest = NearestRate(int(*Hz), Limits.Rates); Nearest != *Hz) {
                Plan.Notes.push_back("sample rate " + SampleRate + " is not allowed here: " + std::to_string(Nearest) +
                                     " used");
                SampleRate = std::to_string(Nearest);
            }
        }
        if (!Channels.empty()) {
            const auto Count = ParseInt(Channels);
            if (!Count || *Count <= 0) {
                Plan.Notes.push_back("-ac " + Channels + " is not a channel count: ignored");
                Channels.clear();
            } else if (*Count > Limits.MaxChannels) {
                Channels = std::to_string(Limits.MaxChannels);
            }
        }
        const std::string Fit = AudioFormatFilter(Limits, !SampleRate.empty(), !Channels.empty());
        if (!Fit.empty())
            AudioFilter += (AudioFilter.empty() ? "" : ",") + Fit;
    }
    if (!SampleRate.empty())
        Out.insert(Out.end(), {"-ar", SampleRate});
    if (!Channels.empty())
        Out.insert(Out.end(), {"-ac", Channels});

    if (!AudioFilter.empty() && !NoAudio)
        Out.insert(Out.end(), {"-af", AudioFilter});

    // Two passes: the statistics go to a named file, never into the current folder.
    if (Plan.Pass > 0 && Plan.PassLogBase.empty()) {
        Plan.PassLogBase = Env.PassLogDir + "/" + HashName(AbsolutePath(Output));
        Plan.PassLogOwned = true;
        Out.insert(Out.end(), {"-passlogfile", Plan.PassLogBase});
    }
    if (Plan.Pass == 1) {
        // The first pass only gathers statistics: writing no file keeps a failed second pass
        // from leaving the first pass's output behind as if it had succeeded. The muxer stays
        // the output's own, so both passes see the same frames.
        const std::string PassMuxer = !Format.empty() ? Format : MuxerOf({}, OutputExt);
        if (!PassMuxer.empty()) {
            Out.insert(Out.end(), {"-f", PassMuxer});
            Output = "/dev/null";
        } else if (!Target.empty()) {
            Output = "/dev/null";
        }
    }

    if (Plan.FrameGrab) {
        Out.insert(Out.end(), {"-frames:v", "1", "-an"});
        if (!HasOverwrite)
            Out.push_back("-y");
    }
    // Old ffmpeg took one video and one audio stream; the current one adds subtitle and data
    // streams, which most targets cannot hold.
    if (!HasSubtitleChoice)
        Out.insert(Out.end(), {"-sn", "-dn"});

    Plan.Args = {"-hide_banner", "-nostdin"};
    for (size_t I = 0; I < InputPart.size(); ++I) {
        if (InputPart[I].Name == "-i" && !InputSeek.empty() && I == LastInput) {
            Plan.Args.insert(Plan.Args.end(), {"-ss", InputSeek});
            InputSeek.clear();
        }
        Append(Plan.Args, InputPart[I]);
    }
    Plan.Args.insert(Plan.Args.end(), Out.begin(), Out.end());
    Plan.Args.push_back(Output);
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
