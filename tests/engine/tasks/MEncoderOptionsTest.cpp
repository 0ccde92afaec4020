// The options text of drv2.mv, compared character for character: its double blanks and the
// order of its fragments are what the MEncoder front end parses.
#include "engine/MEncoderOptions.h"

#include "tests/engine/tasks/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A source with both rates given: video 1500 and sound 128 kbit/s; the 128 is the br=128 that ends
// most expected MP3 options, since no case there sets an audio bit rate of its own.
const TSourceRates Known{true, 1500, true, 128};
// Value-initialised, so nothing about the source is known; the expected texts then fall back to
// defaults, such as vbitrate=5000 for the DVD target and vbitrate=800 with -srate 22050 for FLV.
const TSourceRates Unknown{};
// Same rates as Known plus a 1280x720 picture and a frame rate; the seventh value is the FrameRate
// field the ceiling test overwrites.
const TSourceRates Rate30{true, 1500, true, 128, 1280, 720, 30};
// At 60 frames a second this source is above the 30 that marks a high rate, so the Fragments cases
// expect crf=23:subq=4 at high quality where Rate30 keeps crf=22:subq=5.
const TSourceRates Rate60{true, 1500, true, 128, 1280, 720, 60};

// One whole-text case: the four values after Setup are passed straight to MEncoderOptions, and the
// result must equal Expected character for character.
struct TOptionsCase
{
    const char *Name;
    // Runs after the loop has set NTSC, so a case that sets its own Cinemascope replaces that
    // baseline.
    std::function<void(TVideoConvertProperties &)> Setup;
    // The source's extension: "ts" drops the -of part and "mkv" stands for a container with no
    // rate per stream, as the expected texts show.
    const char *Ext;
    TSourceRates Rates;
    // The processor count used when the properties set no threads; 4 shows as threads=4 in the
    // codec options, while 1 leaves the threads entry out, as in the MPEG-1 case.
    int Processors;
    // Includes the double blank after "-of avi" or "-of lavf" and the trailing blank; dropping
    // either makes the comparison fail.
    const char *Expected;
};

} // namespace

