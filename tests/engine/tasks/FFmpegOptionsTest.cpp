// The options text of drv.mv by target, and the device settings it writes into the properties.
#include "engine/VideoTaskFF.h"

#include "tests/engine/tasks/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Read rates: 1500 becomes "-b 1500k" and 128 becomes "-ab 128k" where the target writes them.
const TSourceRates Known{true, 1500, true, 128};
// Nothing read, so each target falls back to its own rate: WMV writes 9000k and capped targets
// their cap.
const TSourceRates Unknown{};

// The x264 block shared by the device presets, placed between the frame size and "-b"; its leading
// and trailing spaces are part of the expected text.
const char X264[] = " -vcodec libx264 -refs 1 -subq 6 -me_range 21 -g 300 -qcomp 0.7 -qmax 51 ";

// Turns UTF-8 literals into QString so expected texts can be joined with +.
QString L(const char *Text)
{
    return QString::fromUtf8(Text);
}

} // namespace

// FFmpegOptions(Prop, rates, pass) returns the options that go between input and output. Rows hold
// the whole text, so every space counts, including the double spaces some presets leave.
TEST(FFmpegOptions, WholeTextsByTarget)
{
    const struct
    {
        const char *Name;
        std::function<void(TVideoConvertProperties &)> Setup;
        TSourceRates Rates;
        int Pass;
        QString Expected;
    } Cases[] = {
        // A wmv, mts or m2ts source handed over by the MEncoder task: the chosen codecs, at the
        // source's frame rate unless one is chosen.
        {"AVI with the default codecs", [](TVideoConvertProperties &) {}, Known, 0,
         L("-f avi -vcodec libx264 -acodec libmp3lame -ab 128k -b 1500k ")},
        {"AVI louder, MPEG-4 and AC3 at a chosen frame rate",
         [](TVideoConvertProperties &P) {
             // A volume of 30 dB becomes "-vol 8095", since 256 × 10^(30/20) ≈ 8095.4 rounds to
             // 8095. The same rule gives 81 for -10 dB and 511 for 6 dB.
             P.SetVolume(30);
             P.SetVideoCodec(vcMP4);
             P.SetAudioCodec(acAC3);
             // The chosen frame rate is appended as "-r 29.97" after the bit rate.
             P.SetFrameRate("29.97");
         },
         Known, 0,
         L("-vol 8095 -f avi -vcodec mpeg4 -me_method epzs -me_range 16 -mbd 1 -qns 0 -g 250  -bf 0 -acodec ac3 "
           "-ab 128k -b 1500k -r 29.97 ")},
        {"AVI copying both",
         [](TVideoConvertProperties &P) {
             P.SetVideoCodec(vcCopy);
             P.SetAudioCodec(acCopy);
         },
         Known, 0, L("-f avi -vcodec copy -acodec copy -ab 128k -b 1500k ")},
        {"WMV at a chosen frame rate",
         [](TVideoConvertProperties &P) {
             P.SetConvertType(vctWMV);
             P.SetFrameRate("15");
         },
         Known, 0, L("-f asf -vcodec wmv2 -acodec wmav2 -b 1500k -r 15 ")},
        {"MPEG NTSC: no bit rate, the DVD frame size and frame rate",
         [](TVideoConvertProperties &P) {
             P.SetConvertType(vctMPEG);
             // NTSC or PAL picks the DVD preset and its frame size, 720x480 or 720x576. No bit
             // rate is written and the chosen frame rate 15 is dropped.
             P.SetCinemascope(csNTSC);
             P.SetFrameRate("15");
         },
         Known, 0, L("-target ntsc-dvd -s 720x480 ")},
        {"MPEG PAL",
         [](TVideoConvertProperties &P) {
             P.SetConvertType(vctMPEG);
             P.SetCinemascope(csPAL);
         },
         Known, 0, L("-target pal-dvd -s 720x576 ")},
        {"WMV without media information", [](TVideoConvertProperties &P) { P.SetConvertType(vctWMV); }, Unknown, 0,
         L("-f asf -vcodec wmv2 -acodec wmav2 -b 9000k ")},
        {"FLV", [](TVideoConvertProperties &P) { P.SetConvertType(vctFLV); }, Known, 0, L("-ar 22050 -b 1500k ")},
        {"HD video, first pass, the codec shown", [](TVideoConvertProperties &P) { P.SetConvertType(vctHDVideo); },
         Known, 1, L("-vcodec libx264 -ar 44100 -r 25 -b 1500k  -pass 1 ")},
        {"HD video, second pass, resized, XviD at the user's bit rate",
         [](TVideoConvertProperties &P) {
             P.SetConvertType(vctHDVideo);
             P.SetResize("1280x720");
             P.SetVideoCodec(vcXVID);
             // In HD the pass is written as "-pass N" and the resize is appended last as "-s
             // 1280x720". The user's 700 gives "-b 700k" and "-bt 70k", a tenth of it.
             P.SetVideoBitrate(700);
         },
         Known, 2, L("-vcodec libxvid -ar 44100 -r 25 -b 700k -bt 70k  -pass 2 -s 1280x720 ")},
        {"HD video of a copy: two passes need an encoder",
         [](TVideoConvertProperties &P) {
             P.SetConvertType(vctHDVideo);
             // Copy cannot run two passes, so the MPEG-4 option block is written in its place.
             P.SetVideoCodec(vcCopy);
         },
         Known, 1,
         L("-vcodec mpeg4 -me_method epzs -me_range 16 -mbd 1 -qns 0 -g 250  -bf 0 -ar 44100 -r 25 -b 1500k  -pass "
           "1 ")},
        {"3GP: the preset's bit rate stops the default one",
         [](TVideoConvertProperties &P) { P.SetConvertType(vct3GP); }, Known, 0,
         L("-s qcif -r 12 -ac 1 -ar 8000 -b 160k -ab 12.2k ")},
        {"MP3: no bit rate, a resize still counts",
         [](TVideoConvertProperties &P) {
             P.SetConvertType(vctMP3);
             // MP3 drops the video with -vn and writes no bit rate, yet the resize is still
             // appended at the end.
             P.SetResize("640x480");
         },
         Known, 0, L("-vn -acodec libmp3lame -s 640x480 ")},
        // An unknown rate (a container without one, unread media information) stays within the cap.
        {"iPod without media information", [](TVideoConvertProperties &P) { P.SetConvertType(vct_iPod); }, Unknown, 0,
         L("-f mp4 -aspect 4:3 -s 320x240") + L(X264) + L(" -b 360k   -s 320x240 ")},
        {"iPhone, Matroska source of no rate", [](TVideoConvertProperties &P) { P.SetConvertType(vct_iPhone); },
         TSourceRates{true, 0, true, 0}, 0, L("-f mp4 -s 480x320") + L(X264) + L(" -b 720k   -s 480x320 ")},
        {"iPod capped at 360", [](TVideoConvertProperties &P) { P.SetConvertType(vct_iPod); }, Known, 0,
         L("-f mp4 -aspect 4:3 -s 320x240") + L(X264) + L(" -b 360k   -s 320x240 ")},
        {"iPhone below its cap", [](TVideoConvertProperties &P) { P.SetConvertType(vct_iPhone); },
         TSourceRates{true, 500, true, 128}, 0, L("-f mp4 -s 480x320") + L(X264) + L(" -b 500k   -s 480x320 ")},
        {"device 1 (iPhone), source at 500", [](TVideoConvertProperties &P) { P.SetConvertTypeStr("dev:1"); },
         TSourceRates{true, 500, true, 128}, 0, L("-f mp4 -s 480x320") + L(X264) + L(" -b 500k  ")},
        {"device with volume, XBox capped at 1440",
         [](TVideoConvertProperties &P) {
             // This preset is capped at 1440, so a source read at 1500 is lowered to the cap. The
             // volume option comes first: -10 dB gives 81.
             P.SetConvertTypeStr("dev:15");
             P.SetVolume(-10);
         },
         Known, 0, L("-vol 81 -f mp4 -s 640x480") + L(X264) + L(" -b 1440k  ")},
        // The volume in dB becomes a linear factor of 256: -10 dB was -85 (inverted sound) and
        // -7.5 dB was 0 (silence); the lowest volume stays audible.
        {"device with a loud volume",
         [](TVideoConvertProperties &P) {
             P.SetConvertTypeStr("dev:15");
             P.SetVolume(6);
         },
         Known, 0, L("-vol 511 -f mp4 -s 640x480") + L(X264) + L(" -b 1440k  ")},
        {"device with the lowest volume",
         [](TVideoConvertProperties &P) {
             P.SetConvertTypeStr("dev:15");
             // At -60 dB, 256 × 0.001 ≈ 0.26 would round to 0; the expected text shows the value
             // raised to 1.
             P.SetVolume(-60);
         },
         Known, 0, L("-vol 1 -f mp4 -s 640x480") + L(X264) + L(" -b 1440k  ")},
        {"device HTC: size not read, no cap", [](TVideoConvertProperties &P) { P.SetConvertTypeStr("dev:6"); },
         TSourceRates{true, 5000, true, 128}, 0, L("-f mp4 -s 800:480") + L(X264) + L(" -b 5000k  ")},
        {"device Archos 7: 800x480 capped at 1800", [](TVideoConvertProperties &P) { P.SetConvertTypeStr("dev:14"); },
         TSourceRates{true, 5000, true, 128}, 0, L("-f mp4 -s 800x480") + L(X264) + L(" -b 1800k  ")},
        {"device Sony PS3: no size, no cap", [](TVideoConvertProperties &P) { P.SetConvertTypeStr("dev:16"); },
         TSourceRates{true, 5000, true, 128}, 0, L("-f mp4") + L(X264) + L(" -b 5000k  ")},
        {"device ignores a pass and a resize",
         [](TVideoConvertProperties &P) {
             P.SetConvertTypeStr("dev:17");
             // The device preset keeps its own size and cap: pass 1 adds no -pass and the 100x100
             // resize adds no -s. With no rates read, 720k is written.
             P.SetResize("100x100");
         },
         Unknown, 1, L("-f mp4 -s 480x320") + L(X264) + L(" -b 720k  ")},
        {"web video gets the chosen codecs", [](TVideoConvertProperties &P) { P.SetConvertType(vctWebVideo); }, Known,
         0, L("-f avi -vcodec libx264 -acodec libmp3lame -ab 128k -b 1500k ")},
        {"a frame rate does not reach the device presets",
         [](TVideoConvertProperties &P) {
             P.SetConvertType(vct_iPhone);
             // The frame rate 15 adds no -r here. This target also repeats "-s 480x320" at the
             // end, which the numbered "dev:1" does not.
             P.SetFrameRate("15");
         },
         TSourceRates{true, 500, true, 128}, 0, L("-f mp4 -s 480x320") + L(X264) + L(" -b 500k   -s 480x320 ")},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TVideoConvertProperties Prop;
        Case.Setup(Prop);
        EXPECT_EQ(FFmpegOptions(Prop, Case.Rates, Case.Pass), Case.Expected);
    }
}

