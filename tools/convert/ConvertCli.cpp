/*
 * Turns the converter's command line into a TCliOptions, then into conversion properties, and
 * supplies the text the tool prints. ParseCommandLine runs first and checks that each mode has the
 * arguments it needs. ApplyOptions then takes those options and sets up one
 * TVideoConvertProperties in a fixed order: target, favorite, --never-bigger, each --set, codec
 * and frame-size checks, --exists, and finally the web-address checks on every source. Both report
 * an unusable command line by throwing EUsageError. The remaining functions build refusal messages
 * for thumbnail outputs, absolute source paths, media information, progress lines and the usage
 * and version texts.
 */
#include "tools/convert/ConvertCli.h"

#include "engine/TodayTargets.h"

#include "core/FileUtils.h"

#include "engine/ConvMan.h"
#include "engine/OutputCheck.h"
#include "engine/VideoProp.h"
#include "media/xMediaInfo.h"
#include "tools/convert/ConvertProject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace {

// Options that take a value.
const QStringList ValueOptions = {"--to",   "--output", "--set",    "--exists",   "--favorite",
                                  "--jobs", "--hosts",  "--sbatch", "--emit-jobs"};

// The most files at once --jobs takes.
constexpr int MaxJobs = 64;

// Matches exactly and with letter case, so "Overwrite" or an empty text gives nullopt, which
// ParseCommandLine turns into a usage error.
std::optional<TCheckFileMode> ExistsMode(const QString &Text)
{
    static const QList<QPair<QString, TCheckFileMode>> Modes = {
        {"ask", cfmAsk}, {"overwrite", cfmOverwrite}, {"rename", cfmRename}, {"skip", cfmSkip}, {"cancel", cfmCancel}};
    for (const auto &Mode : Modes)
        if (Mode.first == Text)
            return Mode.second;
    return std::nullopt;
}

// Convert counts as no mode chosen yet, so the first mode flag always wins. Repeating the same
// flag (--info --info) is accepted, while two different mode flags throw.
void SetMode(TCliOptions &Options, TCliOptions::TMode Mode, const QString &Option)
{
    if (Options.Mode != TCliOptions::TMode::Convert && Options.Mode != Mode)
        throw EUsageError(QStringLiteral("%1 cannot be combined with another mode").arg(Option));
    Options.Mode = Mode;
}

} // namespace

