// The command line of tarsier-convert: parsing, what it writes into the conversion properties,
// and the texts it prints.
#include "tools/convert/ConvertCli.h"
#include "engine/VideoProp.h"
#include "engine/VideoTask.h"
#include "tests/engine/tasks/QtPrinters.h"
#include "tests/support/TestSupport.h"
#include "tools/convert/ConvertProject.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace {

// Only ParseCommandLine runs here. It returns the EUsageError message, or an empty string when the
// arguments parse, so an empty result means accepted.
QString UsageMessage(const QStringList &Args)
{
    try {
        ParseCommandLine(Args);
    } catch (const EUsageError &E) {
        return E.Message();
    }
    return QString();
}

// Parsing and ApplyOptions run in that order, so the message can come from either stage. An empty
// result means both accepted the arguments and Prop holds what they set.
QString ApplyMessage(const QStringList &Args, TVideoConvertProperties &Prop)
{
    try {
        ApplyOptions(ParseCommandLine(Args), Prop);
    } catch (const EUsageError &E) {
        return E.Message();
    }
    return QString();
}

} // namespace

TEST(ConvertCli, ParsesOptionsAndFiles)
{
    using TMode = TCliOptions::TMode;
    // Each row is what ParseCommandLine should return. "--to=dev:7" equals "--to dev:7", and the
    // option name ends at the first "=", so "--set=FrameRate=29.97" keeps "FrameRate=29.97".
    // Options after a file still count, every argument after "--" is a file (even "--to"), and
    // --help needs no target.
    const struct
    {
        const char *Name;
        QStringList Args;
        TMode Mode;
        QString Target, Output;
        QStringList Sets; // "Name=Value"
        std::optional<TCheckFileMode> Exists;
        QStringList Files;
    } Cases[] = {
        {"plain", {"--to", "AVI", "a.avi"}, TMode::Convert, "AVI", "", {}, std::nullopt, {"a.avi"}},
        {"joined values",
         {"--to=dev:7", "--output=/o", "--exists=rename", "a", "b"},
         TMode::Convert,
         "dev:7",
         "/o",
         {},
         cfmRename,
         {"a", "b"}},
        {"sets in order, values with =",
         {"--set", "VideoCodec=vcXVID", "a.avi", "--set=FrameRate=29.97", "--to", "_iPhone"},
         TMode::Convert,
         "_iPhone",
         "",
         {"VideoCodec=vcXVID", "FrameRate=29.97"},
         std::nullopt,
         {"a.avi"}},
        {"files after --",
         {"--to", "MP4", "--", "-x.avi", "--to"},
         TMode::Convert,
         "MP4",
         "",
         {},
         std::nullopt,
         {"-x.avi", "--to"}},
        {"every policy name",
         {"--to", "MP4", "--exists", "cancel", "a"},
         TMode::Convert,
         "MP4",
         "",
         {},
         cfmCancel,
         {"a"}},
        {"info", {"--info", "a.avi", "b.mkv"}, TMode::Info, "", "", {}, std::nullopt, {"a.avi", "b.mkv"}},
        {"targets", {"--list-targets"}, TMode::ListTargets, "", "", {}, std::nullopt, {}},
        {"help wins over a missing target", {"--help"}, TMode::Help, "", "", {}, std::nullopt, {}},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TCliOptions Options = ParseCommandLine(Case.Args);
        EXPECT_EQ(Options.Mode, Case.Mode);
        EXPECT_EQ(Options.Target, Case.Target);
        EXPECT_EQ(Options.Output, Case.Output);
        QStringList Sets;
        // Sets holds name and value pairs, rejoined here with "=" so they can be compared with the
        // rows in order.
        for (const auto &Set : Options.Sets)
            Sets.append(Set.first + "=" + Set.second);
        EXPECT_EQ(Sets, Case.Sets);
        EXPECT_EQ(Options.Exists, Case.Exists);
        EXPECT_EQ(Options.Files, Case.Files);
    }
}

