#include "engine/Prediction.h"

#include "engine/OutputCheck.h"
#include "engine/TodayTargets.h"
#include "engine/ToolRun.h"
#include "engine/VideoTaskFF.h"
#include "media/xMediaInfo.h"
#include "runner/EncoderTools.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

namespace {

// The longest a single sample encode may take before the file counts as not sampled.
constexpr int SampleTimeoutMs = 10 * 60 * 1000;
// The piece that measures what every run pays before it encodes: a few frames.
constexpr double StartPieceSeconds = 0.2;

std::mutex CacheLock;
QHash<QString, TPrediction> &Cache()
{
    static QHash<QString, TPrediction> Known;
    return Known;
}

// Every property of the settings that can be written, with its value: the type and the device
// first, since choosing them resets other values.
using TSettings = QList<QPair<QByteArray, QVariant>>;
TSettings SettingsOf(const TVideoConvertProperties &Prop)
{
    TSettings Settings;
    const QMetaObject *Class = Prop.metaObject();
    for (int I = 0; I < Class->propertyCount(); ++I) {
        const QMetaProperty P = Class->property(I);
        // Resize is the text of ResizeType, ResizeWidth and ResizeHeight; the list of files is
        // not a setting.
        if (!P.isReadable() || !P.isWritable() || qstrcmp(P.name(), "Resize") == 0 ||
            (P.metaType().flags() & QMetaType::PointerToQObject))
            continue;
        Settings.append({QByteArray(P.name()), P.read(&Prop)});
    }
    std::stable_sort(Settings.begin(), Settings.end(), [](const auto &A, const auto &B) {
        const auto Rank = [](const QByteArray &Name) { return Name == "ConvertType" ? 0 : Name == "DeviceID" ? 1 : 2; };
        return Rank(A.first) < Rank(B.first);
    });
    return Settings;
}

void LoadSettings(TVideoConvertProperties &Prop, const TSettings &Settings)
{
    for (const auto &[Name, Value] : Settings)
        Prop.setProperty(Name.constData(), Value);
}

QString SettingsText(const TVideoConvertProperties &Prop)
{
    QString Text;
    for (const auto &[Name, Value] : SettingsOf(Prop))
        Text += QString::fromLatin1(Name) + u'=' + Value.toString() + u'\n';
    return Text;
}

QString CacheKey(const QString &SourceFile, const QString &Settings)
{
    const QFileInfo Info(SourceFile);
    return Info.absoluteFilePath() + u'\n' + QString::number(Info.size()) + u'\n' +
           QString::number(Info.lastModified().toMSecsSinceEpoch()) + u'\n' + Settings;
}

TPrediction Unsampled(const QString &Why)
{
    TPrediction P;
    P.Error = Why;
    return P;
}

bool IsCancelled(const std::atomic_bool *Cancel)
{
    return Cancel && Cancel->load();
}

// The last line of the encoder's words that says something, for the reason of a failed sample.
QString LastLine(const QByteArray &Output)
{
    const QStringList Lines = QString::fromLocal8Bit(Output).split(u'\n', Qt::SkipEmptyParts);
    for (auto It = Lines.crbegin(); It != Lines.crend(); ++It)
        if (!It->trimmed().isEmpty())
            return It->trimmed();
    return QString();
}

// The last "speed=2.5x" of ffmpeg's progress lines; 0 when there is none.
double LastSpeed(const QByteArray &Output)
{
    const qsizetype At = Output.lastIndexOf("speed=");
    if (At < 0)
        return 0;
    QByteArray Value = Output.mid(At + 6, 16).trimmed();
    const qsizetype End = Value.indexOf('x');
    bool Ok = false;
    const double Speed = End > 0 ? Value.left(End).trimmed().toDouble(&Ok) : 0;
    return Ok && Speed > 0 ? Speed : 0;
}

struct TSampleRun
{
    bool Ok = false;
    double Speed = 0; // the encoder's last "speed=2.5x", its pace against the play time; 0: none
    bool Cancelled = false;
    QString Error;
};

// Runs the encoder to its end, or until cancelled.
TSampleRun RunSample(const QString &Tool, const QStringList &Args, const std::atomic_bool *Cancel)
{
    TSampleRun Run;
    TToolRunLimits Limits;
    Limits.TimeoutMs = SampleTimeoutMs;
    Limits.KeepBytes = 16 * 1024;
    Limits.Stop = [Cancel] { return IsCancelled(Cancel); };
    const TToolRun Ended = RunToolToEnd(Tool, Args, Limits);
    if (!Ended.Started) {
        Run.Error = QStringLiteral("the encoder %1 cannot be started").arg(Tool);
        return Run;
    }
    if (Ended.Stopped || Ended.TimedOut) {
        Run.Cancelled = Ended.Stopped;
        Run.Error = Run.Cancelled ? QString() : QStringLiteral("the sample encode took too long");
        return Run;
    }
    if (!Ended.Succeeded) {
        Run.Error = LastLine(Ended.Output);
        return Run;
    }
    Run.Ok = true;
    Run.Speed = LastSpeed(Ended.Output);
    return Run;
}

TPrediction Sample(const TVideoConvertProperties &Prop, const QString &SourceFile, const std::atomic_bool *Cancel)
{
    const QFileInfo Info(SourceFile);
    if (!Info.isFile() || !Info.isReadable())
        return Unsampled(QStringLiteral("the file cannot be read"));
    const auto Type = Prop.ConvertType();
    if (!CanEstimate(Prop))
        return Unsampled(QStringLiteral("this target cannot be estimated"));

    // The conversion reads the media information as well.
    QElapsedTimer ReadClock;
    ReadClock.start();
    TxMediaInfo MediaInfo;
    const bool Loaded = MediaInfo.Load(SourceFile);
    const double ReadSeconds = double(ReadClock.elapsed()) / 1000.0;
    const TSourceStreams Streams = TSourceStreams::Of(MediaInfo, Loaded, SourceFile);
    if (!Streams.Known || Streams.Seconds <= 0)
        return Unsampled(QStringLiteral("the play time of the file is not known"));
    const QList<TSampleWindow> Windows = SampleWindows(Streams.Seconds);
    const TSourceRates Rates = TSourceRates::FromMediaInfo(MediaInfo, Info.size());

    // A private copy: the option builders write a device's frame size into the properties.
    TVideoConvertProperties Copy;
    LoadSettings(Copy, SettingsOf(Prop));
    TVideoTaskFF Task(&Copy);
    const bool Today = IsTodayTarget(Copy);
    if (Today)
        Task.Streams = Streams;
    Task.Duration = int(Streams.Seconds);
    Task.SrcExt = Info.suffix();
    const bool TwoPasses = Type == vctHDVideo || (Today && TodayTwoPasses(Copy, Streams));

    QTemporaryDir Scratch(QDir::tempPath() + QStringLiteral("/tarsier-estimate-XXXXXX"));
    if (!Scratch.isValid())
        return Unsampled(QStringLiteral("no room for the samples in the temporary folder"));
    const QString Tool = FFmpegToolPath();
    const QString Ext = Copy.DefaultExt.isEmpty() ? QStringLiteral("mkv") : Copy.DefaultExt;

    // One piece through every pass: its wall time and the time ffmpeg says it spent encoding.
    struct TPiece
    {
        double Wall = 0;
        double Encode = 0;
        qint64 Bytes = 0;
        double Written = 0; // its play time
        double Check = 0;   // reading its packets through
    };
    int Number = 0;
    const auto Encode = [&](const TSampleWindow &W, TPiece &Piece) -> std::optional<TPrediction> {
        const int I = Number++;
        const QString Dest = Scratch.filePath(QStringLiteral("sample%1.%2").arg(I).arg(Ext));
        const QString PassLog = TwoPasses ? Scratch.filePath(QStringLiteral("pass%1").arg(I)) : QString();
        // The input is opened a little before the window and the output starts at the window:
        // streams that are copied start at a key frame (and copied sound at its preroll), which
        // would add bytes before the window's start.
        const double Lead = qMin(W.Start, 2.0);
        const QStringList Seek = {QStringLiteral("-ss"), QString::number(W.Start - Lead, 'f', 3)};
        const QStringList Window = {QStringLiteral("-ss"), QString::number(Lead, 'f', 3), QStringLiteral("-t"),
                                    QString::number(W.Length, 'f', 3)};
        for (int Pass = TwoPasses ? 1 : 0; Pass <= (TwoPasses ? 2 : 0); ++Pass) {
            Task.Pass = Pass;
            const TToolCommand Command = Task.BuildCommand(Tool, SourceFile, Dest, Rates, PassLog);
            QElapsedTimer Clock;
            Clock.start();
            // The first word of the command is the tool itself, the last the output.
            QStringList Args = Seek + Command.Args().mid(1);
            for (const QString &Word : Window)
                Args.insert(Args.size() - 1, Word);
            const TSampleRun Run = RunSample(Tool, Args, Cancel);
            const double Wall = double(Clock.elapsed()) / 1000.0;
            if (Run.Cancelled) {
                TPrediction P;
                P.Cancelled = true;
                return P;
            }
            if (!Run.Ok)
                return Unsampled(Run.Error.isEmpty() ? QStringLiteral("the sample encode failed")
                                                     : QStringLiteral("the sample encode failed: ") + Run.Error);
            Piece.Wall += Wall;
            Piece.Encode += Run.Speed > 0 ? qMin(Wall, W.Length / Run.Speed) : Wall;
        }
        Piece.Bytes = QFileInfo(Dest).size();
        if (Piece.Bytes <= 0)
            return Unsampled(QStringLiteral("the sample encode wrote nothing"));
        // Its own play time counts: a sample can end up a frame or a sound packet longer or
        // shorter than its window.
        const double Written = TSourceStreams::Read(Dest).Seconds;
        Piece.Written = Written > 0 ? Written : W.Length;
        // The conversion reads its result and its source through to check the play time.
        QElapsedTimer CheckClock;
        CheckClock.start();
        ReadOutputStreams(Dest, true);
        Piece.Check = double(CheckClock.elapsed()) / 1000.0;
        QFile::remove(Dest);
        return std::nullopt;
    };

    qint64 SampleBytes = 0;
    double SampleSeconds = 0;                                   // play time of the samples written
    double SampleWall = 0;                                      // their wall time, all passes
    double EncodeSeconds = 0;                                   // their encoding as ffmpeg tells it, all passes
    double OutsideSeconds = std::numeric_limits<double>::max(); // the least a run took besides
    double CheckSeconds = 0;                                    // reading the samples through
    for (const TSampleWindow &W : Windows) {
        TPiece Piece;
        if (const auto Failed = Encode(W, Piece))
            return *Failed;
        SampleBytes += Piece.Bytes;
        SampleSeconds += Piece.Written;
        SampleWall += Piece.Wall;
        EncodeSeconds += Piece.Encode;
        OutsideSeconds = qMin(OutsideSeconds, Piece.Wall - Piece.Encode);
        CheckSeconds += Piece.Check;
    }
    const double Scale = Streams.Seconds / SampleSeconds;
    TPrediction P;
    P.Known = true;
    P.Bytes = qint64(std::llround(double(SampleBytes) * Scale));
    // Copied streams are the source's own bytes, which a piece cut between key frames does not
    // show: a file whose every stream is copied comes out at its size.
    if (Today && CopyPlanOf(Copy, Streams).All())
        P.Bytes = Info.size();

    // The time. The check of the result reads it and the source through, at the pace the
    // samples were read.
    const double Check = SampleBytes > 0 ? CheckSeconds / double(SampleBytes) * double(P.Bytes + Info.size()) : 0;
    // A file encoded whole in one piece took what it took.
    if (Windows.size() == 1) {
        P.Seconds = ReadSeconds + SampleWall + Check;
        return P;
    }
    // Every piece pays the start of the front end and of ffmpeg, the opening and seeking of the
    // source (the time ffmpeg does not count as encoding) and the set-up and the last frames of
    // the encoder (which it does count, large for some encoders); the conversion pays them once.
    // A piece of a few frames at the first window measures the encoder's share: what the pieces
    // took beyond that is the encoding, which grows with the play time. ffmpeg's own count of its
    // encoding is taken rather than the wall time of each run, whose start varies by seconds on
    // a busy machine and would be multiplied with the play time.
    TPiece Start;
    if (const auto Failed = Encode({Windows.first().Start, StartPieceSeconds}, Start))
        return *Failed;
    const double Encoding = EncodeSeconds - Start.Encode * Windows.size();
    const double Encoded = SampleSeconds - Start.Written * Windows.size();
    const double Pace = Encoding > 0 && Encoded > 0 ? Encoding / Encoded : EncodeSeconds / SampleSeconds;
    P.Seconds = ReadSeconds + Check + qMin(OutsideSeconds, Start.Wall - Start.Encode) + Start.Encode +
                Pace * qMax(0.0, Streams.Seconds - Start.Written);
    return P;
}

} // namespace

