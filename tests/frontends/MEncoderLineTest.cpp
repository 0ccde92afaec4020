/*
 * Tests of TranslateMEncoderLine, which turns an MEncoder command line (given as words) into an
 * ffmpeg argument list plus notes, an error text, the inputs and, for copied joins, a concat list.
 * Most tests go through Translate, which fixes the environment; the others build their own
 * TMEncoderEnv with fake Probe and MeasureLoudness callbacks that return chosen source shapes or
 * loudness values and record how often and how they were called. Results are checked either as the
 * whole joined line or through ValueOf, which reads the value after the last occurrence of one
 * option, so an option that is absent reads as "".
 */
#include "tools/frontend/MEncoderLine.h"
#include "tests/frontends/LineHelpers.h"

#include <gtest/gtest.h>

#include <optional>

using namespace frontend;

namespace {

// Blanks on both ends let it be pasted between other words. Its br=128 shows as -b:a 128k only
// when -oac mp3lame is asked; with -oac lavc acodec=ac3 it has no effect and AC3 keeps 224k.
const std::string Lame = " -lameopts aq=0:q=0:vbr=0:br=128 ";

// Probe and MeasureLoudness stay unset here, so none of these translations reads the source or
// measures loudness.
TMEncoderPlan Translate(const std::string &Line)
{
    TMEncoderEnv Env;
    // This path becomes the -i of a join that is copied without re-encoding.
    Env.ConcatListPath = "/tmp/run/list.txt";
    // Only paths under /v/ count as existing files. This is how a file after an unknown option is
    // told from that option's value: -frobnicate swallows 7, but /v/t.avi after -xy stays an
    // input.
    Env.FileExists = [](const std::string &Path) { return StartsWith(Path, "/v/"); };
    return TranslateMEncoderLine(Words(Line), Env);
}

// The fixed start of every single-input plan; the progress report goes to file descriptor 3.
const std::string Head = "-hide_banner -nostdin -nostats -progress pipe:3 -i /v/s.avi ";
// Pictures of even size in 8-bit 4:2:0; the loudness normaliser; the rates and channels of MP3.
const std::string Even = "-vf crop=trunc(iw/2)*2:trunc(ih/2)*2 -pix_fmt yuv420p ";
// Loudness normalised at the written rate and channels, resampled and downmixed before; without
// a measurement only the limiter acts.
std::string Norm(int Rate = 48000, const std::string &Layout = "stereo", const std::string &Gain = "")
{
    // Example: Norm(22050) gives
    // "aformat=sample_rates=22050:channel_layouts=stereo,alimiter=limit=0.841:level=0:latency=1".
    // Norm(48000, "stereo", "10.0") puts ",volume=10.0dB" between the aformat and the limiter.
    return "aformat=sample_rates=" + std::to_string(Rate) + ":channel_layouts=" + Layout +
           (Gain.empty() ? "" : ",volume=" + Gain + "dB") + ",alimiter=limit=0.841:level=0:latency=1";
}
// The audio fit expected for MP3 when no normaliser runs: the rates and layouts the MP3 encoder
// takes.
const std::string Mp3Fit =
    "aformat=sample_rates=48000|44100|32000|24000|22050|16000|12000|11025|8000:channel_layouts=mono|stereo";

} // namespace

