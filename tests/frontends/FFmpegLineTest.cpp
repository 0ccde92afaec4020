/*
 * Checks how TranslateFFmpegLine rewrites an ffmpeg-style word list into a TFFmpegPlan: the final
 * argument list, any notes, and the two-pass log data. Most tests go through Translate, which uses
 * a fixed TFFmpegEnv. They compare either the whole joined argument list or single values picked
 * out with ValueOf and CountOf. Expected filter text is built with FitFrameFilter, EvenFrameFilter
 * and FitWithinFilter, so these tests check where the filters go, not how they are written. Tests
 * that need the source's size give Env.Probe a lambda that returns a fixed TMediaShape, so no file
 * is read. The last test runs TranslateMEncoderLine through the same empty-word rules.
 */
#include "tools/frontend/FFmpegLine.h"
#include "tests/frontends/LineHelpers.h"
#include "tools/frontend/MEncoderLine.h"
#include "tools/frontend/OutputRules.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace frontend;

namespace {

// Options shared by the H.264 device cases. The leading and trailing spaces let it be pasted
// between other options. The expected lines show that the doubled spaces yield no empty words. Its
// "-b 500k" comes back as the "-b:v 500k" inside Device.
const char *const X264 = " -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 -qcomp 0.7 -qmax 51  -b 500k  ";

// HasAmr defaults to false, so 3GP lines with no AMR encoder get "-acodec aac". PassLogDir is
// fixed so the pass tests can check the "/tmp/logs/" prefix. Probe is left default-constructed, so
// these translations see only what the line says.
TFFmpegPlan Translate(const std::string &Line, bool HasAmr = false)
{
    TFFmpegEnv Env;
    Env.HasAmrNbEncoder = HasAmr;
    Env.PassLogDir = "/tmp/logs";
    return TranslateFFmpegLine(Words(Line), Env);
}

} // namespace