bool CanEstimate(const TVideoConvertProperties &Prop)
{
    // The targets of the FFmpeg task; the others' front end cannot encode a piece of a file the
    // same way as the whole, so they are not estimated.
    static const QList<TVideoConvertType> Sampled = {vct3GP,     vctMP3,        vctDevice,    vctHDVideo, vct_iPod,
                                                     vct_iPhone, vct_iPodTouch, vct_iPodNano, vct_iPad,   vct_AppleTV,
                                                     vctMKV,     vctWebM,       vctMP4HEVC,   vctAV1};
    return Sampled.contains(Prop.ConvertType()) && !Prop.JoinVideo();
}

QString EstimateSettingsText(const TVideoConvertProperties &Prop)
{
    return SettingsText(Prop);
}

QList<TSampleWindow> SampleWindows(double Seconds, int Count, double Window)
{
    QList<TSampleWindow> Windows;
    if (!(Seconds > 0) || Count <= 0 || Window <= 0)
        return Windows;
    // Shorter than the pieces with gaps between them: the whole file is the sample.
    if (Seconds <= Count * Window * 2) {
        Windows.append({0, Seconds});
        return Windows;
    }
    // Count pieces centred in Count equal parts of the play time.
    const double Part = Seconds / Count;
    for (int I = 0; I < Count; ++I)
        Windows.append({I * Part + (Part - Window) / 2, Window});
    return Windows;
}

