// The sound of every target that normalises loudness, and of devices that resample and downmix,
// from sources with the traits that broke it: digital silence at the start, middle and end, a
// wholly silent track, a clip shorter than the normaliser's window, mono 8 kHz up to 7.1 at
// 96 kHz, 5.1 and 5.1(side) AC-3, 24-bit and float PCM, a DC offset, a clipped full-scale square
// wave. Each output is decoded whole: no error line, the source's duration, picture and sound
// starting together, no NaN or infinite sample, silence still silent, speech at a sane loudness.
#include "tests/e2e/E2ESupport.h"
#include "tests/e2e/MediaCheck.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TSource
{
    const char *Name;
    double Seconds;
    QString Rate, Layout; // of the sound
    QString Sound;        // aevalsrc expressions, one per channel
    QStringList Codecs;
    bool Silent = false;         // digital silence throughout
    bool LeadingSilence = false; // the first second is digital silence
    bool Speech = false;         // its loudness is measured
    bool OnDevices = false;      // converted for the devices too
};

const QString Tone = QStringLiteral("0.5*sin(2*PI*440*t)");
// Syllables of two voices, a few a second.
const QString Speech =
    QStringLiteral("0.3*sin(2*PI*220*t)*pow(sin(2*PI*3*t),2)+0.1*sin(2*PI*1500*t)*pow(sin(2*PI*5*t),2)");
const QStringList H264 = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};

QStringList Codecs(const QStringList &Video, const QString &Audio)
{
    return Video + QStringList{"-c:a", Audio};
}

const TSource Sources[] = {
    {"lead_silence.mp4", 2, "44100", "stereo", "if(lt(t,1),0," + Tone + ")|if(lt(t,1),0," + Tone + ")",
     Codecs(H264, "aac"), false, true},
    {"mid_silence.avi", 2, "44100", "mono", "if(between(t,0.7,1.3),0," + Tone + ")",
     Codecs({"-c:v", "mpeg4"}, "libmp3lame")},
    {"tail_silence.mkv", 2, "48000", "stereo", "if(gt(t,1),0," + Tone + ")|if(gt(t,1),0," + Tone + ")",
     Codecs(H264, "flac")},
    {"silent.mp4", 2, "48000", "stereo", "0|0", Codecs(H264, "aac"), true, false, false, true},
    {"blip.mkv", 0.25, "44100", "mono", Tone, Codecs(H264, "flac"), false, false, false, true},
    {"mono8k.avi", 2, "8000", "mono", Speech, Codecs({"-c:v", "mpeg4"}, "pcm_s16le"), false, false, true, true},
    {"surround71.mkv", 2, "96000", "7.1",
     Speech + "|" + Tone + "|0.2*sin(2*PI*300*t)|0.1*sin(2*PI*50*t)|0|0|" + Tone + "|" + Speech, Codecs(H264, "flac"),
     false, false, false, true},
    {"ac3.mkv", 2, "48000", "5.1", Speech + "|" + Speech + "|" + Speech + "|0.1*sin(2*PI*60*t)|" + Tone + "|" + Tone,
     Codecs(H264, "ac3"), false, false, true},
    {"ac3side.mkv", 2, "48000", "5.1(side)",
     Speech + "|" + Speech + "|" + Speech + "|0.1*sin(2*PI*60*t)|" + Tone + "|" + Tone, Codecs(H264, "ac3"), false,
     false, true, true},
    {"pcm24.mkv", 2, "48000", "stereo", Speech + "|" + Speech, Codecs(H264, "pcm_s24le"), false, false, true},
    {"float.mov", 2, "48000", "stereo", Speech + "|" + Tone, Codecs({"-c:v", "mpeg4"}, "pcm_f32le"), false, false,
     false, true},
    {"dc.mkv", 2, "44100", "mono", "0.4+0.2*sin(2*PI*300*t)", Codecs(H264, "flac")},
    {"square.avi", 2, "44100", "stereo", "if(lt(mod(t*200,1),0.5),1,-1)|if(lt(mod(t*200,1),0.5),1,-1)",
     Codecs({"-c:v", "mpeg4"}, "pcm_s16le")},
    // Longer than the normaliser's window, with a pause.
    {"long.mkv", 8, "44100", "stereo", "if(between(t,3,4),0," + Speech + ")|if(between(t,3,4),0," + Speech + ")",
     Codecs(H264, "flac"), false, false, true},
};