// Whole translations of the command lines the conversion tasks build, target by target.
TEST(FFmpegLine, TranslatesEachTargetLine)
{
    struct TCase
    {
        const char *Name;
        std::string Line;
        std::string Expected;
    };
    // The fixed frames of the targets. Because the expected text comes from the same builder, a
    // change in the filter's wording does not break these cases.
    const std::string Fit320 = FitFrameFilter(320, 240), Fit480 = FitFrameFilter(480, 320),
                      Fit800 = FitFrameFilter(800, 480), Fit176 = FitFrameFilter(176, 144);
    // The even-size crop plus pixel format that a line with no frame size gets. The trailing space
    // lets the next expected option follow directly.
    const std::string Even = "-vf crop=trunc(iw/2)*2:trunc(ih/2)*2 -pix_fmt yuv420p ";
    // The sample-rate list that most containers restrict the sound to, through aformat.
    const std::string Usual = "48000|44100|32000|24000|22050|16000|12000|11025|8000";
    // The tail shared by the MP4 device targets: baseline profile, level 3.0, "-fpsmax 30", and
    // the bit rate from X264's "-b 500k". Later cases patch it: "3.0" becomes "3.1", and the 19
    // characters of "baseline -level 3.0" become "main -level 3.1".
    const std::string Device = " -pix_fmt yuv420p -profile:v baseline -level 3.0 -fpsmax 30 -b:v 500k -af "
                               "aformat=sample_rates=" +
                               Usual + ":channel_layouts=mono|stereo -sn -dn /o/d.mp4";
    // Rules seen across these cases. "-hide_banner -nostdin" always leads. "-me_method" becomes
    // "-motion_est", "-qns" becomes "-quantizer_noise_shaping", "-ab" becomes "-b:a" and "-b"
    // becomes "-b:v". "-s" turns into a fit filter unless the line has no picture. "-vol 290"
    // becomes volume=290/256=1.1328125. For frame grabs, "-ss" moves before "-i" and "-frames:v 1
    // -an" is added.
    const TCase Cases[] = {
        {"AVI with volume and resample: the picture fitted into the frame",
         "-i /v/s.mts -vol 290 -f avi -vcodec mpeg4 -me_method epzs -me_range 16 -mbd 1 -qns 0 -g 250  -bf 0 "
         "-r 27.627 -ab 128k -b 1500k -s 320x240 -y /o/d.avi",
         "-hide_banner -nostdin -i /v/s.mts -f avi -vcodec mpeg4 -motion_est epzs -me_range 16 -mbd 1 "
         "-quantizer_noise_shaping 0 -g 250 -bf 0 -r 27.627 -b:a 128k -y -vf " +
             Fit320 + " -pix_fmt yuv420p -b:v 1500k -af volume=1.1328125,aformat=sample_rates=" + Usual +
             ":channel_layouts=mono|stereo -sn -dn /o/d.avi"},
        {"MPEG keeps -target and its frame size, and takes no bit rate",
         "-i /v/s.wmv -target pal-dvd -s 720x576 -y /o/d.mpg",
         "-hide_banner -nostdin -i /v/s.wmv -target pal-dvd -y -s 720x576 -pix_fmt yuv420p "
         "-af aformat=sample_rates=48000|44100|32000 -sn -dn /o/d.mpg"},
        {"WMV", "-i /v/s.wmv -f asf -vcodec wmv2 -acodec wmav2 -b 9000k -y /o/d.wmv",
         "-hide_banner -nostdin -i /v/s.wmv -f asf -vcodec wmv2 -acodec wmav2 -y " + Even +
             "-b:v 9000k -af aformat=sample_rates=48000|44100|32000|22050|16000|11025|8000:channel_layouts=mono|stereo "
             "-sn -dn /o/d.wmv"},
        {"FLV", "-i /v/s.wmv -ar 22050 -b 9000k -y /o/d.flv",
         "-hide_banner -nostdin -i /v/s.wmv -y " + Even +
             "-b:v 9000k -ar 22050 -af aformat=channel_layouts=mono|stereo -sn -dn /o/d.flv"},
        {"MP3 keeps a frame size it cannot use", "-i /v/s.avi -vn -acodec libmp3lame -s 640x480 -y /o/d.mp3",
         "-hide_banner -nostdin -i /v/s.avi -vn -acodec libmp3lame -y -s 640x480 -af aformat=sample_rates=" + Usual +
             ":channel_layouts=mono|stereo -sn -dn /o/d.mp3"},
        {"3GP without an AMR encoder", "-i /v/s.avi -s qcif -r 12 -ac 1 -ar 8000 -b 160k -ab 12.2k -y /o/d.3gp",
         "-hide_banner -nostdin -i /v/s.avi -r 12 -b:a 12.2k -y -acodec aac -vf " + Fit176 +
             " -pix_fmt yuv420p -b:v 160k -ar 8000 -ac 1 -sn -dn /o/d.3gp"},
        {"iPhone preset", std::string("-i /v/s.avi -f mp4 -s 480x320") + X264 + " -s 480x320 -y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 -qcomp 0.7 "
         "-qmax 51 -y -vf " +
             Fit480 + Device},
        {"iPod classic: the picture's own shape, not a forced 4:3",
         std::string("-i /v/s.avi -f mp4 -aspect 4:3 -s 320x240") + X264 + "-y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 -qcomp 0.7 "
         "-qmax 51 -y -vf " +
             Fit320 + Device},
        {"HTC size with a colon", std::string("-i /v/s.avi -f mp4 -s 800:480") + X264 + "-y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 "
         "-qcomp 0.7 -qmax 51 -y -vf " +
             Fit800 + std::string(Device).replace(Device.find("3.0"), 3, "3.1")},
        {"Archos 7 size with a Cyrillic letter",
         std::string("-i /v/s.avi -f mp4 -s 800\u0445480") + X264 + "-y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 "
         "-qcomp 0.7 -qmax 51 -y -vf " +
             Fit800 + std::string(Device).replace(Device.find("3.0"), 3, "3.1")},
        {"iPad: Main profile", std::string("-i /v/s.avi -f mp4 -s 1024x768") + X264 + "-y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 "
         "-qcomp 0.7 -qmax 51 -y -vf " +
             FitFrameFilter(1024, 768) +
             std::string(Device).replace(Device.find("baseline -level 3.0"), 19, "main -level 3.1")},
        {"PS3: the source's size made even, High profile", std::string("-i /v/s.avi -f mp4") + X264 + "-y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 "
         "-qcomp 0.7 -qmax 51 -y " +
             Even + "-profile:v high -b:v 500k -af aformat=sample_rates=" + Usual +
             ":channel_layouts=mono|stereo -sn -dn /o/d.mp4"},
        {"frame grab seeks in the input and stops after one picture", "-i /v/s.avi -ss 1 /tmp/t1.bmp",
         "-hide_banner -nostdin -ss 1 -i /v/s.avi -frames:v 1 -an -y -sn -dn /tmp/t1.bmp"},
        {"frame grab keeps its size", "-i /v/s.avi -ss 1 -s 160x120 /tmp/t1.bmp",
         "-hide_banner -nostdin -ss 1 -i /v/s.avi -s 160x120 -frames:v 1 -an -y -sn -dn /tmp/t1.bmp"},
    };
    // The case name goes into the failure message, so a failing row can be found.
    for (const TCase &C : Cases)
        EXPECT_EQ(Joined(Translate(C.Line).Args), C.Expected) << C.Name;
}