TEST(MEncoderOptions, WholeTextsByTarget)
{
    const TOptionsCase Cases[] = {
        {"defaults: AVI, H.264 at the source's frame rate, high quality, MP3", [](TVideoConvertProperties &) {}, "avi",
         Known, 4,
         "-af volnorm=1 -of avi  -ovc x264 -x264encopts "
         "b_pyramid=normal:threads=4:crf=22:subq=5:8x8dct:frameref=2:bframes=3:weight_b -oac mp3lame -lameopts "
         "aq=0:q=0:vbr=0:br=128 "},
        {"MPEG-4 with a frame rate: one -ofps, before the video part",
         [](TVideoConvertProperties &P) {
             // MPEG-4 with no bit rate set: the expected vqscale=3 is the quantiser for the
             // default high quality.
             P.SetVideoCodec(vcMP4);
             // The user's rate appears as one -ofps right after the volnorm filter and before -of,
             // not inside the codec options.
             P.SetFrameRate("29.97");
         },
         "avi", Known, 4,
         "-af volnorm=1 -ofps 29.97 -of avi  -ovc lavc -lavcopts "
         "vcodec=mpeg4:threads=4:mbd=2:trell:v4mv:last_pred=2:dia=-1:vmax_b_frames=2:vb_strategy=1:vqcomp=0.6:turbo:"
         "vqscale=3 -oac mp3lame -lameopts aq=0:q=0:vbr=0:br=128 "},
        {"stream copy of both",
         [](TVideoConvertProperties &P) {
             // With both streams copied, the text keeps -lameopts with br=128 and adds -fafmttag
             // 0x55 after -oac copy; no -of part is written.
             P.SetVideoCodec(vcCopy);
             P.SetAudioCodec(acCopy);
         },
         "avi", Known, 4, "-af volnorm=1 -ovc copy -oac copy -fafmttag 0x55 -lameopts aq=0:q=0:vbr=0:br=128 "},
        {"loudness normalisation turned off in the settings: no volnorm",
         [](TVideoConvertProperties &P) { P.SetNormaliseLoudness(false); }, "avi", Known, 4,
         "-of avi  -ovc x264 -x264encopts "
         "b_pyramid=normal:threads=4:crf=22:subq=5:8x8dct:frameref=2:bframes=3:weight_b -oac mp3lame -lameopts "
         "aq=0:q=0:vbr=0:br=128 "},
        {"transport stream source: no -of, its own frame rate", [](TVideoConvertProperties &) {}, "ts", Known, 4,
         "-af volnorm=1  -ovc x264 -x264encopts "
         "b_pyramid=normal:threads=4:crf=22:subq=5:8x8dct:frameref=2:bframes=3:weight_b -oac mp3lame -lameopts "
         "aq=0:q=0:vbr=0:br=128 "},
        {"XviD with AAC falls back to MP3 audio",
         [](TVideoConvertProperties &P) {
             // XviD at veqFast gives fixed_quant=5 with turbo and vhq=0, coarser than the
             // fixed_quant=3 written at high quality.
             P.SetVideoCodec(vcXVID);
             // AAC is not written for XviD: the audio part is mp3lame as in the defaults.
             P.SetAudioCodec(acAAC);
             P.SetVideoEncodeQuality(veqFast);
         },
         "avi", Known, 4,
         "-af volnorm=1 -of avi  -ovc xvid -xvidencopts fixed_quant=5:threads=4:turbo:vhq=0 -oac mp3lame "
         "-lameopts aq=0:q=0:vbr=0:br=128 "},
        // 8 kHz sound only for a source known to have a video bit rate that low: an unknown rate
        // (no information, or Matroska, which has no rate per stream) keeps the sound's rate.
        {"XviD without media information: default rate, the sound's own rate",
         [](TVideoConvertProperties &P) { P.SetVideoCodec(vcXVID); }, "avi", Unknown, 4,
         "-af volnorm=1 -of avi  -ovc xvid -xvidencopts "
         "fixed_quant=3:threads=4:vhq=2:bvhq=1:chroma_me:chroma_opt:quant_type=mpeg -oac mp3lame -lameopts "
         "aq=0:q=0:vbr=0:br=128 "},
        {"XviD from Matroska: no video bit rate, the sound's own rate",
         [](TVideoConvertProperties &P) { P.SetVideoCodec(vcXVID); }, "mkv", TSourceRates{true, 0, true, 0}, 4,
         "-af volnorm=1 -of avi  -ovc xvid -xvidencopts "
         "fixed_quant=3:threads=4:vhq=2:bvhq=1:chroma_me:chroma_opt:quant_type=mpeg -oac mp3lame -lameopts "
         "aq=0:q=0:vbr=0:br=128 "},
        {"XviD from a source of 20 kbit/s: 8 kHz", [](TVideoConvertProperties &P) { P.SetVideoCodec(vcXVID); }, "avi",
         TSourceRates{true, 20, true, 32}, 4,
         "-af volnorm=1 -of avi  -ovc xvid -xvidencopts "
         "fixed_quant=3:threads=4:vhq=2:bvhq=1:chroma_me:chroma_opt:quant_type=mpeg -srate 8000  -oac mp3lame "
         "-lameopts "
         "aq=0:q=0:vbr=0:br=32 "},
        {"MPEG-2 in MP4, NTSC, own bit rate, normal quality",
         [](TVideoConvertProperties &P) {
             // The MP4 target writes -of lavf; the NTSC baseline here adds -ofps 30000/1001
             // because the codec is MPEG-2.
             P.SetConvertType(vctMP4);
             P.SetVideoCodec(vcMP2);
             P.SetCinemascope(csNTSC);
             P.SetVideoEncodeQuality(veqNormal);
             // A set rate of 4000 is written as vbitrate=4000 with vratetol=400, a tenth of it;
             // the 500 cases below show the same tenth, vratetol=50.
             P.SetVideoBitrate(4000);
         },
         "avi", Known, 4,
         "-af volnorm=1  -ofps 30000/1001 -of lavf  -ovc lavc -lavcopts "
         "vcodec=mpeg2video:threads=4:vbitrate=4000:vratetol=400 "
         "-oac mp3lame -lameopts aq=0:q=0:vbr=0:br=128 "},
        {"MPEG-1, PAL, very high quality",
         [](TVideoConvertProperties &P) {
             // MPEG-1 at PAL gets -ofps 25; with one processor and no threads set, no threads
             // entry appears in the lavc options.
             P.SetVideoCodec(vcMP1);
             P.SetCinemascope(csPAL);
             // Very high quality for MPEG-1 fixes vbitrate=8000 under a vrc_maxrate of 9800,
             // whatever the source's 1500.
             P.SetVideoEncodeQuality(veqVeryHigh);
         },
         "avi", Known, 1,
         "-af volnorm=1 -ofps 25 -of avi  -ovc lavc -lavcopts "
         "vcodec=mpeg1video:vrc_buf_size=1835:vrc_maxrate=9800:vbitrate=8000:keyint=15:trell:mbd=2:precmp=2:subcmp=2:"
         "cmp=2:dia=-10:predia=-10:cbp:mv0:vqmin=1:lmin=1:dc=10:vstrict=0 -oac mp3lame -lameopts "
         "aq=0:q=0:vbr=0:br=128 "},
        {"WMV codec in AVI takes no threads",
         [](TVideoConvertProperties &P) {
             // The wmv2 options carry no threads entry even though threads are set to 3.
             P.SetVideoCodec(vcWMV);
             P.SetThreads(3);
         },
         "avi", Known, 4,
         "-af volnorm=1 -of avi  -ovc lavc -lavcopts vcodec=wmv2 -oac mp3lame -lameopts "
         "aq=0:q=0:vbr=0:br=128 "},
        {"everything set: volume, frame rate, threads, resize, resampled mono MP3",
         [](TVideoConvertProperties &P) {
             // Volume 5 adds a second -af volume=5 after volnorm; both filters stay separate
             // options.
             P.SetVolume(5);
             P.SetFrameRate("30");
             // Three threads from the properties replace the processor count of 4 in threads=3.
             P.SetThreads(3);
             P.SetVideoEncodeQuality(veqVeryHigh);
             // The resize is written last, as -vf scale=640:480,harddup.
             P.SetResize("640x480");
             // A sample rate of 96000 comes out as -srate 48000 with lavcresample=48000.
             P.SetAudioSampleRate(96000);
             // One channel gives mode=3 in the LAME options; with the source's sound rate of 2000
             // the expected text writes br=1024.
             P.SetAudioChannels(1);
         },
         "avi", TSourceRates{true, 1500, true, 2000}, 4,
         "-af volnorm=1 -af volume=5 -ofps 30 -of avi  -ovc x264 -x264encopts "
         "b_pyramid=normal:threads=3:crf=18:subq=7:partitions=all:8x8dct:me=umh:frameref=5:bframes=3:weight_b -oac "
         "mp3lame -srate 48000 -af lavcresample=48000 -lameopts aq=0:q=0:vbr=0:br=1024:mode=3 -vf "
         "scale=640:480,harddup "},
        {"MPEG, PAL, source above the DVD maximum",
         [](TVideoConvertProperties &P) {
             // The DVD target puts -ovc, -oac and -of mpeg with format=dvd first, then the lavc
             // options, then -ofps and the scale filter.
             P.SetConvertType(vctMPEG);
             // PAL gives -ofps 25 and scale=720:576; the source's 12000 is written as
             // vbitrate=9800, the same as vrc_maxrate.
             P.SetCinemascope(csPAL);
         },
         "avi", TSourceRates{true, 12000, true, 128}, 1,
         "-af volnorm=1 -ovc lavc -oac lavc -of mpeg -mpegopts format=dvd -srate 48000 -af lavcresample=48000 "
         "-lavcopts vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=9800:vbitrate=9800:keyint=15:vstrict=0:acodec=ac3:"
         "abitrate=192 -ofps 25 -vf scale=720:576,harddup "},
        {"MPEG, NTSC, threads whatever the codec, no media information",
         [](TVideoConvertProperties &P) {
             // With no media information the DVD target writes vbitrate=5000; NTSC gives
             // 30000/1001 and scale=720:480.
             P.SetConvertType(vctMPEG);
             P.SetCinemascope(csNTSC);
             // The copy codec is ignored here: the video codec is still mpeg2video.
             P.SetVideoCodec(vcCopy);
             // The threads entry goes last, after abitrate=192, rather than after vcodec as in the
             // AVI texts.
             P.SetThreads(2);
         },
         "avi", Unknown, 4,
         "-af volnorm=1 -ovc lavc -oac lavc -of mpeg -mpegopts format=dvd -srate 48000 -af lavcresample=48000 "
         "-lavcopts vcodec=mpeg2video:vrc_buf_size=1835:vrc_maxrate=9800:vbitrate=5000:keyint=15:vstrict=0:acodec=ac3:"
         "abitrate=192:threads=2 -ofps 30000/1001 -vf scale=720:480,harddup "},
        {"WMV target", [](TVideoConvertProperties &P) { P.SetConvertType(vctWMV); }, "avi", Known, 4,
         "-af volnorm=1 -of lavf  -ovc lavc -oac lavc -lavcopts vcodec=wmv2:acodec=wmav2 "},
        {"FLV target without media information", [](TVideoConvertProperties &P) { P.SetConvertType(vctFLV); }, "mp4",
         Unknown, 4,
         "-af volnorm=1 -of lavf  -ovc lavc -lavcopts vcodec=flv:vbitrate=800 -oac mp3lame -ofps 25 -srate 22050 "},
        {"targets without MEncoder options get only the filters",
         [](TVideoConvertProperties &P) {
             // A target with no encoder options of its own gets only the filter parts: volnorm and
             // the rotation.
             P.SetConvertType(vctJoin);
             P.SetRotate(1);
         },
         "avi", Known, 4, "-af volnorm=1 -vf rotate=1 "},
    };
    for (const TOptionsCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Fresh properties each round, so no setting carries over from the case before.
        TVideoConvertProperties Prop;
        // An NTSC baseline for all cases; it shows only where a broadcast rate or DVD size is
        // written, as 30000/1001 and 720:480.
        Prop.SetCinemascope(csNTSC);
        Case.Setup(Prop);
        EXPECT_EQ(MEncoderOptions(Prop, Case.Ext, Case.Rates, Case.Processors), QString::fromLatin1(Case.Expected));
    }
}

