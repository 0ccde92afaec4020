// The subtitles of a web page end in the converted file: the real yt-dlp fetches a page's video
// and its WebVTT subtitles from a local server, the download leaves them beside the video under
// its base name, and tarsier-convert takes them into the output as a subtitle track.
#include "webvideo/WebSubtitles.h"
#include "tests/e2e/E2ESupport.h"
#include "tests/support/TestSupport.h"
#include "tests/webvideo/LocalHttpServer.h"
#include "webvideo/YtDlp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What ffmpeg reads back of the first subtitle track of Path, as SubRip; empty without one.
QString FirstSubtitles(const QString &Path)
{
    QProcess Proc;
    Proc.start(QStringLiteral("ffmpeg"),
               {"-v", "error", "-nostdin", "-i", Path, "-map", "0:s:0", "-c:s", "srt", "-f", "srt", "-"});
    if (!Proc.waitForFinished(60000) || Proc.exitCode() != 0)
        return {};
    return QString::fromUtf8(Proc.readAllStandardOutput());
}

} // namespace

TEST(WebSubtitlesE2E, ThePageSubtitlesBecomeATrackOfTheOutput)
{
    if (FindYtDlp().isEmpty())
        GTEST_SKIP() << "yt-dlp is not installed (tools/setup.sh installs it)";
    QTemporaryDir Dir;
    ASSERT_TRUE(TestSupport::MakeAVClip(Dir.filePath("clip.mp4"), 160, 120, 1.0));
    TestSupport::TLocalHttpServer Server;
    TestSupport::TScopedHttpProxy Proxy(Server.ProxyAddress());
    const QByteArray Base = "http://127.0.0.1:" + QByteArray::number(Server.Port());
    Server.Serve(Base + "/clip.mp4", TestSupport::ReadFile(Dir.filePath("clip.mp4")), "video/mp4");
    Server.Serve(Base + "/de.vtt", "WEBVTT\n\n00:00.000 --> 00:00.800 line:90%\n<v Anna>Guten <b>Tag</b></v>\n",
                 "text/vtt");
    Server.Serve(Base + "/en.vtt", "WEBVTT\n\n00:00.000 --> 00:00.800\nGood day\n", "text/vtt");
    Server.Serve(Base + "/watch.html",
                 "<html><head><title>Clip</title></head><body><video controls>"
                 "<source src=\"/clip.mp4\" type=\"video/mp4\">"
                 "<track kind=\"subtitles\" src=\"/en.vtt\" srclang=\"en\">"
                 "<track kind=\"subtitles\" src=\"/de.vtt\" srclang=\"de\"></video></body></html>");

    const QString Work = Dir.filePath("work");
    const QString Download = YtDlpDownload(QString::fromUtf8(Base + "/watch.html"), Work, {}, TYtDlpQuality::Best,
                                           WebSubtitleLanguages(QStringLiteral("de")));
    const QString Out = Dir.filePath("out");
    E2E::TRun Run;
    Run.Args = E2E::To("MKV", {"EncoderSpeed=esFaster"}) + QStringList{"--output", Out, Download};
    E2E::RunOne(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
    const QStringList Converted = E2E::ConvertedFiles(Run.Out);
    ASSERT_EQ(Converted.size(), 1) << Run.Out.toStdString();
    EXPECT_EQ(E2E::Probe(Converted[0]).Width, 160);
    // The times may move by the few milliseconds the picture starts late.
    const QString Track = FirstSubtitles(Converted[0]);
    EXPECT_TRUE(Track.startsWith("1\n00:00:00,0") && Track.endsWith("\nGuten <b>Tag</b>\n\n")) << Track.toStdString();
}