TEST(FFmpegLine, FrameSizes)
{
    struct TCase
    {
        std::string Options;
        std::string Frame; // the frame the picture is fitted into, "" for none
        std::string VideoCodec;
    };
    // Odd sizes are rounded down to even: 641x481 gives 640x480 and 799:479 gives 798x478. "cif"
    // expands to 352x288. A 3GP size that H.263 cannot take, such as 480x320, adds "-vcodec
    // mpeg4". A size that does not parse, such as "12ab", leaves only the even-size filter.
    const TCase Cases[] = {
        // The last size counts.
        {"-s 320x240 -s 640x480", "640x480", ""},
        // Most encoders need even sizes.
        {"-vcodec libx264 -s 641x481", "640x480", "libx264"},
        {"-vcodec wmv2 -s 641x481", "640x480", "wmv2"},
        {"-s 799:479", "798x478", ""},
        // A 3GP picture that H.263 cannot take goes to MPEG-4; the H.263 sizes stay with the default.
        {"-f 3gp -s 480x320", "480x320", "mpeg4"},
        {"-f 3gp -s cif", "352x288", ""},
        {"-s 12ab", "", ""},
    };
    for (const TCase &C : Cases) {
        // Every row is written into an AVI output, so only the 3GP rows differ by container, and
        // those only through "-f 3gp".
        const TArgs Args = Translate("-i /v/s.avi " + C.Options + " -y /o/d.avi").Args;
        // "-s" never survives into the arguments. The size lives only in the "-vf" filter.
        EXPECT_EQ(CountOf(Args, "-s"), 0) << C.Options;
        // ValueOf gives "" for an option that is absent, which is what the empty expectations
        // below depend on.
        const std::string Filter = ValueOf(Args, "-vf");
        if (C.Frame.empty()) {
            EXPECT_EQ(Filter, EvenFrameFilter()) << C.Options;
        } else {
            // Splits "WxH" at the 'x', so "640x480" gives 640 and 480 for FitFrameFilter.
            const std::string W = C.Frame.substr(0, C.Frame.find('x')), H = C.Frame.substr(C.Frame.find('x') + 1);
            EXPECT_EQ(Filter, FitFrameFilter(std::stoi(W), std::stoi(H))) << C.Options;
        }
        // An empty VideoCodec means the translation added no "-vcodec" at all.
        EXPECT_EQ(ValueOf(Args, "-vcodec"), C.VideoCodec) << C.Options;
    }
    // Copied video keeps its size; so does a line without a picture.
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -vcodec copy -s 640x480 -y /o/d.avi").Args, "-vf"), "");
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -vn -s 640x480 -y /o/d.mp3").Args, "-vf"), "");
}