TEST(ConvertCli, UsageErrors)
{
    // Each row gives a fragment the message must contain. The rows cover a missing target, no
    // files, an option without its value and an unknown option. They also cover a bad --exists
    // word, --set without "=" or with an empty name, a value given to --help, --info without
    // files, two modes at once, and files or a target beside --update-yt-dlp.
    const struct
    {
        QStringList Args;
        const char *Says;
    } Cases[] = {
        {{"a.avi"}, "--to"},
        {{"--to", "AVI"}, "No files"},
        {{"--to"}, "--to needs a value"},
        {{"--to", "AVI", "--frobnicate", "a"}, "Unknown option \"--frobnicate\""},
        {{"--to", "AVI", "--exists", "sometimes", "a"}, "--exists takes ask, overwrite, rename, skip or cancel"},
        {{"--to", "AVI", "--set", "VideoCodec", "a"}, "Property=Value"},
        {{"--to", "AVI", "--set", "=x", "a"}, "Property=Value"},
        {{"--help=yes"}, "--help takes no value"},
        {{"--info"}, "--info needs at least one file"},
        {{"--info", "--list-targets", "a"}, "cannot be combined"},
        {{"--update-yt-dlp", "a.avi"}, "--update-yt-dlp takes no files"},
        {{"--update-yt-dlp", "--to", "AVI", "a.avi"}, "--update-yt-dlp takes no files"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Args.join(' ').toStdString());
        // The message is printed on failure so a changed wording shows in the output.
        EXPECT_TRUE(UsageMessage(Case.Args).contains(Case.Says)) << UsageMessage(Case.Args).toStdString();
    }
}

TEST(ConvertCli, OptionsReachThePropertiesByName)
{
    TVideoConvertProperties Prop;
    // Property names match in any letter case ("videoencodequality"), and values are the enum
    // names. ASSERT stops the test so nothing below reads properties of a refused run.
    ASSERT_EQ(ApplyMessage({"--to", "AVI", "--set", "VideoCodec=vcXVID", "--set", "videoencodequality=veqFast", "--set",
                            "AudioCodec=acAAC", "--set", "ResizeWidth=640", "--set", "ResizeHeight=360", "--set",
                            "FrameRate=29.97", "--exists", "overwrite", "a.avi"},
                           Prop),
              "");
    EXPECT_EQ(Prop.ConvertType(), vctAVI);
    EXPECT_EQ(Prop.VideoCodec(), vcXVID);
    EXPECT_EQ(Prop.VideoEncodeQuality(), veqFast);
    EXPECT_EQ(Prop.AudioCodec(), acAAC);
    // A frame size given on the command line is used.
    EXPECT_EQ(Prop.ResizeType(), vrtResample);
    EXPECT_EQ(Prop.ResizeWidth(), 640);
    EXPECT_EQ(Prop.ResizeHeight(), 360);
    EXPECT_EQ(Prop.FrameRate(), "29.97");
    EXPECT_EQ(Prop.CheckFileMode(), cfmOverwrite);

    TVideoConvertProperties Device;
    // A numbered device target sets the device type, its number and the extension the output gets.
    ASSERT_EQ(ApplyMessage({"--to", "dev:7", "a.avi"}, Device), "");
    EXPECT_EQ(Device.ConvertType(), vctDevice);
    EXPECT_EQ(Device.DeviceID(), 7);
    EXPECT_EQ(Device.DefaultExt, "mp4");

    // Web addresses go with the web targets only, and the web targets take nothing else.
    TVideoConvertProperties Web;
    EXPECT_EQ(ApplyMessage({"--to", "WebVideo", "http://www.youtube.com/watch?v=1", "HTTPS://vimeo.com/2"}, Web), "");
    EXPECT_EQ(Web.ConvertType(), vctWebVideo);
    // Today's targets take web addresses beside files.
    TVideoConvertProperties Mkv;
    // For MKV the empty message shows a web address and a file accepted together.
    EXPECT_EQ(ApplyMessage({"--to", "MKV", "https://v.example/watch?v=1", "clip.avi"}, Mkv), "");
}

