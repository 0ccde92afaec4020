// Whole command lines of both encoders (the text shown to the user) and the argument vectors the
// tools really get, quoting, and the error text of a run without output.
#include "engine/VideoTask.h"
#include "engine/VideoTaskFF.h"
#include "files/FileList.h"

#include "tests/engine/tasks/QtPrinters.h"

#include <gtest/gtest.h>

// Text() is what the user is shown, and Args() is the vector the tool is started with. A path with
// a space, or with AlwaysQuote set, is wrapped in double quotes only in Text(). Args() always
// keeps the path as one unquoted element. Inner quotes, $, ; and backquotes are left as they are,
// and the $HOME;`id` row, having no space, is not quoted at all. A name starting with a dash gets
// "./" in both forms, and the quotes go outside it.
TEST(ToolCommand, TextQuotesAndVectorKeepsNamesWhole)
{
    const struct
    {
        const char *Path;
        bool AlwaysQuote;
        const char *Text; // what follows "tool "
        const char *Arg;
    } Cases[] = {
        {"/v/a.avi", false, "/v/a.avi", "/v/a.avi"},
        {"/My Videos/a.avi", false, "\"/My Videos/a.avi\"", "/My Videos/a.avi"},
        {"/v/a.avi", true, "\"/v/a.avi\"", "/v/a.avi"},
        {"/v/say \"hi\"; $HOME.avi", false, "\"/v/say \"hi\"; $HOME.avi\"", "/v/say \"hi\"; $HOME.avi"},
        {"/v/$(rm -rf x);`id`.avi", false, "\"/v/$(rm -rf x);`id`.avi\"", "/v/$(rm -rf x);`id`.avi"},
        {"/v/$HOME;`id`.avi", false, "/v/$HOME;`id`.avi", "/v/$HOME;`id`.avi"},
        {"-x.avi", false, "./-x.avi", "./-x.avi"},
        {"-o x.avi", true, "\"./-o x.avi\"", "./-o x.avi"},
        {"/v/Видео 東京.avi", false, "\"/v/Видео 東京.avi\"", "/v/Видео 東京.avi"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Path);
        TToolCommand Command("tool");
        // Option text is added to Text() verbatim but split on whitespace for Args(). So " -y "
        // shows with its spaces yet becomes the single element "-y", and the lone " " leaves no
        // empty element.
        Command.Options(" ").File(QString::fromUtf8(Case.Path), Case.AlwaysQuote).Options(" -y ");
        EXPECT_EQ(Command.Text(), "tool " + QString::fromUtf8(Case.Text) + " -y ");
        EXPECT_EQ(Command.Args(), (QStringList{"tool", QString::fromUtf8(Case.Arg), "-y"}));
    }
}

TEST(ToolCommand, FFmpegAndMEncoderLines)
{
    // These rates feed the bit rate options: 1500 appears as "-b 1500k" in both FFmpeg lines.
    const TSourceRates Rates{true, 1500, true, 128};
    {
        TVideoConvertProperties Prop;
        Prop.SetConvertType(vctWMV);
        TVideoTaskFF Task(&Prop);
        // With an empty pass-log path no -passlogfile is written. The input after -i and the
        // output after -y are quoted in Text() even without a space, as "/o/a.wmv" shows.
        const TToolCommand Command = Task.BuildCommand("/bin/drv.mv", "/v/a b.mts", "/o/a.wmv", Rates, QString());
        EXPECT_EQ(Command.Text(),
                  "/bin/drv.mv -i \"/v/a b.mts\" -f asf -vcodec wmv2 -acodec wmav2 -b 1500k -y \"/o/a.wmv\"");
        EXPECT_EQ(Command.Args(), (QStringList{"/bin/drv.mv", "-i", "/v/a b.mts", "-f", "asf", "-vcodec", "wmv2",
                                               "-acodec", "wmav2", "-b", "1500k", "-y", "/o/a.wmv"}));
    }
    {
        // The statistics of a two-pass run go to the run's own file, never the current folder.
        TVideoConvertProperties Prop;
        Prop.SetConvertType(vctHDVideo);
        TVideoTaskFF Task(&Prop);
        // Pass 1 with a log path adds "-pass 1 -passlogfile" and the path. The double space before
        // -pass comes from the option text and survives only in Text().
        Task.Pass = 1;
        const TToolCommand Command =
            Task.BuildCommand("drv.mv", "/v/a.avi", "/o/a.avi", Rates, "/tmp/run 1/ffmpeg2pass");
        EXPECT_EQ(Command.Text(),
                  "drv.mv -i \"/v/a.avi\" -vcodec libx264 -ar 44100 -r 25 -b 1500k  -pass 1 -passlogfile "
                  "\"/tmp/run 1/ffmpeg2pass\" -y \"/o/a.avi\"");
        // Args() keeps the log path, space and all, as one element.
        EXPECT_TRUE(Command.Args().contains("/tmp/run 1/ffmpeg2pass"));
    }
    {
        TVideoConvertProperties Prop;
        Prop.SetConvertType(vctWMV);
        // TVideoTask builds a different line. The source comes first, without -i, and is quoted
        // only for its space, while "-o /o/a.wmv" stays unquoted.
        TVideoTask Task(&Prop);
        const TToolCommand Command = Task.BuildCommand("drv2.mv", "/v/a b.avi", "avi", "/o/a.wmv", Rates, 2);
        EXPECT_EQ(
            Command.Text(),
            "drv2.mv \"/v/a b.avi\" -af volnorm=1 -of lavf  -ovc lavc -oac lavc -lavcopts vcodec=wmv2:acodec=wmav2 "
            "-o /o/a.wmv");
        EXPECT_EQ(Command.Args(),
                  (QStringList{"drv2.mv", "/v/a b.avi", "-af", "volnorm=1", "-of", "lavf", "-ovc", "lavc", "-oac",
                               "lavc", "-lavcopts", "vcodec=wmv2:acodec=wmav2", "-o", "/o/a.wmv"}));
    }
    {
        TVideoConvertProperties Prop;
        Prop.SetConvertType(vctJoin);
        Prop.List()->Add("/v/one.avi");
        Prop.List()->Add("/v/two parts.avi");
        TVideoTask Task(&Prop);
        // The output comes before the sources, which follow in the order they were added to the
        // list; each one is quoted only when it holds a space.
        const TToolCommand Command = Task.BuildJoinCommand("drv2.mv", "/o/all of it.avi");
        EXPECT_EQ(Command.Text(),
                  "drv2.mv -oac copy -ovc copy -noodml -o \"/o/all of it.avi\" /v/one.avi \"/v/two parts.avi\"");
        EXPECT_EQ(Command.Args(), (QStringList{"drv2.mv", "-oac", "copy", "-ovc", "copy", "-noodml", "-o",
                                               "/o/all of it.avi", "/v/one.avi", "/v/two parts.avi"}));
    }
}