// Walks the arguments once, left to right. A repeated value option keeps its last value, except
// --set and --sbatch, which collect every value in order. For example ["--to", "mkv", "--jobs=4",
// "a.avi"] gives Target "mkv", Jobs 4 and Files ["a.avi"]. Unknown options and misplaced values
// throw at once, and the per-mode checks run only after the last argument.
TCliOptions ParseCommandLine(const QStringList &Args)
{
    TCliOptions Options;
    bool OptionsEnded = false;
    for (qsizetype I = 0; I < Args.size(); ++I) {
        const QString &Arg = Args[I];
        // A lone "-" and everything after "--" are files, even when they start with '-'.
        if (OptionsEnded || !Arg.startsWith(u'-') || Arg == u"-") {
            Options.Files.append(Arg);
            continue;
        }
        if (Arg == u"--") {
            OptionsEnded = true;
            continue;
        }
        QString Name = Arg, Value;
        bool HasValue = false;
        const qsizetype Eq = Arg.indexOf(u'=');
        // Only long options are split at '='. Eq > 2 leaves "--=x" unsplit, and "-h=x" is never
        // split, so both end as unknown options.
        if (Arg.startsWith(QLatin1String("--")) && Eq > 2) {
            Name = Arg.left(Eq);
            Value = Arg.mid(Eq + 1);
            HasValue = true;
        }
        // A value option given without '=' takes the next argument even when it starts with '-',
        // so "--sbatch --partition=video" gives the sbatch argument "--partition=video". A flag
        // given with "=value" is refused.
        if (ValueOptions.contains(Name) && !HasValue) {
            if (I + 1 >= Args.size())
                throw EUsageError(QStringLiteral("%1 needs a value").arg(Name));
            Value = Args[++I];
            HasValue = true;
        } else if (!ValueOptions.contains(Name) && HasValue) {
            throw EUsageError(QStringLiteral("%1 takes no value").arg(Name));
        }

        if (Name == u"--to") {
            Options.Target = Value;
        } else if (Name == u"--output") {
            if (Value.isEmpty())
                throw EUsageError(QStringLiteral("--output needs a folder"));
            Options.Output = Value;
        } else if (Name == u"--set") {
            const qsizetype At = Value.indexOf(u'=');
            // At <= 0 rejects both a missing '=' and an empty name such as "=5". Only the first
            // '=' splits, so the value may hold more '=' signs. The name is trimmed here; the
            // value is trimmed later by CheckSetValue.
            if (At <= 0)
                throw EUsageError(QStringLiteral("--set needs Property=Value, not \"%1\"").arg(Value));
            Options.Sets.append({Value.left(At).trimmed(), Value.mid(At + 1)});
        } else if (Name == u"--exists") {
            Options.Exists = ExistsMode(Value);
            if (!Options.Exists)
                throw EUsageError(
                    QStringLiteral("--exists takes ask, overwrite, rename, skip or cancel, not \"%1\"").arg(Value));
        } else if (Name == u"--favorite") {
            Options.Favorite = Value;
        } else if (Name == u"--jobs") {
            bool Ok = false;
            // Surrounding spaces are allowed (" 4"). The bound matches MaxJobs, so DefaultJobs can
            // never exceed what --jobs accepts.
            const int N = Value.trimmed().toInt(&Ok);
            if (!Ok || N < 1 || N > MaxJobs)
                throw EUsageError(
                    QStringLiteral("--jobs takes a number of files from 1 to %1, not \"%2\"").arg(MaxJobs).arg(Value));
            Options.Jobs = N;
        } else if (Name == u"--hosts") {
            if (Value.isEmpty())
                throw EUsageError(QStringLiteral("--hosts needs the file that lists the machines"));
            Options.Hosts = Value;
        } else if (Name == u"--slurm") {
            Options.Slurm = true;
        } else if (Name == u"--sbatch") {
            Options.SbatchArgs.append(Value);
        } else if (Name == u"--emit-jobs") {
            if (Value.isEmpty())
                throw EUsageError(QStringLiteral("--emit-jobs needs the name of the job list to write"));
            Options.EmitJobs = Value;
        } else if (Name == u"--run-job") {
            SetMode(Options, TCliOptions::TMode::RunJob, Name);
        } else if (Name == u"--version") {
            SetMode(Options, TCliOptions::TMode::Version, Name);
        } else if (Name == u"--thumbnail") {
            SetMode(Options, TCliOptions::TMode::Thumbnail, Name);
        } else if (Name == u"--predict") {
            SetMode(Options, TCliOptions::TMode::Predict, Name);
        } else if (Name == u"--never-bigger") {
            Options.NeverBigger = true;
        } else if (Name == u"--info") {
            SetMode(Options, TCliOptions::TMode::Info, Name);
        } else if (Name == u"--update-yt-dlp") {
            SetMode(Options, TCliOptions::TMode::UpdateYtDlp, Name);
        } else if (Name == u"--list-targets") {
            SetMode(Options, TCliOptions::TMode::ListTargets, Name);
        } else if (Name == u"--help" || Name == u"-h") {
            SetMode(Options, TCliOptions::TMode::Help, Name);
        } else {
            // Quotes the whole argument, including any "=value" part.
            throw EUsageError(QStringLiteral("Unknown option \"%1\"").arg(Arg));
        }
    }

    // Checks only that each mode has what it needs. Options that do nothing in a mode, such as
    // --output with --info, are not refused, and List-targets, Version and Help accept anything.
    switch (Options.Mode) {
    case TCliOptions::TMode::Convert:
        if (Options.Target.isEmpty())
            throw EUsageError(QStringLiteral("Choose a target with --to (see --list-targets)"));
        if (Options.Files.isEmpty())
            throw EUsageError(QStringLiteral("No files to convert"));
        break;
    case TCliOptions::TMode::Predict:
        if (Options.Target.isEmpty() || Options.Files.isEmpty())
            throw EUsageError(QStringLiteral("--predict needs a target (--to) and files"));
        break;
    case TCliOptions::TMode::Info:
        if (Options.Files.isEmpty())
            throw EUsageError(QStringLiteral("--info needs at least one file"));
        break;
    case TCliOptions::TMode::Thumbnail:
        // Exactly two names, in order: the video and the picture to write.
        if (Options.Files.size() != 2)
            throw EUsageError(QStringLiteral("--thumbnail needs a video file and the name of the PNG picture"));
        break;
    case TCliOptions::TMode::RunJob:
        // The job number is only counted here; its text is not checked.
        if (Options.Files.size() != 2)
            throw EUsageError(QStringLiteral("--run-job needs a job list and a job number"));
        break;
    case TCliOptions::TMode::UpdateYtDlp:
        if (!Options.Files.isEmpty())
            throw EUsageError(QStringLiteral("--update-yt-dlp takes no files"));
        break;
    default:
        break;
    }
    return Options;
}