// Whole translations of the option texts the MEncoder task builds.
TEST(MEncoderLine, TranslatesTheTaskLines)
{
    // Name labels failures, Line is the MEncoder text and Expected is the whole ffmpeg line joined
    // by single blanks.
    struct TCase
    {
        const char *Name;
        std::string Line;
        std::string Expected;
    };
    // The x264 words are renamed (subq to subme, frameref to ref, weight_b to weightb=1), and
    // threads leaves -x264-params for -threads. Given a scale, the DVD case gets no even crop and
    // loses harddup. The WMV case gets the default 800k with no -f, -r or -fps_mode. In the copy
    // case, -fafmttag, -lameopts, -vf and volnorm all vanish.
    const TCase Cases[] = {
        {"defaults: x264 in AVI with MP3",
         "/v/s.avi -af volnorm=1 -ofps 25 -of avi  -ovc x264 -x264encopts "
         "b_pyramid=normal:threads=4:qp=20:subq=5:8x8dct:frameref=2:bframes=3:weight_b -oac mp3lame" +
             Lame + "-o /o/d.avi",
         Head +
             "-c:v libx264 -x264-params b-pyramid=normal:qp=20:subme=5:8x8dct=1:ref=2:bframes=3:weightb=1 "
             "-c:a libmp3lame -compression_level 0 -b:a 128k " +
             Even + "-af " + Norm() + " -r 25 -fps_mode cfr -threads 4 -f avi -sn -dn -y /o/d.avi"},
        {"MPEG-4 very high quality with AC3 audio",
         "/v/s.avi -af volnorm=1 -ofps 25 -of avi  -ovc lavc -lavcopts vcodec=mpeg4:threads=2:mbd=2:mv0:trell:v4mv:"
         "cbp:last_pred=3:predia=2:dia=2:vmax_b_frames=2:vb_strategy=1:precmp=2:cmp=2:subcmp=2:preme=2:qns=2:"
         "vbitrate=1500 -oac lavc -lavcopts acodec=ac3" +
             Lame + "-o /o/d.avi",
         Head +
             "-c:v mpeg4 -mbd 2 -trellis 1 -last_pred 3 -pre_dia_size 2 -dia_size 2 -bf 2 -b_strategy 1 "
             "-precmp 2 -cmp 2 -subcmp 2 -quantizer_noise_shaping 2 -b:v 1500k -flags +mv4 -mpv_flags +mv0+cbp_rd "
             "-c:a ac3 -b:a 224k " +
             Even + "-af " + Norm() + " -r 25 -fps_mode cfr -threads 2 -f avi -sn -dn -y /o/d.avi"},
        {"MPEG for DVD",
         "/v/s.avi -af volnorm=1 -ovc lavc -oac lavc -of mpeg -mpegopts format=dvd -srate 48000 "
         "-af lavcresample=48000 -lavcopts vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=9800:vbitrate=5000:"
         "keyint=15:vstrict=0:acodec=ac3:abitrate=192:threads=4 -ofps 30000/1001 -vf scale=720:480,harddup "
         "-o /o/d.mpg",
         Head +
             "-c:v mpeg2video -bufsize 1835k -maxrate 9800k -b:v 5000k -g 15 -strict 0 -c:a ac3 -b:a 192k "
             "-vf scale=720:480 -pix_fmt yuv420p -af " +
             Norm() +
             " -r 30000/1001 -fps_mode cfr -ar 48000 -threads 4 "
             "-f dvd -muxrate 10080k -sn -dn -y /o/d.mpg"},
        {"WMV", "/v/s.avi -af volnorm=1 -of lavf  -ovc lavc -oac lavc -lavcopts vcodec=wmv2:acodec=wmav2 -o /o/d.wmv",
         Head + "-c:v wmv2 -b:v 800k -c:a wmav2 -b:a 224k " + Even + "-af " + Norm() + " -sn -dn -y /o/d.wmv"},
        {"FLV: the later -ofps counts",
         "/v/s.avi -af volnorm=1 -ofps 29.97 -of lavf  -ovc lavc -lavcopts vcodec=flv:vbitrate=800 -oac mp3lame "
         "-ofps 25 -srate 22050 -o /o/d.flv",
         Head + "-c:v flv -b:v 800k -c:a libmp3lame -q:a 4 " + Even + "-af " + Norm(22050) +
             " -r 25 -ar 22050 -sn -dn -y /o/d.flv"},
        {"XviD with AAC asked: MP3 and mono",
         "/v/s.avi -af volnorm=1 -ofps 25 -of avi  -ovc xvid -xvidencopts bitrate=800:threads=2:chroma_me:"
         "chroma_opt:vhq=4:bvhq=1:quant_type=mpeg -oac mp3lame -lameopts aq=0:q=0:vbr=0:br=128:mode=3 -o /o/d.avi",
         Head +
             "-c:v libxvid -b:v 800k -cmp chroma -mbd 2 -mpeg_quant 1 -trellis 1 -me_quality 6 -c:a libmp3lame "
             "-compression_level 0 -b:a 128k -ac 1 " +
             Even + "-af " + Norm(48000, "mono") + " -r 25 -fps_mode cfr -threads 2 -f avi -sn -dn -y /o/d.avi"},
        {"stream copy drops what cannot apply",
         "/v/s.avi -af volnorm=1 -ofps 25 -of avi -ovc copy -oac copy -fafmttag 0x55" + Lame +
             "-vf rotate=1 -o /o/d.avi",
         Head + "-c:v copy -c:a copy -f avi -sn -dn -y /o/d.avi"},
    };
    // The same cases run one after another, so any state kept between translations would show up
    // as a mismatch here.
    for (const TCase &C : Cases) {
        const TMEncoderPlan Plan = Translate(C.Line);
        EXPECT_EQ(Joined(Plan.Args), C.Expected) << C.Name;
        // None of these task lines may produce an error, even when parts of it are dropped.
        EXPECT_TRUE(Plan.Error.empty()) << C.Name;
    }
}

// Bit rates up to 16000 are read as kbit/s and get "k". Larger values pass through as bit/s, so
// 17408000 stays 17408000 rather than becoming 17408000k.
TEST(MEncoderLine, VideoBitRates)
{
    struct TCase
    {
        std::string Options;
        std::string Rate;
    };
    const TCase Cases[] = {
        {"-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=1500", "1500k"},
        {"-ovc lavc -lavcopts vcodec=mpeg4", "800k"},                       // MEncoder's default
        {"-ovc lavc -lavcopts vcodec=mpeg4:vbitrate=17408000", "17408000"}, // above 16000: bit/s
        {"-ovc xvid -xvidencopts bitrate=20000000", "20000000"},
        {"-ovc xvid -xvidencopts bitrate=700", "700k"},
        {"-ovc x264 -x264encopts qp=20", ""}, // constant quantiser, no bit rate
        {"-ovc x264 -x264encopts b_pyramid=normal:bitrate=500:subq=5", "500k"},
    };
    // Only the video options differ between cases. A case expecting "" asserts that -b:v is
    // absent, as for x264 with a constant qp.
    for (const TCase &C : Cases)
        EXPECT_EQ(ValueOf(Translate("/v/s.avi " + C.Options + " -o /o/d.avi").Args, "-b:v"), C.Rate) << C.Options;
    // The rate tolerance keeps the libavcodec encoders near a low rate.
    EXPECT_EQ(
        ValueOf(Translate("/v/s.avi -ovc lavc -lavcopts vcodec=wmv2:vbitrate=500:vratetol=50 -o /o/d.avi").Args, "-bt"),
        "50k");
}

