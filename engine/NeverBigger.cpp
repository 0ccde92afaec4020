// "Never bigger than the source": what the FFmpeg task does with an output larger than its
// source.
#include "core/FileUtils.h"
#include "engine/Prediction.h"
#include "engine/ToolRun.h"
#include "engine/VideoTaskFF.h"
#include "foundation/Exceptions.h"
#include "runner/EncoderTools.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The muxer of ffmpeg for an output extension; empty when the streams are not copied into it.
QString MuxerOfExt(const QString &Ext)
{
    const QString E = Ext.toLower();
    if (E == u"mp4" || E == u"m4v" || E == u"mov")
        return QStringLiteral("mp4");
    if (E == u"mkv")
        return QStringLiteral("matroska");
    if (E == u"webm")
        return QStringLiteral("webm");
    if (E == u"3gp")
        return QStringLiteral("3gp");
    return QString();
}

// A copy may carry a little more container than the source's (other boxes, an index): it
// still counts as the source's size.
bool NoLargerThan(qint64 Bytes, qint64 SourceBytes)
{
    return Bytes <= SourceBytes + SourceBytes / 50;
}

} // namespace

TConvertResult TVideoTaskFF::NoBiggerThanSource(const QString &SourceFile, const QString &DestFile)
{
    const qint64 SourceBytes = PathFileSize(SourceFile);
    const qint64 Bytes = QFileInfo(DestFile).size();
    if (SourceBytes <= 0 || Bytes <= SourceBytes)
        return crOK;
    // Every stream is copied already: nothing comes out smaller.
    if (IsTodayTarget(*Prop()) && CopyPlanOf(*Prop(), Streams).All())
        return crOK;
    // A change of the picture the user asked for (a bit rate, a frame size or rate, a turn,
    // burnt subtitles) is made even when it costs bytes: a copy would not have it.
    const TVideoConvertProperties &P = *Prop();
    if (P.VideoBitrate() > 0 || !P.FrameRate().isEmpty() || P.Deinterlace() || P.Rotate() >= 0 ||
        !P.FrameSizeFor(Streams.Width, Streams.Height).isEmpty() || P.SubtitleMode() == smBurn)
        return crOK;
    const QString Larger =
        QStringLiteral("Converting would make it larger: %1 from %2").arg(SizeText(Bytes), SizeText(SourceBytes));

    const QString Muxer = MuxerOfExt(QFileInfo(DestFile).suffix());
    if (!Muxer.isEmpty()) {
        const QString Copy = DestFile + QStringLiteral(".copy");
        TToolRunLimits Limits;
        Limits.KeepBytes = 0;
        Limits.Stop = [this] { return StopRequested(); };
        const TToolRun Run = RunToolToEnd(FFmpegToolPath(),
                                          {QStringLiteral("-i"), SafeToolPath(SourceFile), QStringLiteral("-map"),
                                           QStringLiteral("0:v:0?"), QStringLiteral("-map"), QStringLiteral("0:a?"),
                                           QStringLiteral("-vcodec"), QStringLiteral("copy"), QStringLiteral("-acodec"),
                                           QStringLiteral("copy"), QStringLiteral("-f"), Muxer, QStringLiteral("-y"),
                                           SafeToolPath(Copy)},
                                          Limits);
        if (Run.Stopped) {
            QFile::remove(Copy);
            Cancel = true;
            return crCancel;
        }
        bool Done = Run.Succeeded && NoLargerThan(QFileInfo(Copy).size(), SourceBytes) && QFileInfo(Copy).size() > 0;
        if (Done) {
            try {
                VerifyOutput(Copy); // the copy lasts as long as the source and holds its streams
            } catch (const Exception &) {
                Done = false;
            }
        }
        if (Done && QFile::remove(DestFile) && QFile::rename(Copy, DestFile)) {
            ShowMessage(QStringLiteral("\"%1\": %2; its streams were copied instead").arg(SourceFile, Larger),
                        mtInformation);
            return crOK;
        }
        QFile::remove(Copy);
    }
    QFile::remove(DestFile);
    ShowMessage(Larger + QStringLiteral("; the file was left unconverted"), mtWarning);
    return crSkip;
}