// Checks one fragment per case rather than the whole text, with "avi" as the extension for every
// case.
TEST(MEncoderOptions, Fragments)
{
    const struct
    {
        const char *Name;
        std::function<void(TVideoConvertProperties &)> Setup;
        TSourceRates Rates;
        // An empty Expected is contained in any text, so such a case checks only its Absent
        // fragment.
        const char *Expected; // a fragment the text must contain
        // Empty means no absence check: the loop tests only its first character.
        const char *Absent;   // a fragment it must not contain (may be empty)
    } Cases[] = {
        // Without a bit rate, H.264 runs at the constant quality of the mark; a slow source gets
        // a coarser one.
        {"slow source at high quality", [](TVideoConvertProperties &) {}, TSourceRates{true, 200, true, 64},
         ":crf=27:", ":crf=22"},
        {"slow source at very high quality", [](TVideoConvertProperties &P) { P.SetVideoEncodeQuality(veqVeryHigh); },
         TSourceRates{true, 200, true, 64}, ":crf=23:", ":qp="},
        {"slow source at normal quality", [](TVideoConvertProperties &P) { P.SetVideoEncodeQuality(veqNormal); },
         TSourceRates{true, 200, true, 64}, ":crf=30 ", ":qp="},
        {"unknown source at high quality", [](TVideoConvertProperties &) {}, Unknown, ":crf=22:", ":crf=27"},
        // "Low" is a coarser rate factor with the analysis of "Normal", never less analysis (a
        // flat picture then came out larger than at "Normal").
        {"low quality", [](TVideoConvertProperties &P) { P.SetVideoEncodeQuality(veqFast); }, Known, ":crf=28 ",
         ":subq="},
        // Matroska gives no rate per stream: no rate is no low rate.
        {"video of no rate at very high quality",
         [](TVideoConvertProperties &P) { P.SetVideoEncodeQuality(veqVeryHigh); }, TSourceRates{true, 0, true, 0},
         ":crf=18:", ":crf=23"},
        {"a set bit rate is no constant quality", [](TVideoConvertProperties &P) { P.SetVideoBitrate(2000); }, Known,
         "", ":crf="},
        // A picture kept above 30 frames a second: a step coarser and lighter analysis below
        // "Very high"; a rate the user sets, or a ceiling of 30, is no high rate.
        {"60 fps at high quality", [](TVideoConvertProperties &) {}, Rate60,
         ":crf=23:subq=4:8x8dct:frameref=1:", ":crf=22"},
        {"60 fps at very high quality", [](TVideoConvertProperties &P) { P.SetVideoEncodeQuality(veqVeryHigh); },
         Rate60, ":crf=18:subq=7:", ":crf=19"},
        {"60 fps at a rate set to 60", [](TVideoConvertProperties &P) { P.SetFrameRate(QStringLiteral("60")); }, Rate60,
         ":crf=22:subq=5:", ":crf=23"},
        {"60 fps into a home DVD player's 30", [](TVideoConvertProperties &P) { P.SetConvertType(vctHomeDVD); }, Rate60,
         ":crf=22:", ":crf=23"},
        {"30 fps at high quality", [](TVideoConvertProperties &) {}, Rate30, ":crf=22:subq=5:", ":crf=23"},
        // MPEG-4 Part 2 without a bit rate: a fixed quantiser by mark, never the source's rate.
        {"MPEG-4 at very high quality",
         [](TVideoConvertProperties &P) {
             // Very high quality with MPEG-4 and no bit rate gives vqscale=2, one finer than the
             // default high quality's 3.
             P.SetVideoCodec(vcMP4);
             P.SetVideoEncodeQuality(veqVeryHigh);
         },
         Known, ":vqscale=2 ", "vbitrate"},
        {"MPEG-4 at normal quality",
         [](TVideoConvertProperties &P) {
             // At normal quality vqscale=4 follows the threads entry directly, with none of the
             // analysis options of high quality.
             P.SetVideoCodec(vcMP4);
             P.SetVideoEncodeQuality(veqNormal);
         },
         Known, "vcodec=mpeg4:threads=4:vqscale=4 ", "vbitrate"},
        {"MPEG-4 with a set bit rate",
         [](TVideoConvertProperties &P) {
             P.SetVideoCodec(vcMP4);
             // A set rate replaces the quantiser: vbitrate=2500 and no vqscale.
             P.SetVideoBitrate(2500);
         },
         Known, ":vbitrate=2500:", "vqscale"},
        {"XviD at high quality", [](TVideoConvertProperties &P) { P.SetVideoCodec(vcXVID); }, Known,
         "-xvidencopts fixed_quant=3:", "bitrate="},
        {"rotate 4 with deinterlace",
         [](TVideoConvertProperties &P) {
             // Rotation 4 is written as rotate=flip.
             P.SetRotate(4);
             // Deinterlacing comes first in the same -vf list, as filmdint before the rotation.
             P.SetDeinterlace(true);
         },
         Known, "-vf filmdint,rotate=flip ", ""},
        {"rotate 5", [](TVideoConvertProperties &P) { P.SetRotate(5); }, Known, "-vf rotate=flip,mirror ", ""},
        {"rotate 6", [](TVideoConvertProperties &P) { P.SetRotate(6); }, Known, "-vf rotate=mirror ", ""},
        {"rotate 0", [](TVideoConvertProperties &P) { P.SetRotate(0); }, Known, "-vf rotate=0 ", ""},
        {"no rotation", [](TVideoConvertProperties &) {}, Known, "", "-vf"},
        {"one side of a source of unknown size: no resize", [](TVideoConvertProperties &P) { P.SetResize("x480"); },
         Known, "", "scale="},
        // One side keeps the source's shape: even, at least 16 pixels.
        {"width of a 16:9 source", [](TVideoConvertProperties &P) { P.SetResize("640x0"); },
         TSourceRates{true, 1500, true, 128, 1920, 1080}, "scale=640:360,harddup", ""},
        {"height of a 4:3 source", [](TVideoConvertProperties &P) { P.SetResize("x240"); },
         TSourceRates{true, 1500, true, 128, 640, 480}, "scale=320:240,harddup", ""},
        {"odd result made even", [](TVideoConvertProperties &P) { P.SetResize("100x0"); },
         TSourceRates{true, 1500, true, 128, 321, 241}, "scale=100:76,", ""},
        {"a very wide source keeps 16 lines", [](TVideoConvertProperties &P) { P.SetResize("64x0"); },
         TSourceRates{true, 1500, true, 128, 4000, 100}, "scale=64:16,", ""},
        {"stereo MP3", [](TVideoConvertProperties &P) { P.SetAudioChannels(2); }, Known, "br=128:mode=1 ", ""},
        {"AC3 audio", [](TVideoConvertProperties &P) { P.SetAudioCodec(acAC3); }, Known,
         "-oac lavc -lavcopts acodec=ac3 -lameopts aq=0:q=0:vbr=0:br=128 ", ""},
        {"PCM audio resampled",
         [](TVideoConvertProperties &P) {
             // PCM is written as -oac pcm, and the sample rate adds both -srate and lavcresample.
             P.SetAudioCodec(acPCM);
             P.SetAudioSampleRate(22050);
         },
         Known, "-oac pcm -srate 22050 -af lavcresample=22050 -lameopts", ""},
        {"WMA audio", [](TVideoConvertProperties &P) { P.SetAudioCodec(acWMA); }, Known,
         "-oac lavc -lavcopts acodec=wmav2 -lameopts", ""},
        {"AAC audio", [](TVideoConvertProperties &P) { P.SetAudioCodec(acAAC); }, Known,
         "-oac faac -faacopts mpeg=4:object=2:raw:br=128 -lameopts", "-srate"},
        {"AAC with a sample rate keeps its bit rate and resamples",
         [](TVideoConvertProperties &P) {
             // The bit rate stays br=128 from the source while -srate 44100 and lavcresample=44100
             // follow the faac options.
             P.SetAudioCodec(acAAC);
             P.SetAudioSampleRate(44100);
         },
         Known, "-oac faac -faacopts mpeg=4:object=2:raw:br=128 -srate 44100 -af lavcresample=44100 -lameopts", ""},
        // A bit rate the user sets is the one written, in place of the quantiser or the source's rate.
        {"H.264 at the user's rate", [](TVideoConvertProperties &P) { P.SetVideoBitrate(500); }, Known,
         ":bitrate=500:", ":qp="},
        {"XviD at the user's rate",
         [](TVideoConvertProperties &P) {
             P.SetVideoCodec(vcXVID);
             P.SetVideoBitrate(500);
         },
         Known, "bitrate=500:", "bitrate=1500"},
        {"MPEG-4 at the user's rate, narrow tolerance",
         [](TVideoConvertProperties &P) {
             // At 500 the rate tolerance is vratetol=50, a tenth of the rate, and the source's
             // 1500 is not written.
             P.SetVideoCodec(vcMP4);
             P.SetVideoBitrate(500);
         },
         Known, ":vbitrate=500:vratetol=50 ", "vbitrate=1500"},
        {"WMV codec at the user's rate",
         [](TVideoConvertProperties &P) {
             P.SetVideoCodec(vcWMV);
             P.SetVideoBitrate(500);
         },
         Known, "vcodec=wmv2:vbitrate=500:vratetol=50 ", ""},
        {"WMV target at the user's rate",
         [](TVideoConvertProperties &P) {
             // The WMV target puts the set rate after both codecs:
             // vcodec=wmv2:acodec=wmav2:vbitrate=500:vratetol=50.
             P.SetConvertType(vctWMV);
             P.SetVideoBitrate(500);
         },
         Known, "vcodec=wmv2:acodec=wmav2:vbitrate=500:vratetol=50 ", ""},
        {"DVD at the user's rate, within what players read",
         [](TVideoConvertProperties &P) {
             // The DVD target writes no more than 9800, so a set 20000 comes out as vbitrate=9800.
             P.SetConvertType(vctMPEG);
             P.SetVideoBitrate(20000);
         },
         Known, ":vbitrate=9800:", ""},
        {"threads from the properties beat the processor count", [](TVideoConvertProperties &P) { P.SetThreads(7); },
         Known, ":threads=7:", ":threads=4"},
        {"one processor and automatic threads: none", [](TVideoConvertProperties &) {}, Known, "", ":threads="},
        {"negative volume", [](TVideoConvertProperties &P) { P.SetVolume(-3); }, Known, "-af volume=-3 ", ""},
        {"home DVD and web video use the AVI video and audio parts",
         [](TVideoConvertProperties &P) { P.SetConvertType(vctWebVideo); }, Known, "-of lavf  -ovc x264", ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TVideoConvertProperties Prop;
        Case.Setup(Prop);
        // Only the case named "one processor..." runs with one processor; renaming it changes its
        // processor count and the case then fails.
        const int Processors = QString::fromLatin1(Case.Name).startsWith("one processor") ? 1 : 4;
        const QString Text = MEncoderOptions(Prop, "avi", Case.Rates, Processors);
        EXPECT_TRUE(Text.contains(QString::fromLatin1(Case.Expected))) << Text.toStdString();
        // An empty Absent skips the check, since any text contains the empty string.
        if (*Case.Absent) {
            EXPECT_FALSE(Text.contains(QString::fromLatin1(Case.Absent))) << Text.toStdString();
        }
        // Every text ends with a blank, so further options can be appended without a separator.
        EXPECT_TRUE(Text.endsWith(u' ')) << Text.toStdString();
    }
}

TEST(MEncoderOptions, FrameRateOccursOnce)
{
    // Covers every codec including copy: a rate the user sets is written once for each of them.
    for (TVideoCodec Codec : {vcMP4, vc264, vcMP2, vcMP1, vcXVID, vcWMV, vcCopy}) {
        SCOPED_TRACE(Codec);
        TVideoConvertProperties Prop;
        Prop.SetVideoCodec(Codec);
        // 29.97 must appear as one -ofps directly after the volnorm filter, whatever the codec.
        Prop.SetFrameRate("29.97");
        const QString Text = MEncoderOptions(Prop, "avi", Known, 4);
        EXPECT_EQ(Text.count("-ofps"), 1) << Text.toStdString();
        EXPECT_TRUE(Text.startsWith("-af volnorm=1 -ofps 29.97 ")) << Text.toStdString();
        // Without a frame rate only MPEG-1 and MPEG-2 get one, a broadcast rate; the others
        // keep the source's.
        Prop.SetFrameRate(QString());
        // Clearing the rate keeps the same properties and Known source; only MPEG-2 and MPEG-1
        // then get an -ofps.
        EXPECT_EQ(MEncoderOptions(Prop, "avi", Known, 4).count("-ofps"), Codec == vcMP2 || Codec == vcMP1 ? 1 : 0);
    }
}

TEST(MEncoderOptions, FrameRateWithinTheTargetsCeiling)
{
    // The home DVD players play up to 30 frames per second: a faster source is thinned by a
    // whole factor, so the kept frames stay evenly spaced; AVI and MP4 keep any rate.
    const struct
    {
        TVideoConvertType Type;
        // The source's frame rate; 0 stands for an unknown rate and gives no -ofps.
        double Source;
        // The expected argument of -ofps, checked with the trailing blank so "30" does not also
        // match "30000/1001".
        const char *Rate; // "" for no -ofps
    } Cases[] = {
        {vctHomeDVD, 60, "30"},
        {vctHomeDVD, 50, "25"},
        {vctHomeDVD, 59.94, "30000/1001"},
        {vctHomeDVD, 120, "30"},
        {vctHomeDVD, 48, "24"},
        {vctHomeDVD, 30, ""},
        {vctHomeDVD, 29.97, ""},
        {vctHomeDVD, 0, ""},
        {vctAVI, 60, ""},
        {vctMP4, 120, ""},
        // A slide show of one frame a second (an edit list's stills came out a second short or
        // two seconds long at their own rate) is written at 25.
        {vctAVI, 1, "25"},
        {vctMP4, 4.9, "25"},
        {vctMP4, 5, ""},
    };
    // Worked: 60 and 120 become 30 (halved and quartered), 50 becomes 25, 48 becomes 24, 59.94
    // becomes 30000/1001; 30 and 29.97 are within the ceiling and get no -ofps. For AVI and MP4
    // only rates below 5, such as 1 and 4.9, become 25.
    for (const auto &C : Cases) {
        SCOPED_TRACE(QStringLiteral("%1 fps to type %2").arg(C.Source).arg(int(C.Type)).toStdString());
        TVideoConvertProperties Prop;
        Prop.SetConvertType(C.Type);
        // Copies Known so only the frame rate differs from case to case.
        TSourceRates Rates = Known;
        Rates.FrameRate = C.Source;
        // The extension is mp4 in every case; the target comes from the convert type alone.
        const QString Text = MEncoderOptions(Prop, "mp4", Rates, 4);
        if (*C.Rate) {
            EXPECT_TRUE(Text.contains(QStringLiteral("-ofps %1 ").arg(QLatin1String(C.Rate)))) << Text.toStdString();
            EXPECT_EQ(Text.count("-ofps"), 1);
        } else {
            EXPECT_FALSE(Text.contains("-ofps")) << Text.toStdString();
        }
        // A rate of the user's is taken as it is.
        Prop.SetFrameRate("50");
        // A user's 50 is written once even for the home DVD target with a 60 fps source, above the
        // 30 ceiling.
        EXPECT_EQ(MEncoderOptions(Prop, "mp4", Rates, 4).count("-ofps 50 "), 1);
    }
}

// Estimates a video rate in kbit/s from the overall rate, or from the file's size and duration
// less the sound's rate.
TEST(SourceRates, VideoRateOfAContainerWithoutOne)
{
    const struct
    {
        // The container's overall rate in kbit/s; when nonzero the expected result is this value.
        int Overall;
        qint64 Bytes;
        double Seconds;
        // The sound's rate in kbit/s, subtracted from the size-based estimate; Expected is the
        // video rate in kbit/s.
        int Audio, Expected;
    } Cases[] = {
        {0, 1250000, 10, 0, 1000},    // 1 MB over 10 s: 1000 kbit/s
        {0, 1250000, 10, 128, 872},   // less the sound's known rate
        {2000, 1250000, 10, 0, 2000}, // the container's overall rate first
        {0, 1250000, 10, 1000, 750},  // sound as large as the whole: most of it is the picture
        {0, 1250000, 0.5, 0, 0},      // no duration to go by
        {0, 0, 10, 0, 0},             // no size either
    };
    // Worked: 1250000 bytes over 10 s is 10000000 bits in 10 s, 1000 kbit/s; less 128 gives 872. A
    // sound rate of 1000 gives 750 rather than 0; 0.5 s and zero bytes give 0.
    for (const auto &C : Cases)
        EXPECT_EQ(EstimatedVideoKbps(C.Overall, C.Bytes, C.Seconds, C.Audio), C.Expected)
            << C.Overall << " " << C.Bytes << " " << C.Seconds << " " << C.Audio;
}