// Two -lavcopts on one line are merged option by option, not replaced: the second, audio-only list
// leaves vcodec, vbitrate and dc of the first in place.
TEST(MEncoderLine, LavcoptsOfSeveralOptionsMerge)
{
    // Audio options in a second -lavcopts keep the video options of the first.
    const TArgs Args = Translate("/v/s.avi -ovc lavc -lavcopts vcodec=mpeg2video:vbitrate=3000:dc=10 -oac lavc "
                                 "-lavcopts acodec=wmav2:abitrate=96 -o /o/d.avi")
                           .Args;
    // Each value is read at its last occurrence, so a duplicate option later in the list would be
    // caught as a mismatch.
    EXPECT_EQ(ValueOf(Args, "-c:v"), "mpeg2video");
    EXPECT_EQ(ValueOf(Args, "-b:v"), "3000k");
    EXPECT_EQ(ValueOf(Args, "-dc"), "10");
    EXPECT_EQ(ValueOf(Args, "-c:a"), "wmav2");
    EXPECT_EQ(ValueOf(Args, "-b:a"), "96k");
    // The DC precision exists for MPEG-2 only; other encoders refuse it.
    EXPECT_EQ(CountOf(Translate("/v/s.avi -ovc lavc -lavcopts vcodec=mpeg1video:dc=10 -o /o/d.avi").Args, "-dc"), 0);
}

// Each case gives the -vf chain expected from one MEncoder filter list under one -ovc.
TEST(MEncoderLine, VideoFilters)
{
    struct TCase
    {
        std::string Filters;
        std::string Codec;
        std::string Chain; // "" for no -vf
    };
    // Rounds width and height down to even: a 321x241 picture becomes 320x240.
    const std::string EvenCrop = "crop=trunc(iw/2)*2:trunc(ih/2)*2";
    // filmdint becomes yadif; rotate=flip and mirror become vflip and hflip; rotate 0 to 3 become
    // transpose; rotate=7 is dropped. Raw output gets no crop. An odd scale is rounded down
    // (641:361 to 640:360), a zero size becomes iw, harddup is dropped, and copy gives no -vf at
    // all.
    const TCase Cases[] = {
        // Without a scale, a picture of odd size loses its last column and row.
        {"filmdint,rotate=flip", "lavc", "yadif,vflip," + EvenCrop},
        {"rotate=flip,mirror", "lavc", "vflip,hflip," + EvenCrop},
        {"rotate=mirror", "lavc", "hflip," + EvenCrop},
        {"rotate=0", "lavc", "transpose=0," + EvenCrop},
        {"rotate=3", "lavc", "transpose=3," + EvenCrop},
        {"rotate=7", "lavc", EvenCrop},
        {"rotate=1", "raw", "transpose=1"},
        {"scale=640:480,harddup,rotate=2", "lavc", "scale=640:480,transpose=2"},
        {"scale=641:361,harddup", "x264", "scale=640:360"},
        {"scale=641:361,harddup", "lavc", "scale=640:360"},
        {"scale=0:-2", "lavc", "scale=iw:-2"},
        {"filmdint", "copy", ""},
    };
    for (const TCase &C : Cases) {
        // The output is always /o/d.avi, so the container stays the same across cases.
        const TMEncoderPlan Plan = Translate("/v/s.avi -ovc " + C.Codec + " -vf " + C.Filters + " -o /o/d.avi");
        EXPECT_EQ(ValueOf(Plan.Args, "-vf"), C.Chain) << C.Filters << " " << C.Codec;
    }
}

