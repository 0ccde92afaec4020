#include "tools/frontend/FFmpegLine.h"

#include <algorithm>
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

// The muxer ffmpeg would choose for an output file name.
std::string MuxerForExtension(const std::string &Ext)
{
    static const std::map<std::string, std::string> Muxers = {
        {"avi", "avi"}, {"mp4", "mp4"}, {"m4v", "mp4"},   {"mov", "mov"},   {"mkv", "matroska"}, {"flv", "flv"},
        {"wmv", "asf"}, {"asf", "asf"}, {"mpg", "mpeg"},  {"mpeg", "mpeg"}, {"vob", "vob"},      {"3gp", "3gp"},
        {"3g2", "3g2"}, {"psp", "psp"}, {"ts", "mpegts"}, {"webm", "webm"}, {"ogv", "ogg"},      {"mp3", "mp3"}};
    const auto It = Muxers.find(Ext);
    return It == Muxers.end() ? std::string() : It->second;
}

void Append(TArgs &Args, const TItem &Item)
{
    if (!Item.Name.empty())
        Args.push_back(Item.Name);
    if (Item.HasValue || Item.Name.empty())
        Args.push_back(Item.Value);
}

} // namespace

TFFmpegPlan TranslateFFmpegLine(const TArgs &Line, const TFFmpegEnv &Env)
{
    TFFmpegPlan Plan;
    // An empty word (a stray "" on the command line) names nothing; ffmpeg would take it as a file.
    TArgs Argv;
    std::copy_if(Line.begin(), Line.end(), std::back_inserter(Argv), [](const std::string &A) { return !A.empty(); });
    if (std::any_of(Argv.begin(), Argv.end(), IsInfoOption)) {
        Plan.Args = Argv;
        return Plan;
    }

    // Read the line into options and file names.
    std::vector<TItem> Items;
    for (size_t I = 0; I < Argv.size(); ++I) {
        const std::string &Arg = Argv[I];
        TItem Item;
        if (Arg.size() > 1 && Arg.front() == '-') {
            Item.Name = Arg;
            if (!FlagOptions().count(Arg) && I + 1 < Argv.size()) {
                Item.Value = Argv[++I];
                Item.HasValue = true;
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
        Plan.Args.insert(Plan.Args.end(), Argv.begin(), Argv.end());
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
    }
    for (const TItem &Item : Items)
        if (Item.Name == "-y")
            HasOverwrite = true;
    Plan.FrameGrab = Format.empty() && Target.empty() && IsPictureExtension(OutputExt);

    // Rewrite the output options.
    TArgs Out;
    std::string InputSeek; // the frame grab seeks in the input instead of decoding up to the time
    double Volume = 1.0;
    bool HasVolume = false;
    std::pair<int, int> Size{0, 0};
    bool HasSize = false;
    std::string SizeName;
    size_t SizePosition = std::string::npos;
    std::string AudioFilter;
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
        } else if (Name == "-b") {
            Out.insert(Out.end(), {"-b:v", Item.Value});
        } else if (Name == "-ab") {
            Out.insert(Out.end(), {"-b:a", Item.Value});
        } else if (Name == "-s") {
            // Only the last frame size counts; keep it in its place and drop earlier ones.
            auto Parsed = ParseFrameSize(Item.Value);
            SizeName = Parsed ? std::string() : Item.Value;
            if (!Parsed)
                Parsed = NamedFrameSize(Item.Value);
            HasSize = Parsed.has_value();
            Size = Parsed.value_or(std::make_pair(0, 0));
            if (SizePosition != std::string::npos)
                Out.erase(Out.begin() + SizePosition, Out.begin() + SizePosition + 2);
            SizePosition = Out.size();
            Out.insert(Out.end(), {"-s", Item.Value});
        } else if ((Name == "-af" || Name == "-filter:a") && AudioFilter.empty()) {
            AudioFilter = Item.Value;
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

    // Picture size: a normalised "WxH", in even numbers: the 4:2:0 pictures of most encoders
    // (libx264, WMV, H.263) cannot have odd sizes, and one pixel less is not visible.
    if (SizePosition != std::string::npos && HasSize) {
        int Width = Size.first, Height = Size.second;
        if (Width % 2 || Height % 2) {
            Plan.Notes.push_back("picture size " + std::to_string(Width) + "x" + std::to_string(Height) +
                                 " rounded down to even numbers");
            Width = std::max(2, Width & ~1);
            Height = std::max(2, Height & ~1);
            Size = {Width, Height};
            SizeName.clear();
        }
        if (SizeName.empty())
            Out[SizePosition + 1] = std::to_string(Width) + "x" + std::to_string(Height);
    } else if (SizePosition != std::string::npos && !HasSize) {
        Plan.Notes.push_back("picture size " + Out[SizePosition + 1] + " is not understood: ignored");
        Out.erase(Out.begin() + SizePosition, Out.begin() + SizePosition + 2);
    }

    // 3GP: the container's default audio encoder (AMR-NB) is often missing; AAC is allowed too.
    // Its default video encoder (H.263) takes five frame sizes only; MPEG-4 takes any.
    const bool Is3GP =
        Format == "3gp" || Format == "3g2" || (Format.empty() && (OutputExt == "3gp" || OutputExt == "3g2"));
    if (Is3GP && AudioCodec.empty() && !NoAudio && !Env.HasAmrNbEncoder) {
        Out.insert(Out.end(), {"-acodec", "aac"});
        Plan.Notes.push_back("no AMR-NB encoder: 3GP audio encoded as AAC");
    }
    if (Is3GP && VideoCodec.empty() && !NoVideo && HasSize && !IsH263Size(Size.first, Size.second)) {
        Out.insert(Out.end(), {"-vcodec", "mpeg4"});
        Plan.Notes.push_back("picture size is not an H.263 size: 3GP video encoded as MPEG-4");
    }

    if (HasVolume && !NoAudio) {
        const std::string Filter = "volume=" + FormatNumber(Volume, 8);
        AudioFilter = AudioFilter.empty() ? Filter : AudioFilter + "," + Filter;
    }
    if (!AudioFilter.empty())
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
        const std::string Muxer = !Format.empty() ? Format : MuxerForExtension(OutputExt);
        if (!Muxer.empty()) {
            Out.insert(Out.end(), {"-f", Muxer});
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

} // namespace frontend