TEST(EncoderError, ExcerptAndText)
{
    // ExcerptFrom keeps everything from the first occurrence of the marker to the end, marker
    // included. A marker found nowhere returns the whole output unchanged.
    const QString Out = "banner\nsuccess: Input #0, avi, from 'x.avi':\nError opening filters!\n";
    EXPECT_EQ(ExcerptFrom(Out, "success:"), "success: Input #0, avi, from 'x.avi':\nError opening filters!\n");
    EXPECT_EQ(ExcerptFrom(Out, "Input #0"), "Input #0, avi, from 'x.avi':\nError opening filters!\n");
    EXPECT_EQ(ExcerptFrom(Out, "absent"), Out);

    // Short excerpts are shown once, whole; long ones by their first and last 1024 characters.
    const QString Head(1024, u'h'), Middle(500, u'm'), Tail(1024, u't');
    // ShortExcerpt keeps up to 2048 characters whole. Beyond that it keeps the first 1024 and the
    // last 1024 joined by "\n...\n", so 2049 characters drop just the one 'm' and 2548 drop all
    // 500.
    const struct
    {
        const char *Name;
        QString Excerpt, Expected;
    } Cases[] = {
        {"empty", "", ""},
        {"short", "abc", "abc"},
        {"exactly 2048", Head + Tail, Head + Tail},
        {"2049", Head + "m" + Tail, Head + "\n...\n" + Tail},
        {"long", Head + Middle + Tail, Head + "\n...\n" + Tail},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(ShortExcerpt(Case.Excerpt), Case.Expected);
    }

    // EncoderErrorText stacks the device line, the command line and the excerpt. The device line
    // brings its own newline, so only the command gets one added.
    EXPECT_EQ(EncoderErrorText("Device: iPhone\n", "drv.mv -i \"a\" -y \"b\"", "Input #0 ..."),
              "Device: iPhone\ndrv.mv -i \"a\" -y \"b\"\nInput #0 ...");
    // An empty device line adds nothing, not even a blank line, and a long excerpt is shortened
    // exactly as ShortExcerpt does it.
    EXPECT_EQ(EncoderErrorText("", "cmd", Head + Middle + Tail), "cmd\n" + Head + "\n...\n" + Tail);
}

TEST(EncoderError, DeviceLine)
{
    TVideoConvertProperties Prop;
    TVideoTaskFF Task(&Prop);
    // DeviceLine is empty until the type is a numbered device. "dev:14" gives "Device: " plus that
    // device's name and a newline, and the same Task follows each later SetConvertTypeStr.
    EXPECT_EQ(Task.DeviceLine(), "");
    Prop.SetConvertTypeStr("dev:14");
    EXPECT_EQ(Task.DeviceLine(), "Device: Archos 7\n");
    Prop.SetConvertTypeStr("_iPhone"); // an Apple type is not a device target
    EXPECT_EQ(Task.DeviceLine(), "");
}