TEST(ConvertCli, OptionsThatDoNotFit)
{
    // Target names are matched whole, so "i", "vi" and "Phone", the endings of valid names, are
    // refused. A frame size is refused on device targets whether it comes as Resize or as both
    // sides. An unknown device number, property, enum value or non-number is named back in the
    // message. An address needs a web target, and a web target needs addresses.
    const struct
    {
        QStringList Args;
        const char *Says;
    } Cases[] = {
        {{"--to", "mpg", "a"}, "Invalid convert method: mpg"},
        // Never a target by the end of its name, as stored favorites may be.
        {{"--to", "i", "a"}, "Invalid convert method: i"},
        {{"--to", "vi", "a"}, "Invalid convert method: vi"},
        {{"--to", "Phone", "a"}, "Invalid convert method: Phone"},
        // A frame size that would do nothing.
        {{"--to", "dev:1", "--set", "Resize=640x360", "a"}, "takes no Resize"},
        {{"--to", "iPhone", "--set", "ResizeWidth=640", "--set", "ResizeHeight=360", "a"}, "takes no Resize"},
        {{"--to", "dev:99", "a"}, "Invalid convert method"},
        {{"--to", "AVI", "--set", "NoSuchThing=1", "a"}, "NoSuchThing"},
        {{"--to", "AVI", "--set", "VideoCodec=vcDivX", "a"}, "vcDivX"},
        {{"--to", "AVI", "--set", "ResizeWidth=wide", "a"}, "wide"},
        {{"--to", "AVI", "http://www.youtube.com/watch?v=1"}, "--to YouTube or --to WebVideo"},
        {{"--to", "YouTube", "clip.avi"}, "converts web addresses"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Args.join(' ').toStdString());
        TVideoConvertProperties Prop;
        const QString Message = ApplyMessage(Case.Args, Prop);
        EXPECT_TRUE(Message.contains(Case.Says)) << Message.toStdString();
    }
}

TEST(ConvertCli, OneSideOfAFrameSizeKeepsTheShape)
{
    // The side not given is computed for each source, even when a favorite set it before.
    const struct
    {
        QStringList Sets;
        int Width, Height;
    } Cases[] = {
        {{"ResizeWidth=640"}, 640, 0},
        {{"ResizeHeight=360"}, 0, 360},
        {{"Resize=640x360", "ResizeWidth=320"}, 320, 0},
        {{"ResizeWidth=320", "ResizeHeight=240"}, 320, 240},
    };
    // ResizeType is vrtResample in every row. A lone side leaves the other at 0. In
    // "Resize=640x360" then "ResizeWidth=320" the later --set wins and gives 320x0, while both
    // sides set one by one are kept as 320x240.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Sets.join(' ').toStdString());
        QStringList Args{"--to", "AVI"};
        for (const QString &Set : Case.Sets)
            Args << "--set" << Set;
        TVideoConvertProperties Prop;
        ASSERT_EQ(ApplyMessage(Args << "a.avi", Prop), "");
        EXPECT_EQ(Prop.ResizeType(), vrtResample);
        EXPECT_EQ(Prop.ResizeWidth(), Case.Width);
        EXPECT_EQ(Prop.ResizeHeight(), Case.Height);
    }
}