// Uses stat, which follows links. A path that cannot be stat'ed (most often because it does not
// exist) and a regular file both give an empty text, meaning no refusal. Any other existing path
// gets the message.
QString SpecialFileRefusal(const QString &Path)
{
    struct stat Info;
    if (::stat(QFile::encodeName(Path).constData(), &Info) != 0 || S_ISREG(Info.st_mode))
        return QString();
    return QStringLiteral("\"%1\" is not a regular file (a device, pipe or socket): it is never replaced").arg(Path);
}

// Returns an empty text when the picture may be written. The checks run in this order: same file
// as the video, folder, non-regular file, then an existing file without overwrite.
QString ThumbnailOutputRefusal(const QString &File, const QString &Out, bool Overwrite)
{
    struct stat OutInfo, FileInfo;
    const QByteArray OutName = QFile::encodeName(Out), FileName = QFile::encodeName(File);
    // A link counts as the file it is, even one that leads nowhere.
    if (::lstat(OutName.constData(), &OutInfo) != 0)
        return QString();
    // The cleaned absolute paths catch "./v.mp4" against "v.mp4". The device and inode comparison,
    // which follows links, catches a symbolic or hard link to the video under another name.
    const bool Same = QDir::cleanPath(QDir().absoluteFilePath(File)) == QDir::cleanPath(QDir().absoluteFilePath(Out)) ||
                      (::stat(OutName.constData(), &OutInfo) == 0 && ::stat(FileName.constData(), &FileInfo) == 0 &&
                       OutInfo.st_dev == FileInfo.st_dev && OutInfo.st_ino == FileInfo.st_ino);
    if (Same)
        return QStringLiteral("\"%1\" is the video itself: choose another name for the picture").arg(Out);
    if (QFileInfo(Out).isDir())
        return QStringLiteral("\"%1\" is a folder: give the name of the picture").arg(Out);
    if (const QString Special = SpecialFileRefusal(Out); !Special.isEmpty())
        return Special;
    if (!Overwrite)
        return QStringLiteral("\"%1\" exists: give --exists overwrite to replace it").arg(Out);
    return QString();
}

QString VersionText()
{
    // TV_CONVERT_VERSION must expand to a string literal, because it is joined to the name at
    // compile time.
    return QStringLiteral("tarsier-convert " TV_CONVERT_VERSION);
}

// Capped at MaxJobs so an automatic count on a machine with many processors stays within the range
// --jobs accepts.
int DefaultJobs(int Processors, int EncoderThreads, int Files)
{
    // The window's "automatic" follows the same rule.
    return std::min(AutomaticFilesAtOnce(Processors, EncoderThreads, Files), MaxJobs);
}

