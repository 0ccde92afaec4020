// The encoders of graphics hardware: offered only when the encoder front end lists one that
// passes its one-second test, and a file whose hardware encode fails is encoded again on the
// processor. This machine has no such hardware: a stand-in front end claims an H.264 VAAPI
// device, encodes with the processor's encoder in its place, and fails the second file it is
// given.
#include "engine/HardwareEncoders.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace TestSupport;

// Writes the stand-in as Folder/drv.mv. It lists two hardware encoders: h264_vaapi, which it
// "has" (it encodes with libx264 through the build's front end), and hevc_nvenc, which it hands
// to the real ffmpeg unchanged and so fails without the device. Each file it encodes with
// h264_vaapi is written to Folder/hardware.log; the second such file fails.
void WriteStandIn(const QString &Folder)
{
    const QByteArray Script = "#!/bin/sh\n"
                              "dir='" +
                              QFile::encodeName(Folder) +
                              "'\n"
                              "real='" +
                              QFile::encodeName(BinDir()) +
                              "/drv.mv'\n"
                              "case \" $* \" in *' -encoders '*)\n"
                              "  echo ' V....D h264_vaapi           H.264/AVC (VAAPI) (codec h264)'\n"
                              "  echo ' V....D hevc_nvenc           NVIDIA NVENC hevc encoder (codec hevc)'\n"
                              "  exit 0;;\n"
                              "esac\n"
                              "case \" $* \" in *' h264_vaapi '*) ;; *) exec \"$real\" \"$@\";; esac\n"
                              "case \" $* \" in *' lavfi '*) ;; *)\n"
                              "  for last; do :; done\n"
                              "  echo \"$last\" >> \"$dir/hardware.log\"\n"
                              "  if [ \"$(wc -l < \"$dir/hardware.log\")\" -eq 2 ]; then\n"
                              "    echo 'h264_vaapi: the device stopped answering' >&2; exit 1\n"
                              "  fi;;\n"
                              "esac\n"
                              "skip=0\n"
                              "for a; do\n"
                              "  shift\n"
                              "  if [ $skip = 1 ]; then skip=0; continue; fi\n"
                              "  case \"$a\" in\n"
                              "    -vaapi_device) skip=1; continue;;\n"
                              "    h264_vaapi) a=libx264;;\n"
                              "    -qp) a=-crf;;\n"
                              "  esac\n"
                              "  set -- \"$@\" \"$a\"\n"
                              "done\n"
                              "exec \"$real\" \"$@\"\n";
    const QString Path = Folder + QStringLiteral("/drv.mv");
    WriteFile(Path, Script);
    QFile::setPermissions(Path, QFile::permissions(Path) | QFileDevice::ExeOwner);
}

QString VideoCodecOf(const QString &File)
{
    QString Out;
    Run("ffprobe",
        {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name", "-of", "csv=p=0", File}, &Out);
    return Out.trimmed();
}

// Only an encoder the front end lists and that encodes a second that decodes again is offered:
// the stand-in's VAAPI H.264; not its NVENC H.265 (listed, but there is no device), and nothing
// through the build's own front end on a machine without the hardware.
TEST(HardwareEncoders, OnlyThoseThatPassTheirTestAreOffered)
{
    QTemporaryDir Dir;
    WriteStandIn(Dir.path());
    const struct
    {
        QString Tool;
        QList<THardwareEncoder> Expected;
    } Cases[] = {
        {Dir.filePath("drv.mv"), {{vc264, "h264_vaapi"}}},
        {BinDir() + "/drv.mv", {}},
        {Dir.filePath("no-such-front-end"), {}},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Tool.toStdString());
        EXPECT_EQ(TestHardwareEncoders(C.Tool), C.Expected);
    }
    // The test encodes were no files of a conversion.
    EXPECT_FALSE(QFile::exists(Dir.filePath("hardware.log")));
}

// Three files converted one after the other with the speed "hardware": the first and the third
// by the stand-in's device, the second, which it fails, again on the processor with a line
// saying so. Every output
// is checked and holds H.264.
TEST(HardwareEncoders, AFailedFileIsEncodedAgainOnTheProcessor)
{
    QTemporaryDir Dir;
    const QString Tools = Dir.filePath("tools");
    QDir().mkpath(Tools);
    WriteStandIn(Tools);
    QStringList Sources;
    for (const char *Name : {"one.mp4", "two.mp4", "three.mp4"}) {
        // MPEG-4 Part 2: no stream of it fits Matroska's targets as it is, so each is encoded.
        Sources << Dir.filePath(Name);
        ASSERT_TRUE(MakeClip(Sources.last(),
                             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4"}));
    }
    const QString Out = Dir.filePath("out");
    QDir().mkpath(Out);
    QProcess Convert;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("TV_TOOL_DIR", Tools);
    Convert.setProcessEnvironment(Env);
    Convert.setProcessChannelMode(QProcess::MergedChannels);
    Convert.start(BinDir() + "/tarsier-convert",
                  QStringList{"--to", "MKV", "--set", "EncoderSpeed=esHardware", "--jobs", "1", "--output", Out} +
                      Sources);
    ASSERT_TRUE(Convert.waitForFinished(180000));
    const QString Output = QString::fromLocal8Bit(Convert.readAll());
    EXPECT_EQ(Convert.exitCode(), 0) << Output.toStdString();

    EXPECT_EQ(Output.count("it is encoded again on the processor"), 1) << Output.toStdString();
    EXPECT_TRUE(Output.contains("\"" + Sources[1] + "\": the hardware encoder h264_vaapi failed"))
        << Output.toStdString();
    const QStringList Hardware =
        QString::fromLocal8Bit(ReadFile(Tools + "/hardware.log")).split(u'\n', Qt::SkipEmptyParts);
    // The outputs are written under a passing name and renamed once checked.
    ASSERT_EQ(Hardware.size(), 3);
    const char *const Order[] = {"one", "two", "three"};
    for (int I = 0; I < 3; ++I)
        EXPECT_TRUE(QFileInfo(Hardware[I]).fileName().contains(Order[I])) << Hardware[I].toStdString();
    for (const char *Name : {"one.mkv", "two.mkv", "three.mkv"}) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(VideoCodecOf(Out + "/" + Name), "h264");
    }
}

} // namespace