TEST(MEncoderLine, AudioFiltersAndRates)
{
    struct TCase
    {
        std::string Options;
        // Channels defaults to empty, so three-field cases expect no -ac.
        std::string Chain, SampleRate, Channels = {};
    };
    // Refused values move to the nearest accepted one: wmav2 96000 Hz with 6 channels becomes
    // 48000 with 2; AC3 at 22050 becomes 32000 but keeps 6; MP3 at 7000 becomes 8000. PCM gets
    // only a channel fit, and copy gets neither a chain nor -ar.
    const TCase Cases[] = {
        {"-oac mp3lame -af volnorm=1 -af volume=-7", Norm() + ",volume=-7dB", ""},
        // The normaliser comes first whatever the order given: it would undo a volume before it.
        {"-oac mp3lame -af volume=-7 -af volnorm=1", Norm() + ",volume=-7dB", ""},
        {"-oac mp3lame -af volnorm=1 -srate 44100 -af lavcresample=44100", Norm(44100), "44100"},
        {"-oac lavc -lavcopts acodec=ac3 -af volnorm=1 -channels 6", Norm(48000, "5.1"), "", "6"},
        {"-oac pcm -af lavcresample=32000", "aformat=channel_layouts=mono|stereo", "32000"},
        {"-oac copy -af volnorm=1 -srate 22050", "", ""},
        {"-oac mp3lame -af volume=0", Mp3Fit, ""},
        // Rates and channels an encoder refuses give way to the nearest it takes.
        {"-oac lavc -lavcopts acodec=wmav2 -srate 96000 -channels 6", "", "48000", "2"},
        {"-oac lavc -lavcopts acodec=ac3 -srate 22050 -channels 6", "", "32000", "6"},
        {"-oac mp3lame -srate 7000", "aformat=channel_layouts=mono|stereo", "8000"},
    };
    for (const TCase &C : Cases) {
        // -ovc copy keeps video filters out of the comparison, so only the audio side is tested.
        const TArgs Args = Translate("/v/s.avi -ovc copy " + C.Options + " -o /o/d.avi").Args;
        EXPECT_EQ(ValueOf(Args, "-af"), C.Chain) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-ar"), C.SampleRate) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-ac"), C.Channels) << C.Options;
    }
}

// Rate and Channels describe the probed source. The expected chain clamps them into what the
// encoder takes: MP3 keeps 8000 mono but turns 6 channels into stereo, and AC3 turns 96000 with 8
// channels into 48000 5.1.
TEST(MEncoderLine, NormaliserWorksAtTheSourcesRateAndChannelsWithinTheEncoders)
{
    struct TCase
    {
        int Rate, Channels;
        std::string Options, Chain;
    };
    const TCase Cases[] = {
        {8000, 1, "-oac mp3lame", Norm(8000, "mono")},
        {44100, 6, "-oac mp3lame", Norm(44100, "stereo")},
        {96000, 8, "-oac lavc -lavcopts acodec=ac3", Norm(48000, "5.1")},
        {96000, 8, "-oac lavc -lavcopts acodec=wmav2", Norm(48000, "stereo")},
        {22050, 2, "-oac lavc -lavcopts acodec=ac3", Norm(32000, "stereo")},
        {0, 0, "-oac mp3lame", Norm(48000, "stereo")}, // nothing known of the sound
    };
    for (const TCase &C : Cases) {
        TMEncoderEnv Env;
        // A rate of 0 makes the probe report failure and no audio, which is the "nothing known"
        // case that falls back to 48000 stereo.
        Env.Probe = [&](const std::string &) {
            TMediaShape S;
            S.Ok = S.HasAudio = C.Rate > 0;
            S.SampleRate = C.Rate;
            S.Channels = C.Channels;
            return S;
        };
        // The .mkv input and volnorm=1 are what cause the probe to be asked about the source
        // sound.
        const TArgs Args =
            TranslateMEncoderLine(Words("/v/s.mkv -af volnorm=1 -ovc copy " + C.Options + " -o /o/d.avi"), Env).Args;
        EXPECT_EQ(ValueOf(Args, "-af"), C.Chain) << C.Rate << " " << C.Channels << " " << C.Options;
    }
}

// The caller that read the source already tells its sound with -srcaudio: the input is not
// probed again; a value that is not RATE:CHANNELS is reported and the input probed instead.
TEST(MEncoderLine, SourceSoundGivenByTheCallerSparesTheProbe)
{
    // Given is the -srcaudio value, Probed tells whether the fake probe ran, and Note is the
    // joined notes expected.
    struct TCase
    {
        std::string Given, Options, Chain;
        bool Probed;
        std::string Note;
    };
    // "44100" lacks the channel count and "0:2" has a zero rate. Both are rejected with a note,
    // and the probe's 8000 Hz mono then shows in the chain, which proves the probe was read.
    const TCase Cases[] = {
        {"96000:8", "-oac lavc -lavcopts acodec=ac3", Norm(48000, "5.1"), false, ""},
        {"44100:6", "-oac mp3lame", Norm(44100, "stereo"), false, ""},
        {"44100", "-oac mp3lame", Norm(8000, "mono"), true,
         "-srcaudio 44100 is not RATE:CHANNELS: the input is read instead"},
        {"0:2", "-oac mp3lame", Norm(8000, "mono"), true,
         "-srcaudio 0:2 is not RATE:CHANNELS: the input is read instead"},
    };
    for (const TCase &C : Cases) {
        TMEncoderEnv Env;
        bool Probed = false;
        // Sets the flag each time it is called and always describes an 8000 Hz mono source, a
        // value no case passes by -srcaudio.
        Env.Probe = [&](const std::string &) {
            Probed = true;
            TMediaShape S;
            S.Ok = S.HasAudio = true;
            S.SampleRate = 8000;
            S.Channels = 1;
            return S;
        };
        const TMEncoderPlan Plan = TranslateMEncoderLine(
            Words("/v/s.mkv -af volnorm=1 -ovc copy " + C.Options + " -srcaudio " + C.Given + " -o /o/d.avi"), Env);
        EXPECT_EQ(ValueOf(Plan.Args, "-af"), C.Chain) << C.Given;
        EXPECT_EQ(Probed, C.Probed) << C.Given;
        EXPECT_EQ(Joined(Plan.Notes), C.Note) << C.Given;
    }
}