QString UsageText()
{
    // The options listed here mirror ValueOptions and the branches of ParseCommandLine by hand. An
    // option added there does not show in the help until it is added here too.
    return QStringLiteral("Usage: tarsier-convert --to TARGET [--output DIR] [--set Property=Value ...]\n"
                          "                       [--exists ask|overwrite|rename|skip|cancel] [--jobs N] FILE...\n"
                          "       tarsier-convert --predict --to TARGET [--set Property=Value ...] FILE...\n"
                          "       tarsier-convert --info FILE...\n"
                          "       tarsier-convert --thumbnail [--exists overwrite] FILE OUT.png\n"
                          "       tarsier-convert --update-yt-dlp\n"
                          "       tarsier-convert --hosts FILE --to TARGET [options] FILE...\n"
                          "       tarsier-convert --slurm [--sbatch ARG ...] --to TARGET [options] FILE...\n"
                          "       tarsier-convert --emit-jobs LIST --to TARGET [options] FILE...\n"
                          "       tarsier-convert --list-targets\n"
                          "       tarsier-convert --version\n"
                          "       tarsier-convert --help\n"
                          "\n"
                          "Converts video files with the same settings and encoders as the window.\n"
                          "\n"
                          "  --to TARGET        a target's full name such as AVI, MP4, MKV, WebM, MP4HEVC,\n"
                          "                     AV1 or iPhone (any letter case), or dev:N for device N\n"
                          "                     (--list-targets shows them all); YouTube and WebVideo take\n"
                          "                     web addresses instead of files, today's formats and devices\n"
                          "                     take both\n"
                          "  --output DIR       the folder for the converted files (default: the current\n"
                          "                     folder); for Join, the name of the joined file\n"
                          "  --set P=V          sets conversion property P to V, such as VideoCodec=vcXVID,\n"
                          "                     VideoEncodeQuality=veqFast, AudioCodec=acAAC, Resize=640x360;\n"
                          "                     for web addresses WebVideoFormat=wvfBest, wvf1080p, wvf720p,\n"
                          "                     wvf480p or wvfSoundOnly (the sound alone, as an MP3 file)\n"
                          "                     MKV, WebM, MP4HEVC, AV1 and today's devices also take\n"
                          "                     EncoderSpeed=esFaster, esBalanced or esSmaller,\n"
                          "                     AudioLanguage=de (one sound language instead of all),\n"
                          "                     SubtitleMode=smKeep, smNone or smBurn,\n"
                          "                     SubtitleLanguage=de (the subtitles fetched with a web\n"
                          "                     video; default: the program's language, else English)\n"
                          "                     and, for the size-limited device, SizeLimit=25 (megabytes)\n"
                          "  --favorite NAME    applies the saved favorite NAME first (as its button in the\n"
                          "                     window does); --set values come after it\n"
                          "  --exists MODE      what to do when an output file exists (default: ask; without\n"
                          "                     a terminal to ask on, the file is skipped)\n"
                          "  --jobs N           converts up to N files at once (default: one per processor,\n"
                          "                     fewer when Threads holds each encoder to several; a\n"
                          "                     join and web addresses go one at a time)\n"
                          "  --never-bigger     an output larger than its source is not kept: the streams\n"
                          "                     are copied into the target's container where they fit,\n"
                          "                     else the file is left unconverted (the summary says so)\n"
                          "  --predict          converts nothing: prints the expected size and time of\n"
                          "                     each file, from short sample encodes, as\n"
                          "                     \"predicted: BYTES bytes, SECONDS s: FILE\" (or \"not\n"
                          "                     predicted: REASON: FILE\"), then \"total: BYTES bytes,\n"
                          "                     SECONDS s: N of M files\"\n"
                          "  --hosts FILE       converts on the machines FILE lists, one a line in GNU\n"
                          "                     parallel's --sshloginfile form (\"2/user@host\" for two\n"
                          "                     files at once there, \":\" for this machine); each needs\n"
                          "                     ssh, rsync and this version of tarsier-convert\n"
                          "  --slurm            converts as a job array of a Slurm cluster whose nodes\n"
                          "                     share the source and output folders; each --sbatch ARG\n"
                          "                     is one more argument for sbatch, such as\n"
                          "                     --sbatch=--partition=video\n"
                          "  --emit-jobs LIST   writes the job list alone, one JSON line per file with its\n"
                          "                     source, output and argument vector, for another scheduler\n"
                          "  --info             prints the media information of each file\n"
                          "  --thumbnail        writes the 64 x 64 thumbnail the file list shows for FILE\n"
                          "                     into OUT.png (an existing OUT.png only with --exists\n"
                          "                     overwrite; never into FILE itself)\n"
                          "  --update-yt-dlp    installs the newest yt-dlp, checked against its release's\n"
                          "                     checksums, as the program's own copy for web addresses\n"
                          "                     (release folder: TV_YTDLP_RELEASES, else the setting)\n"
                          "  --list-targets     prints the targets and devices\n"
                          "  --version          prints the program's name and version\n"
                          "  --                 ends the options: every argument after it is a file\n"
                          "\n"
                          "A file that fails does not stop the others (a join is one file); the last line\n"
                          "sums up the run and names each failed file with the reason.\n"
                          "\n"
                          "Exit status:\n"
                          "  0  every file was converted or skipped (a skipped file is no failure)\n"
                          "  1  a file failed, or the run was cancelled (Ctrl-C, a closed terminal,\n"
                          "     --exists cancel), --info could not read a file, or yt-dlp was not\n"
                          "     updated\n"
                          "  2  the command line cannot be used\n");
}