TPrediction PredictConversion(const TVideoConvertProperties &Prop, const QString &SourceFile,
                              const std::atomic_bool *Cancel)
{
    const QString Key = CacheKey(SourceFile, SettingsText(Prop));
    {
        const std::lock_guard<std::mutex> Lock(CacheLock);
        if (const auto It = Cache().constFind(Key); It != Cache().constEnd()) {
            TPrediction P = *It;
            P.FromCache = true;
            return P;
        }
    }
    TPrediction P;
    try {
        P = Sample(Prop, SourceFile, Cancel);
    } catch (const std::exception &E) {
        P = Unsampled(QString::fromLocal8Bit(E.what()));
    }
    if (!P.Cancelled) {
        const std::lock_guard<std::mutex> Lock(CacheLock);
        Cache().insert(Key, P);
    }
    return P;
}

TPrediction BatchPrediction(const QList<TPrediction> &Files)
{
    TPrediction Sum;
    for (const TPrediction &P : Files) {
        if (!P.Known)
            continue;
        Sum.Known = true;
        Sum.Bytes += P.Bytes;
        Sum.Seconds += P.Seconds;
    }
    return Sum;
}

QString SizeText(qint64 Bytes)
{
    if (Bytes >= 1000LL * 1000 * 1000)
        return QString::number(double(Bytes) / 1e9, 'f', 1) + QStringLiteral(" GB");
    if (Bytes >= 1000 * 1000)
        return QString::number(std::llround(double(Bytes) / 1e6)) + QStringLiteral(" MB");
    return QString::number(std::llround(double(Bytes) / 1e3)) + QStringLiteral(" kB");
}