TEST(FFmpegOptions, DeviceFrameSizeStaysInTheProperties)
{
    // FFmpegOptions writes the preset's frame size into Prop as a resample, and each row checks
    // it. "dev:6", whose preset text is "800:480", leaves 0x0.
    const struct
    {
        const char *Type;
        int Width, Height;
    } Cases[] = {
        {"dev:1", 480, 320},  {"dev:3", 240, 376},    {"dev:4", 1024, 768},    {"dev:6", 0, 0},
        {"dev:12", 480, 272}, {"_AppleTV", 640, 480}, {"_iPodNano", 240, 376},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Type);
        TVideoConvertProperties Prop;
        Prop.SetConvertTypeStr(Case.Type);
        FFmpegOptions(Prop, Known, 0);
        EXPECT_EQ(Prop.ResizeType(), vrtResample);
        EXPECT_EQ(Prop.ResizeWidth(), Case.Width);
        EXPECT_EQ(Prop.ResizeHeight(), Case.Height);
    }
    // A device without a frame size leaves the properties' size alone.
    TVideoConvertProperties Prop;
    Prop.SetConvertTypeStr("dev:16");
    // "dev:16" writes no -s, and ResizeType stays vrtNone.
    FFmpegOptions(Prop, Known, 0);
    EXPECT_EQ(Prop.ResizeType(), vrtNone);
}