namespace {

// The target named by Text: a target's full name in any letter case ("avi", "HDVideo"; the
// Apple targets also without their leading "_"). Unlike a stored favorite, a command line never
// picks a target by the end of its name: "i" is no target.
std::optional<TVideoConvertType> TargetByName(const QString &Text)
{
    // Qt's meta-enum lists every TVideoConvertType key. Each type is set on a scratch properties
    // object only to read its command name, and the first name that matches wins.
    const QMetaEnum Types = QMetaEnum::fromType<TVideoConvertType>();
    TVideoConvertProperties Prop;
    for (int I = 0; I < Types.keyCount(); ++I) {
        const auto Type = static_cast<TVideoConvertType>(Types.value(I));
        // Devices are never picked by name; ApplyOptions handles them through the "dev:N" form.
        if (Type == vctDevice)
            continue;
        Prop.SetConvertType(Type);
        const QString Name = Prop.GetConvertTypeCmd();
        if (Text.compare(Name, Qt::CaseInsensitive) == 0 ||
            (Name.startsWith(u'_') && Text.compare(Name.mid(1), Qt::CaseInsensitive) == 0))
            return Type;
    }
    return std::nullopt;
}

// Targets that make pictures of their device's own frame size.
bool HasOwnFrame(TVideoConvertType Type)
{
    // ApplyOptions uses this list to refuse ResizeWidth or Resize for these targets.
    switch (Type) {
    case vctDevice:
    case vct_iPod:
    case vct_iPhone:
    case vct_iPodTouch:
    case vct_iPodNano:
    case vct_iPad:
    case vct_AppleTV:
        return true;
    default:
        return false;
    }
}

// The whole numbers a --set property takes for a target: Min..Max, and 0 for "none" or "automatic"
// when ZeroAllowed; Even for frame sides.
struct TSetRange
{
    // Compared with the --set property name without regard to letter case.
    const char *Name;
    int Min, Max;
    // When true, 0 is accepted even though it lies below Min.
    bool ZeroAllowed;
    bool Even;
    const char *Meaning; // what 0 means, or what the number is
};

std::optional<TSetRange> SetRange(const QString &Name, TVideoConvertType Type)
{
    using TProps = TVideoConvertProperties;
    // A DVD player reads at most 9800 kbit/s of video.
    const int MaxRate = Type == vctMPEG ? 9800 : TProps::MaxVideoBitrate;
    // Built on each call because the bitrate cap depends on the target. Properties missing from
    // this table get nullopt, and CheckSetValue then tries Resize and FrameRate.
    const TSetRange Ranges[] = {
        {"VideoBitrate", TProps::MinVideoBitrate, MaxRate, true, false, "kbit/s, 0 for the target's own rate"},
        {"ResizeWidth", TProps::MinFrameSide, TProps::MaxFrameSide, true, true, "even pixels, 0 to follow the height"},
        {"ResizeHeight", TProps::MinFrameSide, TProps::MaxFrameSide, true, true, "even pixels, 0 to follow the width"},
        {"Volume", -60, 60, true, false, "dB"},
        {"Rotate", -1, 6, true, false, "-1 for none, 0-3 quarter turns, 4-6 flips"},
        {"Threads", 1, 64, true, false, "0 for one per processor"},
        {"AudioSampleRate", 8000, 48000, true, false, "Hz, 0 for the source's"},
        {"AudioChannels", 1, 2, true, false, "0 for the source's"},
        {"SizeLimit", 1, TProps::MaxSizeLimit, false, false, "megabytes"},
    };
    for (const TSetRange &Range : Ranges)
        if (Name.compare(QLatin1String(Range.Name), Qt::CaseInsensitive) == 0)
            return Range;
    return std::nullopt;
}

QString RangeText(const TSetRange &Range)
{
    // Examples: Threads gives "0 or 1 to 64 (0 for one per processor)". Rotate gives "-1 to 6
    // (...)" with no "0 or" prefix, because 0 already lies inside -1..6. SizeLimit gives "1 to MAX
    // (megabytes)", since it does not allow zero.
    return QStringLiteral("%1%2 to %3%4 (%5)")
        .arg(Range.ZeroAllowed && Range.Min > 0 ? QStringLiteral("0 or ") : QString())
        .arg(Range.Min)
        .arg(Range.Max)
        .arg(Range.Even ? QStringLiteral(", even") : QString())
        .arg(QLatin1String(Range.Meaning));
}

bool InRange(const TSetRange &Range, qint64 N)
{
    // Zero is tested first, so it passes even below Min and is never held to Even. For example
    // ResizeWidth=0 passes, ResizeWidth=641 fails as odd, and SizeLimit=0 fails.
    if (N == 0 && Range.ZeroAllowed)
        return true;
    return N >= Range.Min && N <= Range.Max && (!Range.Even || N % 2 == 0);
}

// Refuses a --set value the target cannot use, naming the values it can.
void CheckSetValue(const QString &Name, const QString &Text, TVideoConvertType Type)
{
    // Text that is not a whole number (Ok false) passes this check. Rejecting it is left to
    // SetPropText in ApplyOptions.
    if (const auto Range = SetRange(Name, Type)) {
        bool Ok = false;
        const qint64 N = Text.trimmed().toLongLong(&Ok);
        if (Ok && !InRange(*Range, N))
            throw EUsageError(QStringLiteral("--set %1=%2 is out of range: %1 takes %3")
                                  .arg(QLatin1String(Range->Name), Text.trimmed(), RangeText(*Range)));
        return;
    }
    if (Name.compare(QLatin1String("Resize"), Qt::CaseInsensitive) == 0) {
        TVideoConvertProperties Size;
        // Parses the "WxH" text on a scratch properties object, so the real properties are not
        // touched until SetPropText.
        Size.SetResize(Text.trimmed());
        // ResizeWidth is always in the table, so the optional always holds a value. Both sides
        // share the width's limits.
        const TSetRange Side = *SetRange(QStringLiteral("ResizeWidth"), Type);
        // For example "640x0" passes (the height follows the width), "0x0" is refused because no
        // side is given, and "641x360" is refused as odd.
        if (!InRange(Side, Size.ResizeWidth()) || !InRange(Side, Size.ResizeHeight()) ||
            (Size.ResizeWidth() == 0 && Size.ResizeHeight() == 0))
            throw EUsageError(QStringLiteral("--set Resize=%1 is out of range: each side takes 0 or %2 to %3, even "
                                             "(0 to follow the other side), such as Resize=640x360 or Resize=640x0")
                                  .arg(Text.trimmed())
                                  .arg(Side.Min)
                                  .arg(Side.Max));
        return;
    }
    // Only text that IsValidFrameRate accepts is range-checked here. Other text is left to
    // SetPropText.
    if (Name.compare(QLatin1String("FrameRate"), Qt::CaseInsensitive) == 0 && !Text.trimmed().isEmpty() &&
        TVideoConvertProperties::IsValidFrameRate(Text.trimmed())) {
        const QString T = Text.trimmed();
        const qsizetype Slash = T.indexOf(u'/');
        // Accepts either a plain rate or a fraction: "30000/1001" gives about 29.97 and passes,
        // while "300" is refused.
        const double Rate = Slash < 0 ? T.toDouble() : T.left(Slash).toDouble() / T.mid(Slash + 1).toDouble();
        if (Rate < 1 || Rate > 240)
            throw EUsageError(
                QStringLiteral("--set FrameRate=%1 is out of range: FrameRate takes 1 to 240 frames per second")
                    .arg(T));
    }
}

} // namespace