// The gain comes from a first pass that measures the range the run reads, as the run will hear it.
TEST(MEncoderLine, NormaliserGainComesFromTheMeasuredLoudness)
{
    // Measured holds one result per input in call order; nullopt stands for a failed measurement.
    // Passes holds the measuring lines expected, in order.
    struct TCase
    {
        const char *Name;
        std::string Inputs, Options;
        std::vector<std::optional<double>> Measured; // per input, in order
        std::string Chain;
        std::vector<std::string> Passes;
    };
    // A measuring pass starts like a run but without -progress.
    const std::string Pass = "-hide_banner -nostdin -nostats ";
    // The pass drops video, subtitles and data, fits the sound to 48000 stereo, runs ebur128 and
    // writes to the null muxer.
    const std::string Measure = " -vn -sn -dn -af aformat=sample_rates=48000:channel_layouts=stereo,ebur128 -f null -";
    // The gains match a target of -16: -26 gives +10.0 and -7.4 gives -8.6. -50 would need +34 but
    // is capped at 20.0, -16 needs none, and -70 counts as silent. For the join, the mean of -20
    // and -26 is -22.0, so the gain is +6.0. -ss goes before -i and -endpos becomes -t after it.
    const TCase Cases[] = {
        {"quiet speech is raised",
         "/v/s.mkv",
         "",
         {-26.0},
         Norm(48000, "stereo", "10.0"),
         {Pass + "-i /v/s.mkv" + Measure}},
        {"loud music is lowered",
         "/v/s.mkv",
         "",
         {-7.4},
         Norm(48000, "stereo", "-8.6"),
         {Pass + "-i /v/s.mkv" + Measure}},
        {"silence gets no gain", "/v/s.mkv", "", {-70.0}, Norm(), {Pass + "-i /v/s.mkv" + Measure}},
        {"very quiet sound is raised by 20 dB at most",
         "/v/s.mkv",
         "",
         {-50.0},
         Norm(48000, "stereo", "20.0"),
         {Pass + "-i /v/s.mkv" + Measure}},
        {"a failed measurement gives no gain",
         "/v/s.mkv",
         "",
         {std::nullopt},
         Norm(),
         {Pass + "-i /v/s.mkv" + Measure}},
        {"the range asked for is measured",
         "/v/s.mkv",
         "-ss 5 -endpos 10",
         {-16.0},
         Norm(),
         {Pass + "-ss 5 -i /v/s.mkv -t 10" + Measure}},
        // A join: the power mean of the inputs that are not silent (-20 and -26 dB give -22.0).
        {"a join is measured input by input",
         "/v/a.mkv /v/b.mkv /v/c.mkv",
         "",
         {-20.0, -70.0, -26.0},
         Norm(48000, "stereo", "6.0"),
         {Pass + "-i /v/a.mkv" + Measure, Pass + "-i /v/b.mkv" + Measure, Pass + "-i /v/c.mkv" + Measure}},
    };
    for (const TCase &C : Cases) {
        std::vector<std::string> Passes;
        TMEncoderEnv Env;
        Env.ConcatListPath = "/tmp/run/list.txt";
        Env.FileExists = [](const std::string &Path) { return StartsWith(Path, "/v/"); };
        // Joins the pass into one line and answers with the measurement of the same index. at()
        // throws if more passes are run than measurements were given.
        Env.MeasureLoudness = [&](const TArgs &Args) {
            std::string Line;
            for (const std::string &A : Args)
                Line += (Line.empty() ? "" : " ") + A;
            Passes.push_back(Line);
            return C.Measured.at(Passes.size() - 1);
        };
        // Inputs come first, so a join puts several paths before the options.
        const TArgs Args =
            TranslateMEncoderLine(
                Words(C.Inputs + " -af volnorm=1 -ovc copy -oac mp3lame " + C.Options + " -o /o/d.avi"), Env)
                .Args;
        EXPECT_EQ(ValueOf(Args, "-af"), C.Chain) << C.Name;
        EXPECT_EQ(Passes, C.Passes) << C.Name;
    }
}