const char *const Normalising[] = {"AVI", "MP4", "WMV", "FLV", "MPEG"};
// Resampled and downmixed, not normalised.
const char *const Devices[] = {"HDVideo", "iPhone", "dev:17"};

// The peak level of the sound of Path between From and To seconds.
double PeakBetween(const QString &Path, double From, double To)
{
    QString Out;
    TestSupport::Run("ffmpeg",
                     {"-hide_banner", "-nostdin", "-i", Path, "-map", "0:a:0", "-af",
                      QStringLiteral("atrim=%1:%2,astats=measure_perchannel=none").arg(From).arg(To), "-f", "null",
                      "-"},
                     &Out);
    const qsizetype At = Out.lastIndexOf(QLatin1String("Peak level dB: "));
    if (At < 0)
        return 0;
    const QString Value = Out.mid(At + 15).section(u'\n', 0, 0).trimmed();
    return Value == u"-inf" ? -INFINITY : Value.toDouble();
}

} // namespace

TEST(SoundTable, EveryTargetKeepsTheSoundWhole)
{
    QTemporaryDir Dir;
    QDir().mkpath(Dir.filePath("src"));
    for (const TSource &S : Sources) {
        const QString Seconds = QString::number(S.Seconds);
        const QStringList Args =
            QStringList{"-f", "lavfi",
                        "-i", "testsrc=size=160x120:rate=25:duration=" + Seconds,
                        "-f", "lavfi",
                        "-i", QStringLiteral("aevalsrc='%1':s=%2:c=%3:d=%4").arg(S.Sound, S.Rate, S.Layout, Seconds)} +
            S.Codecs + QStringList{"-t", Seconds};
        QString Error;
        ASSERT_TRUE(TestSupport::MakeClip(Dir.filePath("src/") + S.Name, Args, &Error))
            << S.Name << ": " << Error.toStdString();
    }

    struct TCase
    {
        const TSource *Source;
        QString Target;
        bool Normalised;
    };
    std::vector<TCase> Cases;
    std::vector<E2E::TRun> Runs;
    for (const TSource &S : Sources) {
        for (const char *Target : Normalising)
            Cases.push_back({&S, Target, true});
        if (S.OnDevices)
            for (const char *Target : Devices)
                Cases.push_back({&S, Target, false});
    }
    for (size_t I = 0; I < Cases.size(); ++I) {
        E2E::TRun Run;
        Run.Args = E2E::To(Cases[I].Target.toUtf8().constData()) +
                   QStringList{"--output", Dir.filePath(QStringLiteral("out%1").arg(I)),
                               Dir.filePath("src/") + Cases[I].Source->Name};
        Runs.push_back(Run);
    }
    E2E::RunAll(Runs);

    for (size_t I = 0; I < Cases.size(); ++I) {
        const TCase &C = Cases[I];
        const E2E::TRun &Run = Runs[I];
        SCOPED_TRACE(std::string(C.Source->Name) + " to " + C.Target.toStdString());
        const QStringList Outputs = E2E::ConvertedFiles(Run.Out);
        ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
        ASSERT_EQ(Outputs.size(), 1) << Run.Out.toStdString();
        const E2E::TDecoded D = E2E::Decode(Outputs[0]);
        EXPECT_TRUE(D.Ran) << D.Log.toStdString();
        EXPECT_TRUE(D.Errors.isEmpty()) << D.Errors.join(u'\n').toStdString();
        const double Source = E2E::DurationOf(Dir.filePath("src/") + C.Source->Name);
        EXPECT_NEAR(D.Duration, Source, qMax(0.2, Source * 0.02));
        ASSERT_TRUE(D.HasAudio);
        EXPECT_NEAR(D.AudioStart, D.VideoStart, 0.1) << "picture and sound start together";
        EXPECT_EQ(D.BadSamples, 0) << "no NaN or infinite sample";
        if (C.Source->Silent) {
            EXPECT_LT(D.PeakDb, -60) << "silence stays silent";
        } else {
            EXPECT_GT(D.PeakDb, -40) << "sound is kept";
        }
        if (C.Source->LeadingSilence) {
            EXPECT_LT(PeakBetween(Outputs[0], 0.1, 0.8), -50) << "silence stays silent";
        }
        if (C.Normalised) {
            EXPECT_LT(D.PeakDb, 0.01) << "the normaliser's limiter keeps the sound within full scale";
            if (C.Source->Speech) {
                EXPECT_TRUE(D.LoudnessLufs > -24 && D.LoudnessLufs < -10) << "loudness " << D.LoudnessLufs << " LUFS";
            }
        }
    }
}