// Each property is set before the next one reads it. The favorite comes after the target and
// before the --set values, so a --set overrides the favorite. The codec, frame-size and web checks
// come last, so they see the final values.
void ApplyOptions(const TCliOptions &Options, TVideoConvertProperties &Prop)
{
    try {
        if (Options.Target.startsWith(QLatin1String("dev:"), Qt::CaseInsensitive)) {
            // Any letter case of the "dev:" prefix is accepted; the prefix is rewritten in lower
            // case and the rest is passed on as given.
            Prop.SetConvertTypeStr(QStringLiteral("dev:") + Options.Target.mid(4));
        } else if (const auto Type = TargetByName(Options.Target)) {
            Prop.SetConvertType(*Type);
        } else {
            throw EUsageError(QStringLiteral("Invalid convert method: %1 (give a target's full name, such as AVI or "
                                             "iPhone, or dev:N for a device; see --list-targets)")
                                  .arg(Options.Target));
        }
    } catch (const EUsageError &) {
        // A usage error raised above is rethrown unchanged. Any other Exception from setting the
        // target becomes a usage error carrying the same message.
        throw;
    } catch (const Exception &E) {
        throw EUsageError(E.Message());
    }
    if (!Options.Favorite.isEmpty())
        ApplyNamedFavorite(Options.Favorite, Prop);
    if (Options.NeverBigger)
        Prop.SetNeverBigger(true);
    for (const auto &Set : Options.Sets) {
        // Range checks run against the target that is already set, because the bitrate limit and
        // device frames depend on it.
        CheckSetValue(Set.first, Set.second, Prop.ConvertType());
        try {
            Prop.SetPropText(Set.first, Set.second);
        } catch (const Exception &E) {
            throw EUsageError(E.Message());
        }
    }
    // A codec the target cannot hold is refused rather than replaced by the target's own.
    for (const auto &Set : Options.Sets) {
        // Runs after every --set, so it checks the codec the properties finally hold. An empty
        // list means the target has no fixed codec list. Only codecs given on the command line are
        // checked; one that came from a favorite is not.
        const QList<TVideoCodec> Codecs = TargetVideoCodecs(Prop.ConvertType(), Prop.DeviceID());
        const QList<TAudioCodec> Sounds = TargetAudioCodecs(Prop.ConvertType(), Prop.DeviceID());
        if (Set.first.compare(QLatin1String("VideoCodec"), Qt::CaseInsensitive) == 0 && !Codecs.isEmpty() &&
            !Codecs.contains(Prop.VideoCodec()))
            throw EUsageError(QStringLiteral("--to %1 cannot hold the video codec %2").arg(Options.Target, Set.second));
        if (Set.first.compare(QLatin1String("AudioCodec"), Qt::CaseInsensitive) == 0 && !Sounds.isEmpty() &&
            !Sounds.contains(Prop.AudioCodec()))
            throw EUsageError(QStringLiteral("--to %1 cannot hold the audio codec %2").arg(Options.Target, Set.second));
    }
    // A frame size given on the command line is used, or the run is refused: never silently
    // nothing.
    bool Width = false, Height = false, Resize = false;
    // Records which frame properties the command line named, whatever their values.
    for (const auto &Set : Options.Sets) {
        Width = Width || Set.first.compare(QLatin1String("ResizeWidth"), Qt::CaseInsensitive) == 0;
        Height = Height || Set.first.compare(QLatin1String("ResizeHeight"), Qt::CaseInsensitive) == 0;
        Resize = Resize || Set.first.compare(QLatin1String("Resize"), Qt::CaseInsensitive) == 0;
    }
    // One side given keeps the picture's shape: the other is computed for each source (a side a
    // favorite set before does not count).
    if (Width && !Height)
        Prop.SetResizeHeight(0);
    // Setting the other side to 0 makes it follow the given side. For example, ResizeWidth=640
    // alone clears any height a favorite set.
    if (Height && !Width)
        Prop.SetResizeWidth(0);
    // Naming a side switches the properties to resampling. Resize=WxH does not set the resize type
    // here.
    if (Width || Height)
        Prop.SetResizeType(vrtResample);
    // Checked after the --set values, so a frame size that came only from a favorite does not
    // trigger the refusal.
    if ((Width || Resize) && HasOwnFrame(Prop.ConvertType()))
        throw EUsageError(
            QStringLiteral("--to %1 makes the device's own frame size: it takes no Resize").arg(Options.Target));
    // Applied after the favorite, so --exists wins over whatever mode the favorite stored.
    if (Options.Exists)
        Prop.SetCheckFileMode(*Options.Exists);

    // A web target takes only addresses. A target whose TakesWebAddresses is true takes both
    // addresses and files. The first source that does not fit throws.
    const bool Web = Prop.IsWebTarget();
    for (const QString &File : Options.Files) {
        if (IsWebSource(File) && !Prop.TakesWebAddresses())
            throw EUsageError(
                QStringLiteral("\"%1\" is a web address: convert it with --to YouTube or --to WebVideo, or with "
                               "--to MKV, WebM, MP4HEVC, AV1 or one of today's devices")
                    .arg(File));
        if (!IsWebSource(File) && Web)
            throw EUsageError(QStringLiteral("--to %1 converts web addresses, not \"%2\"").arg(Options.Target, File));
    }
}