TEST(FFmpegLine, SoundFitsItsEncoderAndContainer)
{
    struct TCase
    {
        std::string Options, Output;
        std::string Filter, SampleRate, Channels; // "" for none
    };
    // Cases in order. MP3 in MP4 gets a list that stops at 16000. FLV raises 8000 to "-ar 11025"
    // and filters only the channel layout. WMV lowers 96000 to 48000 and six channels to "-ac 2",
    // with no filter. AC3 keeps "-ac 6". With a copied stream or "-an", "-ar" is left as given and
    // no filter is added.
    const TCase Cases[] = {
        // MP3 in MP4 takes 16 kHz and more; in FLV 44.1 kHz and its halves.
        {"-f mp4 -acodec libmp3lame", "/o/d.mp4",
         "aformat=sample_rates=48000|44100|32000|24000|22050|16000:channel_layouts=mono|stereo", "", ""},
        {"-ar 8000", "/o/d.flv", "aformat=channel_layouts=mono|stereo", "11025", ""},
        {"-ar 96000 -ac 6", "/o/d.wmv", "", "48000", "2"},
        // AC3 keeps up to six channels.
        {"-acodec ac3 -ac 6", "/o/d.avi", "aformat=sample_rates=48000|44100|32000", "", "6"},
        {"-acodec copy -ar 96000", "/o/d.avi", "", "96000", ""},
        {"-an -ar 96000", "/o/d.avi", "", "96000", ""},
    };
    for (const TCase &C : Cases) {
        // The container comes only from the output's name, since only the first row gives "-f".
        const TArgs Args = Translate("-i /v/s.avi " + C.Options + " -y " + C.Output).Args;
        EXPECT_EQ(ValueOf(Args, "-af"), C.Filter) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-ar"), C.SampleRate) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-ac"), C.Channels) << C.Options;
    }
}

TEST(FFmpegLine, MpegVideoBitRateHasAFloorForTheFrame)
{
    TFFmpegEnv Env;
    Env.PassLogDir = "/tmp/logs";
    // A fixed 1280x720 video source, so the floor is taken from the probed frame.
    Env.Probe = [](const std::string &) {
        TMediaShape S;
        S.Ok = S.HasVideo = true;
        S.Width = 1280;
        S.Height = 720;
        return S;
    };
    // A still source of 7 kbit/s: the two passes of HD video would fail at that rate.
    const TFFmpegPlan Plan =
        TranslateFFmpegLine(Words("-i /v/s.avi -vcodec mpeg4 -ar 44100 -r 25 -b 7k -pass 2 -y /o/d.avi"), Env);
    // 7k is raised to 1152k for 1280x720 (921600 pixels). The 320x240 case below gives 96k for
    // 76800 pixels. Both keep the same ratio of 1.25 kbit/s per 1000 pixels.
    EXPECT_EQ(ValueOf(Plan.Args, "-b:v"), "1152k");
    // The raise is reported in exactly one note.
    EXPECT_EQ(Plan.Notes.size(), 1u);
    // A frame size on the line is the frame; rates above the floor and other encoders stay.
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -vcodec mpeg4 -b 7k -s 320x240 -y /o/d.avi").Args, "-b:v"), "96k");
    // A rate above the floor passes through unchanged.
    EXPECT_EQ(ValueOf(TranslateFFmpegLine(Words("-i /v/s.avi -vcodec mpeg4 -b 2000k -y /o/d.avi"), Env).Args, "-b:v"),
              "2000k");
    // An MP4 line without "-vcodec mpeg4" gets no floor, even with the same probed HD source.
    EXPECT_EQ(ValueOf(TranslateFFmpegLine(Words("-i /v/s.avi -f mp4 -b 7k -y /o/d.mp4"), Env).Args, "-b:v"), "7k");
}

TEST(FFmpegLine, ThreeGPKeepsAmrWhenAvailableAndChosenCodecs)
{
    const std::string Line = "-i /v/s.avi -s qcif -r 12 -ac 1 -ar 8000 -b 160k -ab 12.2k -y /o/d.3gp";
    // When an AMR encoder exists, no "-acodec" is added and the container's own default stays.
    EXPECT_EQ(ValueOf(Translate(Line, true).Args, "-acodec"), "");
    // A codec the line chose is kept as it is.
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -acodec libopus -y /o/d.3gp").Args, "-acodec"), "libopus");
    // "-an" means no sound is written, so no codec is added.
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -an -y /o/d.3gp").Args, "-acodec"), "");
}