TEST(ConvertCli, SetValuesOutOfRangeAreRefusedWithTheRange)
{
    // When Says is empty the run must be accepted. Otherwise the message must contain both the
    // range and "out of range". Ranges depend on the target: VideoBitrate goes up to 100000 for
    // AVI but only 9800 for MPEG. 641 is inside the width range but odd, so it is refused.
    // "Resize=x480" passes with an empty width, while "0x0" does not. "30000/1001", about 29.97,
    // lies in 1 to 240. SizeLimit is checked on "dev:23".
    const struct
    {
        const char *Target;
        const char *Set;
        const char *Says; // "": accepted
    } Cases[] = {
        {"AVI", "VideoBitrate=0", ""},
        {"AVI", "VideoBitrate=100000", ""},
        {"AVI", "VideoBitrate=100001", "VideoBitrate takes 0 or 1 to 100000"},
        {"AVI", "VideoBitrate=-5", "VideoBitrate takes 0 or 1 to 100000"},
        {"MPEG", "VideoBitrate=9800", ""},
        {"MPEG", "VideoBitrate=20000", "VideoBitrate takes 0 or 1 to 9800"},
        {"AVI", "ResizeWidth=8", "ResizeWidth takes 0 or 16 to 8192, even"},
        {"AVI", "ResizeWidth=641", "ResizeWidth takes 0 or 16 to 8192, even"},
        {"AVI", "ResizeHeight=100000", "ResizeHeight takes 0 or 16 to 8192, even"},
        {"AVI", "Resize=640x7", "each side takes 0 or 16 to 8192"},
        {"AVI", "Resize=0x0", "each side takes 0 or 16 to 8192"},
        {"AVI", "Resize=x480", ""},
        {"AVI", "Volume=-60", ""},
        {"AVI", "Volume=1000", "Volume takes -60 to 60"},
        {"AVI", "Rotate=9", "Rotate takes -1 to 6"},
        {"AVI", "Threads=0", ""},
        {"AVI", "Threads=500", "Threads takes 0 or 1 to 64"},
        {"AVI", "AudioSampleRate=1", "AudioSampleRate takes 0 or 8000 to 48000"},
        {"AVI", "AudioChannels=9", "AudioChannels takes 0 or 1 to 2"},
        {"AVI", "FrameRate=30000/1001", ""},
        {"AVI", "FrameRate=0.001", "FrameRate takes 1 to 240"},
        {"AVI", "FrameRate=100000", "FrameRate takes 1 to 240"},
        {"dev:23", "SizeLimit=8", ""},
        {"dev:23", "SizeLimit=0", "SizeLimit takes 1 to 4000"},
        {"dev:23", "SizeLimit=4001", "SizeLimit takes 1 to 4000"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Set);
        TVideoConvertProperties Prop;
        const QString Message = ApplyMessage({"--to", Case.Target, "--set", Case.Set, "a"}, Prop);
        if (*Case.Says) {
            EXPECT_TRUE(Message.contains(Case.Says)) << Message.toStdString();
            EXPECT_TRUE(Message.contains("out of range")) << Message.toStdString();
        } else {
            EXPECT_EQ(Message, "");
        }
    }
}

// A codec the target cannot hold is refused, not silently replaced by the target's own.
TEST(ConvertCli, CodecsTheTargetCannotHoldAreRefused)
{
    // Each row pairs a target with a codec, and a refusal must say "cannot hold". WebM takes vcAV1
    // but not vcH265, while MKV takes vcH265. "dev:19" refuses vc264, yet "dev:20" takes vcH265.
    const struct
    {
        const char *Target;
        const char *Set;
        bool Refused;
    } Cases[] = {
        {"WebM", "VideoCodec=vcH265", true},    {"WebM", "VideoCodec=vcAV1", false},
        {"MKV", "VideoCodec=vcH265", false},    {"MP4HEVC", "AudioCodec=acOpus", true},
        {"AV1", "AudioCodec=acAAC", false},     {"dev:19", "VideoCodec=vc264", true},
        {"dev:20", "VideoCodec=vcH265", false}, {"AVI", "VideoCodec=vcXVID", false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Target) + " " + Case.Set);
        TVideoConvertProperties Prop;
        const QString Message = ApplyMessage({"--to", Case.Target, "--set", Case.Set, "a"}, Prop);
        EXPECT_EQ(Message.contains("cannot hold"), Case.Refused) << Message.toStdString();
    }
}

TEST(ConvertCli, TargetsByTheirFullNameInAnyLetterCase)
{
    const struct
    {
        // "_iPhone" and "iphone" reach the same type, so the leading underscore may be left out,
        // and the "dev:" prefix ignores letter case too.
        const char *Text;
        TVideoConvertType Type;
    } Cases[] = {
        {"avi", vctAVI},    {"HDVIDEO", vctHDVideo},    {"_iPhone", vct_iPhone}, {"iphone", vct_iPhone},
        {"iPod", vct_iPod}, {"ipodnano", vct_iPodNano}, {"HomeDVD", vctHomeDVD}, {"DEV:3", vctDevice},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TVideoConvertProperties Prop;
        ASSERT_EQ(ApplyMessage({"--to", Case.Text, "a"}, Prop), "");
        EXPECT_EQ(Prop.ConvertType(), Case.Type);
    }
    // A target no run can make is not offered.
    RegisterVideoTasks();
    EXPECT_FALSE(TargetListText().contains("RipDVD"));
    EXPECT_TRUE(TargetListText().contains("HomeDVD"));
}