TEST(MEncoderLine, AudioEncoderOptions)
{
    struct TCase
    {
        std::string Options;
        std::string Codec, Rate, Channels, Quality;
    };
    // lameopts mode=1 gives 2 channels and mode=3 gives 1; vbr=2 with q=3 gives -q:a 3 and no bit
    // rate. faac becomes aac, pcm becomes pcm_s16le, and plain lavc defaults to mp2 at 224k.
    const TCase Cases[] = {
        {"-oac mp3lame -lameopts aq=0:q=0:vbr=0:br=128:mode=1", "libmp3lame", "128k", "2", ""},
        {"-oac mp3lame -lameopts aq=0:q=0:vbr=0:br=1024:mode=3", "libmp3lame", "1024k", "1", ""},
        {"-oac mp3lame -lameopts vbr=2:q=3", "libmp3lame", "", "", "3"},
        {"-oac faac -faacopts mpeg=4:object=2:raw:br=128", "aac", "128k", "", ""},
        // A sample rate given as the AAC bit rate is no bit rate: the encoder's default serves.
        {"-oac faac -faacopts mpeg=4:object=2:raw:br=44100", "aac", "", "", ""},
        {"-oac pcm", "pcm_s16le", "", "", ""},
        {"-oac lavc", "mp2", "224k", "", ""},
        {"-oac lavc -lavcopts acodec=ac3:abitrate=192", "ac3", "192k", "", ""},
    };
    for (const TCase &C : Cases) {
        const TArgs Args = Translate("/v/s.avi -ovc copy " + C.Options + " -o /o/d.avi").Args;
        EXPECT_EQ(ValueOf(Args, "-c:a"), C.Codec) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-b:a"), C.Rate) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-ac"), C.Channels) << C.Options;
        EXPECT_EQ(ValueOf(Args, "-q:a"), C.Quality) << C.Options;
    }
}

TEST(MEncoderLine, Containers)
{
    struct TCase
    {
        std::string Options, Output;
        std::string Format; // "" when ffmpeg chooses by the extension
    };
    // With lavf and a .mp4 name, -f stays unset; plain -of mpeg gives vob. With no -of, a known
    // extension decides, and the unknown .xyz falls back to avi.
    const TCase Cases[] = {
        {"-of avi", "/o/d.avi", "avi"},
        {"-of lavf", "/o/d.mp4", ""},
        {"-of mpeg -mpegopts format=dvd", "/o/d.mpg", "dvd"},
        {"-of mpeg", "/o/d.mpg", "vob"},
        // Without -of MEncoder writes AVI; a name of another known container gets that container.
        {"", "/o/d.mp4", ""},
        {"", "/o/d.xyz", "avi"},
    };
    for (const TCase &C : Cases)
        EXPECT_EQ(ValueOf(Translate("/v/s.ts " + C.Options + " -ovc copy -o " + C.Output).Args, "-f"), C.Format)
            << C.Options << " " << C.Output;
}

// Checks both the value of -r and its place after the input.
TEST(MEncoderLine, InputFrameRateBecomesTheOutputRate)
{
    // -fps forces the input rate; ffmpeg reads real timestamps, so only the output rate follows it.
    TArgs Args = Translate("/v/s.ts -fps 25 -ovc lavc -o /o/d.avi").Args;
    EXPECT_EQ(ValueOf(Args, "-r"), "25");
    // -r must come after -i, so it acts as an output option and ffmpeg does not take it for the
    // input rate.
    EXPECT_EQ(std::find(Args.begin(), Args.end(), "-r") > std::find(Args.begin(), Args.end(), "-i"), true);
    // A decimal comma is read as a point, and -ofps wins over -fps.
    Args = Translate("/v/s.ts -fps 25 -ofps 29,97 -ovc lavc -o /o/d.avi").Args;
    EXPECT_EQ(ValueOf(Args, "-r"), "29.97");
}

TEST(MEncoderLine, WithoutARateThePictureKeepsTheSourcesTiming)
{
    // AVI holds one rate: every tick gets a frame. The MP4 family keeps each picture's own time;
    // H.264 counts it in the source's units so no two close frames fall on one tick.
    const struct
    {
        // Line is the MEncoder text, FpsMode is the -fps_mode expected ("" for none), and
        // SourceTimeBase says whether -enc_time_base -1 is expected.
        const char *Line;
        const char *FpsMode;
        bool SourceTimeBase;
    } Cases[] = {
        {"/v/s.mp4 -of avi -ovc x264 -x264encopts crf=22 -o /o/d.avi", "cfr", false},
        {"/v/s.mp4 -of lavf -ovc x264 -x264encopts crf=22 -o /o/d.mp4", "vfr", true},
        {"/v/s.mp4 -of lavf -ovc lavc -lavcopts vcodec=mpeg4:vqscale=3 -o /o/d.mp4", "vfr", false},
        {"/v/s.mp4 -of lavf -ofps 30 -ovc x264 -x264encopts crf=22 -o /o/d.mp4", "", false},
        {"/v/s.mp4 -of lavf -ovc copy -o /o/d.mp4", "", false},
    };
    for (const auto &C : Cases) {
        const TArgs Args = Translate(C.Line).Args;
        EXPECT_EQ(ValueOf(Args, "-fps_mode"), C.FpsMode) << C.Line;
        // Only x264 into an MP4-family file without -ofps gets the source time base; MPEG-4 in MP4
        // gets vfr without it.
        EXPECT_EQ(ValueOf(Args, "-enc_time_base"), C.SourceTimeBase ? "-1" : "") << C.Line;
    }
}

