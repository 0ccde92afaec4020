#include "tools/frontend/FFmpegLine.h"
#include "tests/frontends/LineHelpers.h"
#include "tools/frontend/MEncoderLine.h"

#include <gtest/gtest.h>

using namespace frontend;

namespace {

const char *const X264 = " -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 -qcomp 0.7 -qmax 51  -b 500k  ";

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
    const TCase Cases[] = {
        {"AVI with volume and resample",
         "-i /v/s.mts -vol 290 -f avi -vcodec mpeg4 -me_method epzs -me_range 16 -mbd 1 -qns 0 -g 250  -bf 0 "
         "-r 27.627 -ab 128k -b 1500k -s 320x240 -y /o/d.avi",
         "-hide_banner -nostdin -i /v/s.mts -f avi -vcodec mpeg4 -motion_est epzs -me_range 16 -mbd 1 "
         "-quantizer_noise_shaping 0 -g 250 -bf 0 -r 27.627 -b:a 128k -b:v 1500k -s 320x240 -y "
         "-af volume=1.1328125 -sn -dn /o/d.avi"},
        {"MPEG keeps -target and takes no bit rate", "-i /v/s.wmv -target pal-dvd -s 720x576 -y /o/d.mpg",
         "-hide_banner -nostdin -i /v/s.wmv -target pal-dvd -s 720x576 -y -sn -dn /o/d.mpg"},
        {"WMV", "-i /v/s.wmv -f asf -vcodec wmv2 -acodec wmav2 -b 9000k -y /o/d.wmv",
         "-hide_banner -nostdin -i /v/s.wmv -f asf -vcodec wmv2 -acodec wmav2 -b:v 9000k -y -sn -dn /o/d.wmv"},
        {"FLV", "-i /v/s.wmv -ar 22050 -b 9000k -y /o/d.flv",
         "-hide_banner -nostdin -i /v/s.wmv -ar 22050 -b:v 9000k -y -sn -dn /o/d.flv"},
        {"MP3 keeps a frame size it cannot use", "-i /v/s.avi -vn -acodec libmp3lame -s 640x480 -y /o/d.mp3",
         "-hide_banner -nostdin -i /v/s.avi -vn -acodec libmp3lame -s 640x480 -y -sn -dn /o/d.mp3"},
        {"3GP without an AMR encoder", "-i /v/s.avi -s qcif -r 12 -ac 1 -ar 8000 -b 160k -ab 12.2k -y /o/d.3gp",
         "-hide_banner -nostdin -i /v/s.avi -s qcif -r 12 -ac 1 -ar 8000 -b:v 160k -b:a 12.2k -y -acodec aac "
         "-sn -dn /o/d.3gp"},
        {"iPhone preset", std::string("-i /v/s.avi -f mp4 -s 480x320") + X264 + " -s 480x320 -y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 -qcomp 0.7 "
         "-qmax 51 -b:v 500k -s 480x320 -y -sn -dn /o/d.mp4"},
        {"HTC size with a colon", std::string("-i /v/s.avi -f mp4 -s 800:480") + X264 + "-y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -s 800x480 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 "
         "-qcomp 0.7 -qmax 51 -b:v 500k -y -sn -dn /o/d.mp4"},
        {"Archos 7 size with a Cyrillic letter",
         std::string("-i /v/s.avi -f mp4 -s 800\u0445480") + X264 + "-y /o/d.mp4",
         "-hide_banner -nostdin -i /v/s.avi -f mp4 -s 800x480 -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 "
         "-qcomp 0.7 -qmax 51 -b:v 500k -y -sn -dn /o/d.mp4"},
        {"frame grab seeks in the input and stops after one picture", "-i /v/s.avi -ss 1 /tmp/t1.bmp",
         "-hide_banner -nostdin -ss 1 -i /v/s.avi -frames:v 1 -an -y -sn -dn /tmp/t1.bmp"},
    };
    for (const TCase &C : Cases)
        EXPECT_EQ(Joined(Translate(C.Line).Args), C.Expected) << C.Name;
}

TEST(FFmpegLine, FrameSizes)
{
    struct TCase
    {
        std::string Options;
        std::string Size; // the one -s left, "" for none
        std::string VideoCodec;
    };
    const TCase Cases[] = {
        // The last size counts, and only it reaches ffmpeg.
        {"-s 320x240 -s 640x480", "640x480", ""},
        // Most encoders need even sizes.
        {"-vcodec libx264 -s 641x481", "640x480", "libx264"},
        {"-vcodec wmv2 -s 641x481", "640x480", "wmv2"},
        {"-s 799:479", "798x478", ""},
        // A 3GP picture that H.263 cannot take goes to MPEG-4; the H.263 sizes stay with the default.
        {"-f 3gp -s 480x320", "480x320", "mpeg4"},
        {"-f 3gp -s cif", "cif", ""},
        {"-s 12ab", "", ""},
    };
    for (const TCase &C : Cases) {
        const TArgs Args = Translate("-i /v/s.avi " + C.Options + " -y /o/d.avi").Args;
        EXPECT_EQ(CountOf(Args, "-s"), C.Size.empty() ? 0 : 1) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-s"), C.Size) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-vcodec"), C.VideoCodec) << C.Options;
    }
}

