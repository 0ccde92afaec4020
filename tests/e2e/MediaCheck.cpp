/*
 * Probes a media file with ffprobe for its duration and stream start times, then decodes it whole
 * with ffmpeg into a null output. From the decode's log it collects error lines and, when there is
 * sound, NaN and infinite sample counts, peak level and loudness. Every tool goes through Run,
 * which waits up to three minutes and returns the merged output.
 */
#include "tests/e2e/MediaCheck.h"

#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace E2E {

namespace {

// Finished is set true only for a normal exit with code 0 within the timeout; after a kill the
// second wait lets readAll return what was already written.
QString Run(const QString &Program, const QStringList &Args, bool *Finished = nullptr)
{
    QProcess Proc;
    Proc.setProcessChannelMode(QProcess::MergedChannels);
    Proc.start(Program, Args);
    const bool Done = Proc.waitForFinished(180000);
    if (!Done)
        Proc.kill();
    Proc.waitForFinished();
    if (Finished)
        *Finished = Done && Proc.exitStatus() == QProcess::NormalExit && Proc.exitCode() == 0;
    return QString::fromUtf8(Proc.readAll());
}

// Text that does not parse, such as empty output, gives -1, the "none" value used by TDecoded.
double Number(const QString &Text)
{
    bool Ok = false;
    const double Value = Text.trimmed().toDouble(&Ok);
    return Ok ? Value : -1;
}

// The start time of the first stream of a kind ("v" or "a"); -1 without one.
double StartOf(const QString &Path, const char *Kind)
{
    const QString Out = Run("ffprobe", {"-v", "error", "-select_streams", QString(Kind) + ":0", "-show_entries",
                                        "stream=start_time", "-of", "default=nw=1:nk=1", Path});
    // Only the first line is read, so a second stream of the same kind is ignored.
    return Out.trimmed().isEmpty() ? -1 : Number(Out.section(u'\n', 0, 0));
}

} // namespace

double DurationOf(const QString &Path)
{
    const double Format =
        Number(Run("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", Path}));
    // A duration of zero or one that cannot be read falls back to the longest stream.
    if (Format > 0)
        return Format;
    double Longest = -1;
    const QString Streams =
        Run("ffprobe", {"-v", "error", "-show_entries", "stream=duration", "-of", "default=nw=1:nk=1", Path});
    for (const QString &Line : Streams.split(u'\n', Qt::SkipEmptyParts))
        Longest = qMax(Longest, Number(Line));
    return Longest;
}

TDecoded Decode(const QString &Path)
{
    TDecoded D;
    D.Duration = DurationOf(Path);
    D.VideoStart = StartOf(Path, "v");
    D.AudioStart = StartOf(Path, "a");
    // A sound stream without a start time still counts, found by asking ffprobe for its index.
    D.HasAudio = D.AudioStart != -1 || !Run("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                                        "stream=index", "-of", "csv=p=0", Path})
                                            .trimmed()
                                            .isEmpty();
    // The trailing "?" makes each map optional, so a file without picture or sound still decodes;
    // "level+info" adds the [error] tags that the Error pattern needs.
    QStringList Args = {"-hide_banner", "-nostdin", "-loglevel", "level+info", "-i",
                        Path,           "-map",     "0:v?",      "-map",       "0:a:0?"};
    if (D.HasAudio)
        Args << "-af"
             << "astats=measure_perchannel=none,ebur128";
    Args << "-f"
         << "null"
         << "-";
    D.Log = Run("ffmpeg", Args, &D.Ran);
    static const QRegularExpression Error(QStringLiteral("^.*\\[(error|fatal|panic)\\].*$"),
                                          QRegularExpression::MultilineOption);
    for (auto It = Error.globalMatch(D.Log); It.hasNext();)
        D.Errors.append(It.next().captured(0));
    static const QRegularExpression Bad(QStringLiteral("Number of (NaNs|Infs): ([0-9.]+)"));
    // Counts from every matching line are added together.
    for (auto It = Bad.globalMatch(D.Log); It.hasNext();)
        D.BadSamples += (long long)It.next().captured(2).toDouble();
    // The overall section comes last.
    static const QRegularExpression Peak(QStringLiteral("Peak level dB: (\\S+)"));
    for (auto It = Peak.globalMatch(D.Log); It.hasNext();) {
        const QString Value = It.next().captured(1);
        // Each match overwrites the last, so the final value is kept; "-inf" is turned into
        // negative infinity by hand.
        D.PeakDb = Value == u"-inf" ? -std::numeric_limits<double>::infinity() : Value.toDouble();
    }
    static const QRegularExpression Loudness(QStringLiteral("Integrated loudness:\\s*I:\\s*(\\S+) LUFS"));
    // Without a match, LoudnessLufs stays 0.
    const auto Match = Loudness.match(D.Log);
    if (Match.hasMatch())
        D.LoudnessLufs = Match.captured(1).toDouble();
    return D;
}

} // namespace E2E