TEST(FFmpegLine, VolumeBecomesAFilter)
{
    struct TCase
    {
        std::string Options;
        std::string Filter; // "" for none
    };
    // "-vol" is divided by 256: 512 gives volume=2 and 128 gives 0.5. 256 leaves the sound
    // unchanged and adds no filter. The line's own "-af" comes first, and volume is appended with
    // a comma. "-an" or a value that is not a number gives no filter.
    const TCase Cases[] = {
        {"-vol 256", ""},       // unchanged volume
        {"-vol 0", "volume=0"}, // silence
        {"-vol 512", "volume=2"}, {"-vol 128 -af aresample=8000", "aresample=8000,volume=0.5"},
        {"-vol 512 -an", ""},     {"-vol loud", ""},
    };
    for (const TCase &C : Cases) {
        // A container without known sound limits: the volume filter alone.
        const TFFmpegPlan Plan = Translate("-i /v/s.avi " + C.Options + " -y /o/d.xyz");
        EXPECT_EQ(ValueOf(Plan.Args, "-af"), C.Filter) << C.Options;
        // "-vol" itself is never passed on.
        EXPECT_EQ(CountOf(Plan.Args, "-vol"), 0) << C.Options;
    }
}

TEST(FFmpegLine, MotionEstimationAndNoiseShapingFollowTheCodec)
{
    TArgs Args = Translate("-i /v/s.avi -vcodec libx264 -me_method umh -qns 2 -y /o/d.mp4").Args;
    // With libx264, "-me_method" stays under its old name, and "-qns" is dropped rather than
    // renamed.
    EXPECT_EQ(ValueOf(Args, "-me_method"), "umh"); // libx264 still has it
    EXPECT_EQ(CountOf(Args, "-quantizer_noise_shaping"), 0);
    Args = Translate("-i /v/s.avi -vcodec mpeg4 -me_method full -y /o/d.avi").Args;
    // For mpeg4, "-me_method full" does not carry over: the result is "-motion_est epzs".
    EXPECT_EQ(ValueOf(Args, "-motion_est"), "epzs");
    EXPECT_EQ(CountOf(Args, "-me_method"), 0);
}

TEST(FFmpegLine, TwoPassLogsNeverGoToTheCurrentFolder)
{
    // A template in which "%1" is replaced by the pass number for each of the two translations.
    const std::string Line = "-i /v/s.avi -vcodec mpeg4 -ar 44100 -r 25 -b 9000k  -pass %1 -y /o/d.avi";
    const TFFmpegPlan First = Translate(std::string(Line).replace(Line.find("%1"), 2, "1"));
    const TFFmpegPlan Second = Translate(std::string(Line).replace(Line.find("%1"), 2, "2"));
    EXPECT_EQ(First.Pass, 1);
    EXPECT_EQ(Second.Pass, 2);
    // Both passes of one output share the statistics in the given folder.
    EXPECT_TRUE(First.PassLogOwned);
    // The base lies inside Env.PassLogDir, and PassLogOwned marks it as the front end's to remove.
    EXPECT_TRUE(StartsWith(First.PassLogBase, "/tmp/logs/"));
    // Both passes of one output share a base, because they must read the same statistics.
    EXPECT_EQ(First.PassLogBase, Second.PassLogBase);
    EXPECT_EQ(ValueOf(First.Args, "-passlogfile"), First.PassLogBase);
    // A different output gets a different base, so two jobs do not share statistics.
    EXPECT_NE(First.PassLogBase, Translate("-i /v/s.avi -pass 1 -y /o/other.avi").PassLogBase);
    // The first pass writes no output file, through the output's own muxer (which decides the
    // frames both passes see).
    EXPECT_EQ(First.Args.back(), "/dev/null");
    EXPECT_EQ(ValueOf(First.Args, "-f"), "avi");
    // Only one "-f" is added, even though the output is replaced.
    EXPECT_EQ(CountOf(First.Args, "-f"), 1);
    EXPECT_EQ(Second.Args.back(), "/o/d.avi");
    // A "-f" on the line wins over the output's name.
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -f mp4 -pass 1 -y /o/d.avi").Args, "-f"), "mp4");
    // A name whose muxer is not known keeps its output.
    EXPECT_EQ(Translate("-i /v/s.avi -pass 1 -y /o/d.xyz").Args.back(), "/o/d.xyz");

    // A log name given on the line is used as it is, and left to its owner.
    const TFFmpegPlan Given = Translate("-i /v/s.avi -pass 2 -passlogfile /w/stats -y /o/d.avi");
    // A "-passlogfile" given on the line is not owned, so it is never removed, and it is not added
    // a second time.
    EXPECT_FALSE(Given.PassLogOwned);
    EXPECT_EQ(Given.PassLogBase, "/w/stats");
    EXPECT_EQ(CountOf(Given.Args, "-passlogfile"), 1);
}