QString DurationText(double Seconds)
{
    const qint64 S = std::llround(qMax(0.0, Seconds));
    if (S >= 3600)
        return QStringLiteral("%1 h %2 min").arg(S / 3600).arg(S % 3600 / 60, 2, 10, QLatin1Char('0'));
    if (S >= 60)
        return QStringLiteral("%1 min %2 s").arg(S / 60).arg(S % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 s").arg(S);
}

// ---------------------------------------------------------------------------------------------
// TEstimator

struct TEstimator::TRun
{
    std::shared_ptr<std::atomic_bool> Cancel = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<QThread> Thread;
};

TEstimator::TEstimator(QObject *Parent) : QObject(Parent)
{
    qRegisterMetaType<TPrediction>("TPrediction");
}

TEstimator::~TEstimator()
{
    Cancel();
    Reap(true);
}

void TEstimator::Estimate(const TVideoConvertProperties &Prop, const QStringList &Files)
{
    Cancel();
    Reap(false);
    const int Generation = ++FGeneration;
    // The settings travel as text; the thread builds its own properties from them.
    const TSettings Settings = SettingsOf(Prop);
    auto Run = std::make_shared<TRun>();
    const std::shared_ptr<std::atomic_bool> Stop = Run->Cancel;
    Run->Thread.reset(QThread::create([this, Stop, Settings, Files, Generation] {
        TVideoConvertProperties Own;
        LoadSettings(Own, Settings);
        QList<TPrediction> All;
        for (const QString &File : Files) {
            const TPrediction P = PredictConversion(Own, File, Stop.get());
            if (*Stop)
                return;
            All << P;
            // Queued to the estimator's thread; the destructor waits for this thread, so the
            // estimator outlives every call posted here.
            QMetaObject::invokeMethod(
                this,
                [this, Stop, Generation, File, P] {
                    if (!*Stop)
                        emit Estimated(Generation, File, P);
                },
                Qt::QueuedConnection);
        }
        const TPrediction Batch = BatchPrediction(All);
        QMetaObject::invokeMethod(
            this,
            [this, Stop, Generation, Batch] {
                if (!*Stop)
                    emit BatchEstimated(Generation, Batch);
            },
            Qt::QueuedConnection);
    }));
    Run->Thread->start();
    FRuns.push_back(Run);
}

void TEstimator::Cancel()
{
    for (const auto &Run : FRuns)
        *Run->Cancel = true;
}

void TEstimator::Reap(bool Wait)
{
    std::erase_if(FRuns, [Wait](const std::shared_ptr<TRun> &Run) {
        if (Wait)
            Run->Thread->wait();
        return Run->Thread->isFinished();
    });
}