TEST(MEncoderLine, JoinListsEveryInputInOrder)
{
    // The inputs follow -o, and -noodml produces neither output nor a note.
    const TMEncoderPlan Plan = Translate("-oac copy -ovc copy -noodml -o /o/all.avi /v/a.avi /v/it's.avi /v/c.avi");
    EXPECT_EQ(Joined(Plan.Args), "-hide_banner -nostdin -nostats -progress pipe:3 -f concat -safe 0 -i "
                                 "/tmp/run/list.txt -c:v copy -c:a copy -sn -dn -y /o/all.avi");
    // Each path is single-quoted. The quote in it's is written as '\'' so that the list reads back
    // as the original name.
    EXPECT_EQ(Plan.ConcatList, "ffconcat version 1.0\nfile '/v/a.avi'\nfile '/v/it'\\''s.avi'\nfile '/v/c.avi'\n");
    // All three files are kept as inputs even though ffmpeg reads only the list.
    EXPECT_EQ(Plan.Inputs.size(), 3u);
}

TEST(MEncoderLine, JoinOfClipsThatDifferIsEncodedAgain)
{
    // a.avi: 160x120 at 25 fps with 96 kHz 5.1 sound; b.avi: 320x180 without sound; c.avi as a.avi.
    TMEncoderEnv Env;
    Env.ConcatListPath = "/tmp/run/list.txt";
    // Every clip is 1.5 s of mpeg4 at 25/1. b.avi is larger and silent, while the others carry 96
    // kHz 6-channel MP3.
    Env.Probe = [](const std::string &Path) {
        TMediaShape S;
        S.Ok = true;
        S.HasVideo = true;
        S.VideoCodec = "mpeg4";
        S.Width = Path == "/v/b.avi" ? 320 : 160;
        S.Height = Path == "/v/b.avi" ? 180 : 120;
        S.FrameRate = "25/1";
        S.HasAudio = Path != "/v/b.avi";
        S.AudioCodec = S.HasAudio ? "mp3" : "";
        S.SampleRate = S.HasAudio ? 96000 : 0;
        S.Channels = S.HasAudio ? 6 : 0;
        S.Duration = 1.5;
        return S;
    };
    const TMEncoderPlan Mixed =
        TranslateMEncoderLine(Words("-oac copy -ovc copy -noodml -o /o/all.avi /v/a.avi /v/b.avi"), Env);
    // A mixed join is built as one filter graph over the separate inputs instead of a concat list.
    const std::string Graph = ValueOf(Mixed.Args, "-filter_complex");
    EXPECT_NE(Graph.find("[1:v:0]scale="), std::string::npos) << Graph;
    // The second clip is scaled and padded into the first clip's 160x120 frame.
    EXPECT_NE(Graph.find("pad=160:120:"), std::string::npos) << "fitted into the first clip's frame: " << Graph;
    // The sound of the first clip is brought to 48000 stereo so all parts match.
    EXPECT_NE(Graph.find("[0:a:0]aformat=sample_rates=48000:channel_layouts=stereo[a0]"), std::string::npos) << Graph;
    // The silent clip gets generated silence as long as its probed duration, so picture and sound
    // stay aligned.
    EXPECT_NE(Graph.find("anullsrc=r=48000:cl=stereo,atrim=duration=1.5[a1]"), std::string::npos) << Graph;
    EXPECT_NE(Graph.find("[v0][a0][v1][a1]concat=n=2:v=1:a=1[v][a]"), std::string::npos) << Graph;
    // The copy request becomes an encoder matching the probed codecs: mpeg4 stays mpeg4, and MP3
    // sound goes to libmp3lame.
    EXPECT_EQ(ValueOf(Mixed.Args, "-c:v"), "mpeg4");
    EXPECT_EQ(ValueOf(Mixed.Args, "-c:a"), "libmp3lame");
    EXPECT_EQ(Mixed.Args.back(), "/o/all.avi");
    EXPECT_TRUE(Mixed.ConcatList.empty());

    // Clips alike are put one after the other unchanged.
    const TMEncoderPlan Alike =
        TranslateMEncoderLine(Words("-oac copy -ovc copy -noodml -o /o/all.avi /v/a.avi /v/c.avi"), Env);
    EXPECT_EQ(ValueOf(Alike.Args, "-c:v"), "copy");
    EXPECT_EQ(ValueOf(Alike.Args, "-i"), "/tmp/run/list.txt");

    // Another frame rate alone is enough to encode again: AVI holds one.
    const auto Probe = Env.Probe;
    Env.Probe = [&](const std::string &Path) {
        TMediaShape S = Probe(Path);
        if (Path == "/v/c.avi")
            S.FrameRate = "30000/1001";
        return S;
    };
    const TMEncoderPlan Rates =
        TranslateMEncoderLine(Words("-oac copy -ovc copy -noodml -o /o/all.avi /v/a.avi /v/c.avi"), Env);
    // Only the frame rate differs, and the graph still converts the odd clip to the first clip's
    // 25/1.
    EXPECT_NE(ValueOf(Rates.Args, "-filter_complex").find(",fps=25/1,"), std::string::npos);
}