// Web addresses are kept exactly as written. Other sources are resolved against CurrentFolder and
// cleaned, so "../a/./b.mp4" from "/data/in" becomes "/data/a/b.mp4".
QStringList SourcePaths(const TCliOptions &Options, const QString &CurrentFolder)
{
    QStringList Paths;
    const QDir Base(CurrentFolder);
    for (const QString &File : Options.Files)
        Paths.append(IsWebSource(File) ? File : QDir::cleanPath(Base.absoluteFilePath(File)));
    return Paths;
}

// Builds Key=Value lines starting with File=. Ok may be null. It is set false when the file is not
// a readable media file or has no playable streams, in which case the text ends with an Error=
// line.
QString MediaInfoText(const QString &File, bool *Ok)
{
    QString Text = QStringLiteral("File=") + File + u'\n';
    TxMediaInfo Info;
    // PathIsFile comes first, so Load is never tried on a folder or a missing path.
    bool Loaded = PathIsFile(File) && Info.Load(File);
    // The demuxer reads what the media information library guesses from a file's start: a file
    // whose index is missing (an MP4 cut before its "moov") has a format but nothing playable.
    TOutputStreams Streams;
    // The stream check runs only when OutputCheckAvailable is true. Otherwise Streams keeps its
    // default values and the library's results stand alone.
    if (Loaded && OutputCheckAvailable()) {
        Streams = ReadOutputStreams(File);
        if (!Streams.Opened || (!Streams.Video && !Streams.Audio)) {
            if (Ok)
                *Ok = false;
            return Text + QStringLiteral("Error=no playable streams: the file is damaged or incomplete (%1)\n")
                              .arg(Streams.Opened ? QStringLiteral("its streams hold no data") : Streams.Error);
        }
    }
    if (Ok)
        *Ok = Loaded;
    if (!Loaded)
        return Text + QStringLiteral("Error=cannot read media information\n");
    // MPEG-TS: the library takes the play time from the programme's clock, which stops short of
    // the streams' end, and gives no frame rate for a variable-rate stream; the container knows.
    const double PlayTime = std::max(Info.PlayTime(), std::max(Streams.ContainerSeconds, 0.0) / 86400.0);
    Text += QStringLiteral("Format=") + Info.Format() + u'\n';
    Text += QStringLiteral("Duration=") + FormatPlayTime(PlayTime) + u'\n';
    Text += QStringLiteral("Bitrate=") + QString::number(Info.Bitrate()) + u'\n';
    // The library's part text holds Key=Value pairs separated by '\r'. Each pair becomes one line
    // with a "Video." or "Audio." prefix. A non-empty FrameRate replaces the library's FrameRate
    // pair.
    const auto Section = [&Text](const QString &Prefix, const TCustomInfo &Part, const QString &FrameRate) {
        if (!Part.Valid())
            return;
        for (QString Pair : Part.Info().split(u'\r', Qt::SkipEmptyParts)) {
            if (!FrameRate.isEmpty() && Pair.startsWith(QLatin1String("FrameRate=")))
                Pair = QStringLiteral("FrameRate=") + FrameRate + QStringLiteral(" fps");
            Text += Prefix + Pair + u'\n';
        }
    };
    // !(x > 0) also treats a NaN frame rate as missing, so the container's rate is used whenever
    // it is positive.
    const bool NoRate = !(Info.Video().FrameRate() > 0) && Streams.FrameRate > 0;
    Section(QStringLiteral("Video."), Info.Video(), NoRate ? FormatFrameRate(Streams.FrameRate) : QString());
    Section(QStringLiteral("Audio."), Info.Audio(), QString());
    return Text;
}

void WriteText(FILE *Stream, const QString &Text)
{
    // A byte of a file name that is not UTF-8 shows as U+FFFD.
    const QByteArray Bytes = ShownPath(Text).toUtf8();
    // Writes the text as UTF-8 bytes and flushes after every call, so a progress line shows at
    // once even when the stream is buffered.
    std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), Stream);
    std::fflush(Stream);
}

QString ProgressBar(int Percent, const QString &Name, int Width)
{
    const int P = qBound(0, Percent, 100);
    // Percent is clamped first, so Filled stays between 0 and Width. For example, Percent 45 with
    // Width 20 gives 9 '#', 11 '-', then "] " and " 45% " before the name.
    const int Filled = P * Width / 100;
    return u'[' + QString(Filled, u'#') + QString(Width - Filled, u'-') + QStringLiteral("] ") +
           QStringLiteral("%1% ").arg(P, 3) + Name;
}

QString ProgressLine(int Percent, const QString &Name)
{
    // The same clamping as ProgressBar, but as one plain line without a bar: "progress: 45% NAME".
    return QStringLiteral("progress: %1% %2").arg(qBound(0, Percent, 100)).arg(Name);
}