TEST(FFmpegLine, ThreeGPKeepsAmrWhenAvailableAndChosenCodecs)
{
    const std::string Line = "-i /v/s.avi -s qcif -r 12 -ac 1 -ar 8000 -b 160k -ab 12.2k -y /o/d.3gp";
    EXPECT_EQ(ValueOf(Translate(Line, true).Args, "-acodec"), "");
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -acodec libopus -y /o/d.3gp").Args, "-acodec"), "libopus");
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -an -y /o/d.3gp").Args, "-acodec"), "");
}

TEST(FFmpegLine, VolumeBecomesAFilter)
{
    struct TCase
    {
        std::string Options;
        std::string Filter; // "" for none
    };
    const TCase Cases[] = {
        {"-vol 256", ""},       // unchanged volume
        {"-vol 0", "volume=0"}, // silence
        {"-vol 512", "volume=2"}, {"-vol 128 -af aresample=8000", "aresample=8000,volume=0.5"},
        {"-vol 512 -an", ""},     {"-vol loud", ""},
    };
    for (const TCase &C : Cases) {
        const TFFmpegPlan Plan = Translate("-i /v/s.avi " + C.Options + " -y /o/d.avi");
        EXPECT_EQ(ValueOf(Plan.Args, "-af"), C.Filter) << C.Options;
        EXPECT_EQ(CountOf(Plan.Args, "-vol"), 0) << C.Options;
    }
}

TEST(FFmpegLine, MotionEstimationAndNoiseShapingFollowTheCodec)
{
    TArgs Args = Translate("-i /v/s.avi -vcodec libx264 -me_method umh -qns 2 -y /o/d.mp4").Args;
    EXPECT_EQ(ValueOf(Args, "-me_method"), "umh"); // libx264 still has it
    EXPECT_EQ(CountOf(Args, "-quantizer_noise_shaping"), 0);
    Args = Translate("-i /v/s.avi -vcodec mpeg4 -me_method full -y /o/d.avi").Args;
    EXPECT_EQ(ValueOf(Args, "-motion_est"), "epzs");
    EXPECT_EQ(CountOf(Args, "-me_method"), 0);
}

TEST(FFmpegLine, TwoPassLogsNeverGoToTheCurrentFolder)
{
    const std::string Line = "-i /v/s.avi -vcodec mpeg4 -ar 44100 -r 25 -b 9000k  -pass %1 -y /o/d.avi";
    const TFFmpegPlan First = Translate(std::string(Line).replace(Line.find("%1"), 2, "1"));
    const TFFmpegPlan Second = Translate(std::string(Line).replace(Line.find("%1"), 2, "2"));
    EXPECT_EQ(First.Pass, 1);
    EXPECT_EQ(Second.Pass, 2);
    // Both passes of one output share the statistics in the given folder.
    EXPECT_TRUE(First.PassLogOwned);
    EXPECT_TRUE(StartsWith(First.PassLogBase, "/tmp/logs/"));
    EXPECT_EQ(First.PassLogBase, Second.PassLogBase);
    EXPECT_EQ(ValueOf(First.Args, "-passlogfile"), First.PassLogBase);
    EXPECT_NE(First.PassLogBase, Translate("-i /v/s.avi -pass 1 -y /o/other.avi").PassLogBase);
    // The first pass writes no output file, through the output's own muxer (which decides the
    // frames both passes see).
    EXPECT_EQ(First.Args.back(), "/dev/null");
    EXPECT_EQ(ValueOf(First.Args, "-f"), "avi");
    EXPECT_EQ(CountOf(First.Args, "-f"), 1);
    EXPECT_EQ(Second.Args.back(), "/o/d.avi");
    EXPECT_EQ(ValueOf(Translate("-i /v/s.avi -f mp4 -pass 1 -y /o/d.avi").Args, "-f"), "mp4");
    // A name whose muxer is not known keeps its output.
    EXPECT_EQ(Translate("-i /v/s.avi -pass 1 -y /o/d.xyz").Args.back(), "/o/d.xyz");

    // A log name given on the line is used as it is, and left to its owner.
    const TFFmpegPlan Given = Translate("-i /v/s.avi -pass 2 -passlogfile /w/stats -y /o/d.avi");
    EXPECT_FALSE(Given.PassLogOwned);
    EXPECT_EQ(Given.PassLogBase, "/w/stats");
    EXPECT_EQ(CountOf(Given.Args, "-passlogfile"), 1);
}

TEST(FFmpegLine, EmptyWordsAreDropped)
{
    TFFmpegEnv Env;
    EXPECT_EQ(Joined(TranslateFFmpegLine({"-i", "/v/s.avi", "", "-y", "/o/d.avi"}, Env).Args),
              "-hide_banner -nostdin -i /v/s.avi -y -sn -dn /o/d.avi");
    TMEncoderEnv MEnv;
    EXPECT_EQ(TranslateMEncoderLine({"/v/s.avi", "", "-ovc", "copy", "-o", "/o/d.avi"}, MEnv).Inputs,
              TArgs{"/v/s.avi"});
}

TEST(FFmpegLine, LinesWithoutInputOrOutputPassThrough)
{
    EXPECT_EQ(Joined(Translate("-version").Args), "-version");
    EXPECT_EQ(Joined(Translate("-hide_banner -encoders").Args), "-hide_banner -encoders");
    EXPECT_EQ(Joined(Translate("-i /v/s.avi").Args), "-hide_banner -nostdin -i /v/s.avi");
}