TEST(FFmpegLine, H264WithoutAFrameStaysWithinLevel41)
{
    // The Probe lambda captures these by reference, so changing them changes what the same Env
    // reports on the next translation.
    int Width = 3840, Height = 2160;
    TFFmpegEnv Env;
    Env.Probe = [&](const std::string &) {
        TMediaShape S;
        S.Ok = S.HasVideo = true;
        S.Width = Width;
        S.Height = Height;
        return S;
    };
    // Level 4.1: up to 1920x1080 at 30 frames per second, 720p at 60.
    const TArgs Line = Words(std::string("-i /v/s.mkv -f mp4") + X264 + "-y /o/d.mp4");
    TArgs Args = TranslateFFmpegLine(Line, Env).Args;
    // A 3840x2160 source is fitted within 1920x1080 and capped at 30 frames per second.
    EXPECT_EQ(ValueOf(Args, "-vf"), FitWithinFilter(1920, 1080));
    EXPECT_EQ(ValueOf(Args, "-fpsmax"), "30");
    Width = 1920;
    Height = 1080;
    Args = TranslateFFmpegLine(Line, Env).Args;
    // 1920x1080 already fits, so only the even-size filter remains, but the 30 fps cap still
    // applies.
    EXPECT_EQ(ValueOf(Args, "-vf"), EvenFrameFilter());
    EXPECT_EQ(ValueOf(Args, "-fpsmax"), "30");
    Width = 1280;
    Height = 720;
    // 1280x720 may run at 60 fps, so no "-fpsmax" is added.
    EXPECT_EQ(CountOf(TranslateFFmpegLine(Line, Env).Args, "-fpsmax"), 0);
}

