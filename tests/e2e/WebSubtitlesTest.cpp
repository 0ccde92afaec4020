// The subtitles of a web page end in the converted file: tarsier-convert, given the page's
// address and a target that keeps subtitles, has the real yt-dlp fetch the video and its WebVTT
// subtitles from a local server, converts the download with them as a subtitle track and
// removes the download and its subtitles.
#include "webvideo/WebSubtitles.h"
#include "tests/e2e/E2ESupport.h"
#include "tests/support/TestSupport.h"
#include "tests/webvideo/LocalHttpServer.h"
#include "webvideo/YtDlp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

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

    const QString Out = Dir.filePath("out");
    E2E::TRun Run;
    Run.Args = E2E::To("MKV", {"EncoderSpeed=esFaster", "SubtitleLanguage=de"}) +
               QStringList{"--output", Out, QString::fromUtf8(Base + "/watch.html")};
    // The language asked for wins over the program's (none here, which would fetch English).
    Run.Env = QStringList{"LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
    E2E::RunOne(Run);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Out.toStdString() << Run.Err.toStdString();
    const QStringList Converted = E2E::ConvertedFiles(Run.Out);
    ASSERT_EQ(Converted.size(), 1) << Run.Out.toStdString();
    const E2E::TProbe Probe = E2E::Probe(Converted[0]);
    EXPECT_EQ(Probe.Width, 160);
    EXPECT_FALSE(Probe.AudioCodec.isEmpty());
    // The times may move by the few milliseconds the picture starts late.
    const QString Track = FirstSubtitles(Converted[0]);
    EXPECT_TRUE(Track.startsWith("1\n00:00:00,0") && Track.endsWith("\nGuten <b>Tag</b>\n\n")) << Track.toStdString();
    // The download and its subtitles are gone: the output stands alone in its folder.
    EXPECT_EQ(QDir(Out).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(Converted[0]).fileName()});
    // The download fills the first half of the progress, the encoding the second: it never goes back.
    static const QRegularExpression Line(QStringLiteral("^progress: (\\d+)%"), QRegularExpression::MultilineOption);
    QList<int> Percents;
    for (auto It = Line.globalMatch(Run.Out); It.hasNext();)
        Percents << It.next().captured(1).toInt();
    EXPECT_TRUE(std::is_sorted(Percents.begin(), Percents.end())) << Run.Out.toStdString();
    EXPECT_EQ(E2E::MaxProgress(Run.Out), 100) << Run.Out.toStdString();
}