TEST(MEncoderLine, X264WordsAreMappedOrReported)
{
    struct TCase
    {
        std::string Opts;
        std::string Params; // -x264-params, "" for none
        std::string Note;   // the one note, "" for none
    };
    // A leading "no" turns a known word off: nocabac gives cabac=0. An unknown or value-taking
    // word gets a note instead of being read as a negation. A missing or non-numeric value is also
    // reported and dropped.
    const TCase Cases[] = {
        {"nocabac:me_range=24:keyint_min=10", "cabac=0:merange=24:min-keyint=10", ""},
        {"nob_pyramid:mixed_refs", "b-pyramid=none:mixed-refs=1", ""},
        // A word x264 does not know is never read as another one ("noise_reduction" is not
        // "ise_reduction" switched off).
        {"noise_reduction=3:qp=20", "qp=20", "unknown -x264encopts option noise_reduction: ignored"},
        {"nofrobnicate:qp=20", "qp=20", "unknown -x264encopts option nofrobnicate: ignored"},
        {"noqp", "", "unknown -x264encopts option noqp: ignored"},
        {"subq", "", "-x264encopts subq needs a value: ignored"},
        {"bitrate=fast", "", "-x264encopts bitrate=fast is not a bit rate: ignored"},
    };
    for (const TCase &C : Cases) {
        const TMEncoderPlan Plan = Translate("/v/s.avi -nosound -ovc x264 -x264encopts " + C.Opts + " -o /o/d.avi");
        EXPECT_EQ(ValueOf(Plan.Args, "-x264-params"), C.Params) << C.Opts;
        EXPECT_EQ(Joined(Plan.Notes), C.Note) << C.Opts;
    }
    // profile is not passed in -x264-params but becomes -profile:v.
    EXPECT_EQ(ValueOf(Translate("/v/s.avi -ovc x264 -x264encopts profile=main -o /o/d.avi").Args, "-profile:v"),
              "main");
}

TEST(MEncoderLine, MissingInputOrOutputIsAnError)
{
    // The paths under /o/ are not inputs, so with no input the line fails.
    EXPECT_EQ(Translate("-oac copy -ovc copy -o /o/d.avi").Error, "No file given");
    // An empty output name must not make a file in the current folder.
    EXPECT_EQ(Translate("/v/s.avi -oac copy -ovc copy").Error, "No output file given (-o)");
    // A trailing -o with nothing after it counts the same as no -o at all.
    EXPECT_EQ(Translate("/v/s.avi -oac copy -ovc copy -o").Error, "No output file given (-o)");
}

TEST(MEncoderLine, UnknownOptionsAreReportedAndIgnored)
{
    // -sws 2 is known and produces no note. The unknown ones are reported in the order met,
    // command-line options first, then those inside -lavcopts.
    const TMEncoderPlan Plan =
        Translate("/v/s.avi -zoom -sws 2 -frobnicate 7 -oac copy -ovc lavc -lavcopts vcodec=mpeg4:"
                  "wibble=3 -xy /v/t.avi -o /o/d.avi");
    EXPECT_EQ(Plan.Inputs, (TArgs{"/v/s.avi", "/v/t.avi"})) << "a file after an unknown option stays an input";
    // ASSERT stops the test here, so the indexing below never runs past the notes.
    ASSERT_EQ(Plan.Notes.size(), 4u) << Joined(Plan.Notes);
    EXPECT_EQ(Plan.Notes[0], "unknown option -zoom: ignored");
    EXPECT_EQ(Plan.Notes[1], "unknown option -frobnicate 7: ignored");
    EXPECT_EQ(Plan.Notes[2], "unknown option -xy: ignored");
    EXPECT_EQ(Plan.Notes[3], "unknown -lavcopts option wibble: ignored");
}

TEST(MEncoderLine, MP4GetsCodecsItCanHold)
{
    struct TCase
    {
        std::string Options, Output;
        std::string VideoCodec, AudioCodec;
    };
    // In an MP4 file, wmv2 and wmav2 become mpeg4 and aac, and PCM becomes aac. The substitution
    // needs both -of lavf and an .mp4 name: a lavf .avi or an -of avi .mp4 keeps the codecs given.
    // Copy and ac3 stay as they are.
    const TCase Cases[] = {
        {"-of lavf -ovc lavc -lavcopts vcodec=wmv2 -oac lavc -lavcopts acodec=wmav2", "/o/d.mp4", "mpeg4", "aac"},
        {"-of lavf -ovc x264 -oac pcm", "/o/d.mp4", "libx264", "aac"},
        {"-of lavf -ovc lavc -lavcopts vcodec=wmv2 -oac pcm", "/o/d.avi", "wmv2", "pcm_s16le"},
        {"-of avi -ovc lavc -lavcopts vcodec=wmv2 -oac pcm", "/o/d.mp4", "wmv2", "pcm_s16le"},
        {"-of lavf -ovc copy -oac lavc -lavcopts acodec=ac3", "/o/d.mp4", "copy", "ac3"},
    };
    for (const TCase &C : Cases) {
        const TArgs Args = Translate("/v/s.avi " + C.Options + " -o " + C.Output).Args;
        EXPECT_EQ(ValueOf(Args, "-c:v"), C.VideoCodec) << C.Options << " " << C.Output;
        EXPECT_EQ(ValueOf(Args, "-c:a"), C.AudioCodec) << C.Options << " " << C.Output;
    }
}