// ffmpeg takes no "-vf" for a picture that comes out of a "-filter_complex" graph: the front
// end's own picture filters (even sizes, the frame, the upload to a VAAPI encoder) and the
// line's "-vf" join the graph at the output that gives the picture.
TEST(FFmpegLine, PictureFiltersJoinTheLinesFilterGraph)
{
    struct TCase
    {
        const char *Name;
        std::string Line;
        std::string Graph; // the graph written; the line has no "-vf" left
    };
    // A graph with one unlabelled output pad, used as the picture source in the first cases.
    const std::string Overlay = "[0:s:0][0:v:0]scale2ref[sub][base];[base][sub]overlay=eof_action=pass";
    // Two rules. With a labelled output, that label is renamed to name_unfitted and a new chain
    // ends in the original label, so "-map [picture]" still finds it. With an unlabelled output,
    // the filters are joined to the graph with a comma. A VAAPI encoder adds
    // "format=nv12,hwupload" last.
    const TCase Cases[] = {
        {"labelled output mapped, frame size",
         "-i /v/s.mkv -filter_complex " + Overlay +
             "[picture] -map [picture] -map 0:a:0? -f avi -s 320x240 -y /o/d.avi",
         Overlay + "[picture_unfitted];[picture_unfitted]" + FitFrameFilter(320, 240) + "[picture]"},
        {"unlabelled output, even size", "-i /v/s.mkv -filter_complex " + Overlay + " -y /o/d.flv",
         Overlay + "," + EvenFrameFilter()},
        {"graph before the input", "-filter_complex " + Overlay + " -i /v/s.mkv -y /o/d.flv",
         Overlay + "," + EvenFrameFilter()},
        {"the line's own -vf after the graph's", "-i /v/s.mkv -lavfi " + Overlay + " -vf hflip -y /o/d.flv",
         Overlay + ",hflip," + EvenFrameFilter()},
        {"an output with labels beside it",
         "-i /v/s.mkv -filter_complex [0:v]split[a][b] -map [b] -vcodec h264_vaapi -s 640x360 -f matroska -y "
         "/o/d.mkv",
         "[0:v]split[a][b_unfitted];[b_unfitted]" + FitFrameFilter(640, 360) + ",format=nv12,hwupload[b]"},
    };
    for (const TCase &C : Cases) {
        const TFFmpegPlan Plan = Translate(C.Line);
        // "-lavfi" is written as "-filter_complex": the graph is found under that name, and the
        // two names together appear once.
        EXPECT_EQ(ValueOf(Plan.Args, "-filter_complex"), C.Graph) << C.Name;
        EXPECT_EQ(CountOf(Plan.Args, "-filter_complex") + CountOf(Plan.Args, "-lavfi"), 1) << C.Name;
        EXPECT_EQ(CountOf(Plan.Args, "-vf"), 0) << C.Name;
        // The output stays the last word.
        EXPECT_EQ(Plan.Args.back(), C.Line.substr(C.Line.rfind(' ') + 1)) << C.Name;
        // Index 3 follows "-hide_banner -nostdin -i", so a graph given before "-i" is moved after
        // the input.
        EXPECT_EQ(Plan.Args[3], "/v/s.mkv") << C.Name;
    }

    // A graph of the sound beside a mapped picture leaves the picture's filters where they were.
    const TArgs Sound =
        Translate("-i /v/s.mkv -filter_complex [0:a:0]volume=2[s] -map 0:v:0 -map [s] -s 320x240 -y /o/d.avi").Args;
    // The graph only feeds the sound; the picture comes from "-map 0:v:0", so the fit filter stays
    // in "-vf".
    EXPECT_EQ(ValueOf(Sound, "-filter_complex"), "[0:a:0]volume=2[s]");
    EXPECT_EQ(ValueOf(Sound, "-vf"), FitFrameFilter(320, 240));
    // A picture the line does not write keeps the graph as it came.
    EXPECT_EQ(ValueOf(Translate("-i /v/s.mkv -filter_complex [0:v]null -vn -y /o/d.mp3").Args, "-filter_complex"),
              "[0:v]null");

    // A graph sizes the picture itself, like a line's "-vf": a large source is not probed to keep
    // H.264 within level 4.1.
    TFFmpegEnv Env;
    Env.Probe = [](const std::string &) {
        TMediaShape S;
        S.Ok = S.HasVideo = true;
        S.Width = 3840;
        S.Height = 2160;
        return S;
    };
    const TArgs Capped =
        TranslateFFmpegLine(Words("-i /v/s.mkv -filter_complex [0:v]scale=640:-2[p] -map [p] -f mp4 -vcodec libx264 "
                                  "-y /o/d.mp4"),
                            Env)
            .Args;
    // The graph's own scale sets the size, so only the even-size step is added, and the 4K probe
    // leads to no level 4.1 fit.
    EXPECT_EQ(ValueOf(Capped, "-filter_complex"),
              "[0:v]scale=640:-2[p_unfitted];[p_unfitted]" + EvenFrameFilter() + "[p]");
    EXPECT_EQ(CountOf(Capped, "-fpsmax"), 0);
}