TEST(ConvertCli, SourcePathsAreAbsolute)
{
    // Because of "--", "-x.avi" is read as a file.
    const TCliOptions Options = ParseCommandLine({"--to", "WebVideo", "--", "a.avi", "-x.avi", "../up/b.avi",
                                                  "/abs/c.avi", "http://www.youtube.com/watch?v=1&a=../b"});
    // Relative names are joined with the working folder and ".." is resolved, so "../up/b.avi"
    // from /work/dir becomes /work/up/b.avi. Absolute paths stay as given, and a web address is
    // untouched even with "../" in its query. "-x.avi" gets no "./" since the joined path no
    // longer starts with a dash.
    EXPECT_EQ(SourcePaths(Options, "/work/dir"),
              (QStringList{"/work/dir/a.avi", "/work/dir/-x.avi", "/work/up/b.avi", "/abs/c.avi",
                           "http://www.youtube.com/watch?v=1&a=../b"}));
}

TEST(ConvertCli, ProgressTexts)
{
    // ProgressBar clamps the percent to 0 to 100 and fills width times percent over 100 cells,
    // rounded down (45 of 10 gives 4). It right-aligns the number in three places before the name,
    // so 130 shows as 100 and -5 as 0.
    const struct
    {
        int Percent;
        const char *Bar;
    } Cases[] = {
        {0, "[----------]   0% a.avi"},   {45, "[####------]  45% a.avi"}, {100, "[##########] 100% a.avi"},
        {130, "[##########] 100% a.avi"}, {-5, "[----------]   0% a.avi"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Percent);
        EXPECT_EQ(ProgressBar(Case.Percent, "a.avi", 10), Case.Bar);
    }
    // ProgressLine is the plain form, with no bar or padding, and the path is shown as given,
    // spaces included.
    EXPECT_EQ(ProgressLine(45, "/v/a b.avi"), "progress: 45% /v/a b.avi");
}

TEST(ConvertCli, MediaInformation)
{
    QTemporaryDir Dir;
    const QString Clip = Dir.filePath("clip.avi");
    // The helper makes a 2-second 160x120 clip with sound; ASSERT ends the test if it cannot.
    ASSERT_TRUE(TestSupport::MakeAVClip(Clip, 160, 120, 2.0));
    bool Ok = false;
    // The output is Key=Value lines. The first four have fixed places; the rest need only appear
    // exactly once, in any order. Duration is hh:mm:ss and the frame rate has two decimals.
    const QStringList Lines = MediaInfoText(Clip, &Ok).split('\n', Qt::SkipEmptyParts);
    ASSERT_TRUE(Ok);
    EXPECT_EQ(Lines.value(0), "File=" + Clip);
    EXPECT_EQ(Lines.value(1), "Format=AVI");
    EXPECT_EQ(Lines.value(2), "Duration=00:00:02");
    EXPECT_TRUE(Lines.value(3).startsWith("Bitrate="));
    for (const char *Key : {"Video.Codec=", "Video.Resolution=160x120", "Video.FrameRate=25.00 fps",
                            "Audio.Codec=", "Audio.SampleRate=44100"})
        EXPECT_EQ(Lines.filter(Key).size(), 1) << Key;

    const QString Text = Dir.filePath("notes.txt");
    {
        QFile File(Text);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write("just words\n");
    }
    // A plain text file and a missing file both give only the File line and the same Error line,
    // with Ok false.
    for (const QString &Bad : {Text, Dir.filePath("missing.avi")}) {
        SCOPED_TRACE(Bad.toStdString());
        EXPECT_EQ(MediaInfoText(Bad, &Ok), "File=" + Bad + "\nError=cannot read media information\n");
        EXPECT_FALSE(Ok);
    }
}