TEST(FFmpegLine, EmptyWordsKeepTheirPlace)
{
    // A default environment: no Probe and no PassLogDir.
    TFFmpegEnv Env;
    // A stray empty word names no file.
    EXPECT_EQ(TranslateFFmpegLine({"-i", "/v/s.avi", "", "-an", "/o/d.mp3"}, Env).Args.back(), "/o/d.mp3");
    // An empty value stays the option's: "-s" never takes "-b" for its size, nor "500k" for the output.
    for (const TArgs &Line : {TArgs{"-i", "/v/s.avi", "-s", "", "-b", "500k", "-y", "/o/d.avi"},
                              TArgs{"-i", "/v/s.avi", "-s", "-b", "500k", "-y", "/o/d.avi"}}) {
        const TFFmpegPlan Plan = TranslateFFmpegLine(Line, Env);
        EXPECT_EQ(Plan.Args.back(), "/o/d.avi") << Joined(Line);
        EXPECT_EQ(ValueOf(Plan.Args, "-b:v"), "500k") << Joined(Line);
        EXPECT_EQ(CountOf(Plan.Args, "-s"), 0) << Joined(Line);
        EXPECT_EQ(Plan.Notes.size(), 1u) << Joined(Line);
    }
    // A negative number is a value.
    EXPECT_EQ(ValueOf(TranslateFFmpegLine({"-i", "/v/s.avi", "-ss", "-1", "-y", "/o/d.avi"}, Env).Args, "-ss"), "-1");

    TMEncoderEnv MEnv;
    // The empty word is not counted as a second input.
    EXPECT_EQ(TranslateMEncoderLine({"/v/s.avi", "", "-ovc", "copy", "-o", "/o/d.avi"}, MEnv).Inputs,
              TArgs{"/v/s.avi"});
    // "-ofps" with an empty or missing value adds no "-r". The next option "-ovc copy" is still
    // read, and so is the output after "-o".
    for (const TArgs &Line : {TArgs{"/v/s.avi", "-ofps", "", "-ovc", "copy", "-o", "/o/d.avi"},
                              TArgs{"/v/s.avi", "-ofps", "-ovc", "copy", "-o", "/o/d.avi"}}) {
        const TMEncoderPlan Plan = TranslateMEncoderLine(Line, MEnv);
        EXPECT_EQ(Plan.Output, "/o/d.avi") << Joined(Line);
        EXPECT_EQ(ValueOf(Plan.Args, "-c:v"), "copy") << Joined(Line);
        EXPECT_EQ(CountOf(Plan.Args, "-r"), 0) << Joined(Line);
    }
}

TEST(FFmpegLine, LinesWithoutInputOrOutputPassThrough)
{
    // A line with neither input nor output gets no "-hide_banner -nostdin" prefix.
    EXPECT_EQ(Joined(Translate("-version").Args), "-version");
    // Not even "-nostdin" is added here, and the line's own "-hide_banner" stays single.
    EXPECT_EQ(Joined(Translate("-hide_banner -encoders").Args), "-hide_banner -encoders");
    // An input alone is enough for the prefix.
    EXPECT_EQ(Joined(Translate("-i /v/s.avi").Args), "-hide_banner -nostdin -i /v/s.avi");
}

TEST(FFmpegLine, NotesNeverLookLikeProgress)
{
    // Values quoted in a note must not give the output's readers a "time" or "frame" word.
    for (const char *Line : {"-i /v/s.avi -s time=12 /v/o.mp4", "-i /v/s.avi -s FRAME=3 /v/o.mp4",
                             "-i /v/s.avi -me_method time=1 /v/o.avi"}) {
        const TFFmpegPlan Plan = Translate(Line);
        ASSERT_FALSE(Plan.Notes.empty()) << Line;
        for (const std::string &Note : Plan.Notes) {
            std::string Lower = Note;
            // The lambda takes unsigned char because std::tolower is undefined for negative char
            // values other than EOF.
            std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                           [](unsigned char C) { return char(std::tolower(C)); });
            // Matched in lower case, so "FRAME=3" is caught too.
            EXPECT_EQ(Lower.find("time"), std::string::npos) << Note;
            EXPECT_EQ(Lower.find("frame"), std::string::npos) << Note;
        }
    }
}