// MPEG-TS keeps its play time in the programme clock and often gives no frame rate for the media
// information library; the container tells both. A file whose index is missing (an MP4 cut
// before its "moov") has a format but nothing to play: an error, not a play time of zero.
TEST(ConvertCli, MediaInformationOfTransportStreamsAndFilesWithoutIndex)
{
    QTemporaryDir Dir;
    for (const char *Name : {"clip.ts", "clip.mts"}) {
        SCOPED_TRACE(Name);
        const QString Clip = Dir.filePath(Name);
        // Each clip is H.264 video with AAC sound in an MPEG-TS container, written once as .ts and
        // once as .mts.
        ASSERT_TRUE(TestSupport::MakeClip(Clip, {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f",
                                                 "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-pix_fmt",
                                                 "yuv420p", "-c:a", "aac", "-f", "mpegts"}));
        bool Ok = false;
        const QStringList Lines = MediaInfoText(Clip, &Ok).split('\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(Ok);
        EXPECT_EQ(Lines.filter("Duration=").value(0), "Duration=00:00:02");
        EXPECT_EQ(Lines.filter("Video.FrameRate=").value(0), "Video.FrameRate=25.00 fps");
    }

    const QString Whole = Dir.filePath("whole.mp4");
    ASSERT_TRUE(TestSupport::MakeAVClip(Whole, 160, 120, 2.0));
    QFile File(Whole);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const QByteArray Bytes = File.readAll();
    // An MP4 box begins with a 4-byte size ahead of its 4-byte type, so Moov - 4 is where the
    // index box starts. The assertion makes sure this lies after the media data, so the cut keeps
    // that data.
    const qsizetype Moov = Bytes.indexOf("moov");
    ASSERT_GT(Moov, Bytes.size() / 2) << "the index is written after the media data";
    const QString Cut = Dir.filePath("nomoov.mp4");
    {
        QFile Out(Cut);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        // The media data stays; the index and what follows it are gone.
        Out.write(Bytes.left(Moov - 4));
    }
    // Ok starts true so the check below proves MediaInfoText sets false itself.
    bool Ok = true;
    const QString Text = MediaInfoText(Cut, &Ok);
    EXPECT_FALSE(Ok);
    EXPECT_TRUE(Text.contains("Error=")) << Text.toStdString();
    EXPECT_FALSE(Text.contains("Duration=")) << Text.toStdString();
}

// The description document is read like the settings files: a pipe or a link to a device in its
// place is refused at once (reading it would wait for ever or without end), and the list of
// targets that stands in for it offers only targets a run can make.
TEST(ConvertCli, TargetListWithoutAReadableDescriptionDocument)
{
    // Tasks are registered first so the list written without the document knows which targets have
    // a run.
    RegisterVideoTasks();
    QTemporaryDir Dir;
    const QString Fifo = Dir.filePath("fifo.xml");
    // The three documents are a named pipe with mode 0600, a symbolic link to /dev/zero, and a
    // name that does not exist.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Fifo).constData(), 0600), 0);
    const QString Zero = Dir.filePath("zero.xml");
    ASSERT_TRUE(QFile::link("/dev/zero", Zero));
    for (const QString &Doc : {Fifo, Zero, Dir.filePath("missing.xml")}) {
        SCOPED_TRACE(Doc.toStdString());
        // The text opens with a note on the document (damaged and not a regular file, or not
        // found) and still goes on to list targets. AVI appears and no entry says "no converter".
        const QString Text = ListTargetsText(Doc);
        EXPECT_TRUE(Text.startsWith("(Description document is damaged: " + Doc + " (not a regular file))") ||
                    Text.startsWith("(Can not find description document " + Doc + ")"))
            << Text.toStdString();
        EXPECT_TRUE(Text.contains("  AVI\n")) << Text.toStdString();
        EXPECT_FALSE(Text.contains("no converter")) << Text.toStdString();
    }
}

TEST(ConvertCli, FilesAtOnceByDefault)
{
    const struct
    {
        // The columns are processors, encoder threads and files. With 0 threads, up to one file
        // per processor runs, capped at 8 and at the file count. 4 threads on 16 processors gives
        // 16 / 4 = 4, 8 threads on 4 processors still gives 1, and all zeros give 1.
        int Processors, Threads, Files, Jobs;
    } Cases[] = {
        {2, 0, 200, 2},  // encoders on every processor: still one file per processor
        {2, 0, 1, 1},    // a single file alone, with every processor for its encoder
        {16, 0, 200, 8}, // never more than 8 encoders of every processor at once
        {16, 4, 200, 4}, // encoders of 4 threads fill 16 processors
        {4, 8, 200, 1},  // an encoder of more threads than processors: one file
        {0, 0, 0, 1},    // nothing known: one at a time
    };
    for (const auto &C : Cases)
        EXPECT_EQ(DefaultJobs(C.Processors, C.Threads, C.Files), C.Jobs)
            << C.Processors << " " << C.Threads << " " << C.Files;
}
