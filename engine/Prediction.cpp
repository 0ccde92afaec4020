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
#include <mutex>
#include <optional>

#include <unistd.h>

namespace {

// The longest a single sample encode may take before the file counts as not sampled.
constexpr int SampleTimeoutMs = 10 * 60 * 1000;
// The piece that measures what every run pays besides its steady encoding: long enough for the
// encoders' look-ahead and frame threads to fill (which a piece of a few frames does not, so
// their filling and draining would be counted as encoding that grows with the play time).
constexpr double StartPieceSeconds = 1.0;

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

// ffprobe, beside the ffmpeg the front end runs ($TV_FFPROBE when set).
QString ProbeToolPath()
{
    const QString Probe = qEnvironmentVariable("TV_FFPROBE");
    if (!Probe.isEmpty())
        return Probe;
    const QString FFmpeg = qEnvironmentVariable("TV_FFMPEG");
    if (FFmpeg.contains(u'/'))
        return FFmpeg.left(FFmpeg.lastIndexOf(u'/') + 1) + QStringLiteral("ffprobe");
    return QStringLiteral("ffprobe");
}

// The packets of File, those of its first picture with their key flags, read without decoding;
// none when they cannot be read (the sample is then scaled as it is).
TSamplePackets ReadPackets(const QString &File, double Seconds, const std::atomic_bool *Cancel)
{
    TSamplePackets Packets;
    Packets.Seconds = Seconds;
    Packets.Bytes = QFileInfo(File).size();
    TToolRunLimits Limits;
    Limits.TimeoutMs = 60000;
    Limits.KeepBytes = 16 * 1024 * 1024;
    Limits.Stop = [Cancel] { return IsCancelled(Cancel); };
    const TToolRun Probe = RunToolToEnd(ProbeToolPath(),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                         QStringLiteral("packet=stream_index,size,flags:stream=index,codec_type"),
                                         QStringLiteral("-of"), QStringLiteral("compact"), File},
                                        Limits);
    if (!Probe.Succeeded)
        return Packets;
    // "packet|stream_index=0|size=1234|flags=K__" per packet, "stream|index=0|codec_type=video"
    // per stream.
    struct TPacket
    {
        int Stream;
        qint64 Size;
        bool Key;
    };
    QList<TPacket> All;
    int Video = -1;
    for (const QByteArray &Line : Probe.Output.split('\n')) {
        QHash<QByteArray, QByteArray> Fields;
        for (const QByteArray &Field : Line.trimmed().split('|'))
            if (const qsizetype Is = Field.indexOf('='); Is > 0)
                Fields.insert(Field.left(Is), Field.mid(Is + 1));
        if (Line.startsWith("packet|"))
            All.append({Fields.value("stream_index").toInt(), Fields.value("size").toLongLong(),
                        Fields.value("flags").startsWith('K')});
        else if (Line.startsWith("stream|") && Fields.value("codec_type") == "video" && Video < 0)
            Video = Fields.value("index").toInt();
    }
    for (const TPacket &Packet : All) {
        Packets.PacketBytes += Packet.Size;
        if (Packet.Stream != Video)
            continue;
        if (Packets.Frames == 0)
            Packets.StartsWithKey = Packet.Key;
        ++Packets.Frames;
        Packets.VideoBytes += Packet.Size;
        if (Packet.Key) {
            ++Packets.Keys;
            Packets.KeyBytes += Packet.Size;
        }
    }
    return Packets;
}

TPrediction Sample(const TVideoConvertProperties &Prop, const QString &SourceFile, const std::atomic_bool *Cancel)
{
    const QFileInfo Info(SourceFile);
    if (!Info.isFile() || !Info.isReadable())
        return Unsampled(QStringLiteral("the file cannot be read"));
    const auto Type = Prop.ConvertType();
    if (!CanEstimate(Prop))
        return Unsampled(QStringLiteral("this target cannot be estimated"));

    // The demuxing library is loaded once per program: the checks of the samples, which are
    // timed, must not pay for it.
    OutputCheckAvailable();
    // The conversion reads the media information as well.
    QElapsedTimer ReadClock;
    ReadClock.start();
    TxMediaInfo MediaInfo;
    const bool Loaded = MediaInfo.Load(SourceFile);
    const double ReadSeconds = double(ReadClock.nsecsElapsed()) / 1e9;
    const TSourceStreams Streams = TSourceStreams::Of(MediaInfo, Loaded, SourceFile);
    if (!Streams.Known || Streams.Seconds <= 0)
        return Unsampled(QStringLiteral("the play time of the file is not known"));
    QList<TSampleWindow> Windows = SampleWindows(Streams.Seconds);
    const bool Whole = Windows.size() == 1; // the file is encoded whole in one piece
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
    const TCopyPlan Plan = Today ? CopyPlanOf(Copy, Streams) : TCopyPlan();
    // A file whose every stream is copied comes out at its own size: one longer piece in its
    // middle tells the pace of the copy, which is all there is to know. A copy takes little
    // time, so a short piece's time would be mostly the jitter of a busy machine, multiplied
    // with the play time.
    if (Plan.All() && !Whole)
        Windows = SampleWindows(Streams.Seconds, 1, 12.0);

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
        TSamplePackets Packets;
    };
    QStringList EncoderArgs; // the last pass's, for the encoder's distance between key frames
    int Number = 0;
    // Packets: the key frames of the piece are read (not for a copied picture, whose samples
    // start wherever the cut falls).
    const auto Encode = [&](const TSampleWindow &W, TPiece &Piece, bool Packets) -> std::optional<TPrediction> {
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
            EncoderArgs = Command.Args();
            QElapsedTimer Clock;
            Clock.start();
            // The first word of the command is the tool itself, the last the output.
            QStringList Args = Seek + Command.Args().mid(1);
            for (const QString &Word : Window)
                Args.insert(Args.size() - 1, Word);
            const TSampleRun Run = RunSample(Tool, Args, Cancel);
            const double Wall = double(Clock.nsecsElapsed()) / 1e9;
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
        ReadOutputStreams(Dest, true, TStreamFacts::Packets);
        Piece.Check = double(CheckClock.nsecsElapsed()) / 1e9;
        if (Packets)
            Piece.Packets = ReadPackets(Dest, Piece.Written, Cancel);
        Piece.Packets.Bytes = Piece.Bytes;
        QFile::remove(Dest);
        return std::nullopt;
    };

    qint64 SampleBytes = 0;
    double SampleSeconds = 0;      // play time of the samples written
    double SampleWall = 0;         // their wall time, all passes
    double EncodeSeconds = 0;      // their encoding as ffmpeg tells it, all passes
    QList<double> Outside;         // what each run took besides
    double CheckSeconds = 0;       // reading the samples through
    QList<TSamplePackets> Packets; // their key frames
    for (const TSampleWindow &W : Windows) {
        TPiece Piece;
        if (const auto Failed = Encode(W, Piece, !Plan.Video))
            return *Failed;
        SampleBytes += Piece.Bytes;
        SampleSeconds += Piece.Written;
        SampleWall += Piece.Wall;
        EncodeSeconds += Piece.Encode;
        Outside << Piece.Wall - Piece.Encode;
        CheckSeconds += Piece.Check;
        Packets << Piece.Packets;
    }
    const double Scale = Streams.Seconds / SampleSeconds;
    TPrediction P;
    P.Known = true;
    P.Bytes = qint64(std::llround(double(SampleBytes) * Scale));
    // Copied streams are the source's own bytes, which a piece cut between key frames does not
    // show: a file whose every stream is copied comes out at its size.
    if (Plan.All())
        P.Bytes = Info.size();

    // The time: reading the media information, the check of a copied picture, the run of the
    // encoder and the check of the result. A picture that is copied is read through once before
    // (its packets must parse), at about the pace of the copy itself.
    const bool CopiesPicture = Plan.Video;
    // A file encoded whole in one piece took what it took; the check of its result reads it
    // through, at the pace the sample was read.
    if (Whole) {
        const double Check = SampleBytes > 0 ? CheckSeconds / double(SampleBytes) * double(P.Bytes) : 0;
        P.Seconds = ReadSeconds + SampleWall * (CopiesPicture ? 2 : 1) + Check;
        return P;
    }
    // Every piece pays the start of the front end and of ffmpeg, the opening and seeking of the
    // source (the time ffmpeg does not count as encoding) and the set-up and the last frames of
    // the encoder (which it does count, large for some encoders); the conversion pays them once.
    // A shorter piece at the first window tells that share from the encoding, which grows with
    // the play time: the pieces' time is a fixed part plus the play time at a steady pace.
    // ffmpeg's own count of its encoding is taken rather than the wall time of each run, whose
    // start varies by seconds on a busy machine and would be multiplied with the play time.
    TPiece Start;
    if (const auto Failed = Encode({Windows.first().Start, StartPieceSeconds}, Start, !Plan.Video))
        return *Failed;
    int Frames = 0;
    for (const TSamplePackets &S : Packets)
        Frames += S.Frames;
    const double FrameRate = double(Frames) / SampleSeconds;
    if (!Plan.All())
        P.Bytes =
            ScaledBytes(Packets, Streams.Seconds, KeyFrameInterval(EncoderArgs, FrameRate), FrameRate, Start.Packets);
    const double Pieces = double(Windows.size());
    const double Encoding = EncodeSeconds - Start.Encode * Pieces;
    const double Encoded = SampleSeconds - Start.Written * Pieces;
    // A copy has no encoder to set up: its pace is that of the piece as it is.
    const double Pace = Encoding > 0 && Encoded > 0 && !Plan.All() ? Encoding / Encoded : EncodeSeconds / SampleSeconds;
    // The middle one of the runs: the start of a process varies on a busy machine, and the
    // conversion's runs pay the usual start, neither the luckiest nor the slowest.
    Outside << Start.Wall - Start.Encode;
    std::sort(Outside.begin(), Outside.end());
    const double Usual = qMax(0.0, (Outside[(Outside.size() - 1) / 2] + Outside[Outside.size() / 2]) / 2);
    const double Steady = Pace * qMax(0.0, Streams.Seconds - Start.Written);
    const double Run = Usual + Start.Encode + Steady;
    // The check opens the result and reads its packets: a fixed part and a pace per byte, told
    // apart the same way. The source is read in the background while the encoder runs.
    const double CheckRead = CheckSeconds - Start.Check * Pieces;
    const double CheckBytes = double(SampleBytes) - double(Start.Packets.Bytes) * Pieces;
    const double CheckPace = CheckRead > 0 && CheckBytes > 0 ? CheckRead / CheckBytes
                             : SampleBytes > 0               ? CheckSeconds / double(SampleBytes)
                                                             : 0;
    const double CheckOpen = qMax(0.0, Start.Check - CheckPace * double(Start.Packets.Bytes));
    const double Check = CheckOpen + CheckPace * double(P.Bytes);
    P.Seconds = ReadSeconds + (CopiesPicture ? Usual + Steady : 0) + Run + Check;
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

int KeyFrameInterval(const QStringList &Args, double FrameRate)
{
    QString Encoder;
    int Interval = 0;
    for (qsizetype I = 0; I + 1 < Args.size(); ++I) {
        const QString &Word = Args[I];
        const QString &Value = Args[I + 1];
        if (Word == QLatin1String("-vcodec") || Word == QLatin1String("-c:v") || Word == QLatin1String("-codec:v"))
            Encoder = Value;
        else if (Word == QLatin1String("-g"))
            Interval = qMax(0, Value.toInt());
        else if (Word.endsWith(QLatin1String("-params")) || Word == QLatin1String("-x264opts"))
            // "keyint=120:scenecut=0"
            for (const QString &Pair : Value.split(u':'))
                if (Pair.startsWith(QLatin1String("keyint=")))
                    Interval = qMax(0, Pair.mid(7).toInt());
    }
    if (Interval > 0)
        return Interval;
    if (Encoder == QLatin1String("libx264") || Encoder == QLatin1String("libx265"))
        return 250;
    if (Encoder.startsWith(QLatin1String("libvpx")))
        return 128;
    // SVT-AV1 places one about every 5 s, a whole number of its mini-GOPs of 32 frames.
    if (Encoder == QLatin1String("libsvtav1") && FrameRate > 0) {
        const int PerSecond = int(std::lround(FrameRate));
        return (PerSecond + 32) / 32 * 32 * 5 + 1;
    }
    return 0;
}

qint64 ScaledBytes(const QList<TSamplePackets> &Samples, double Seconds, int KeyInterval, double FrameRate,
                   const TSamplePackets &Shorter)
{
    double Played = 0;
    qint64 Bytes = 0, PacketBytes = 0, KeyBytes = 0;
    int Frames = 0, Keys = 0;
    double SceneCuts = 0; // key frames the samples hold beyond their first and the interval's
    bool Keyed = !Samples.isEmpty();
    bool Read = !Samples.isEmpty(); // their packets were read
    for (const TSamplePackets &S : Samples) {
        Played += S.Seconds;
        Bytes += S.Bytes;
        PacketBytes += S.PacketBytes;
        Frames += S.Frames;
        Keys += S.Keys;
        KeyBytes += S.KeyBytes;
        Keyed = Keyed && S.StartsWithKey && S.Keys > 0;
        Read = Read && S.PacketBytes > 0 && S.PacketBytes <= S.Bytes;
        const int IntervalKeys = KeyInterval > 0 && S.Frames > 0 ? (S.Frames - 1) / KeyInterval : 0;
        SceneCuts += qMax(0, S.Keys - 1 - IntervalKeys);
    }
    if (!(Played > 0) || !(Seconds > 0))
        return 0;
    const double Scale = Seconds / Played;
    // The container's own bytes, those of no packet: headers each file has once, and indexes
    // that grow with the play time, told apart by the shorter piece when there is one.
    double Container = 0;
    if (Read) {
        const double Pieces = double(Samples.size());
        const double Own = double(Bytes - PacketBytes) / Pieces; // of a piece
        const double Length = Played / Pieces;
        const double ShorterOwn = double(Shorter.Bytes - Shorter.PacketBytes);
        double PerSecond = Own / Length, Once = 0;
        if (Shorter.Seconds > 0 && Shorter.Seconds < Length && Shorter.PacketBytes > 0 && ShorterOwn >= 0) {
            PerSecond = qBound(0.0, (Own - ShorterOwn) / (Length - Shorter.Seconds), Own / Length);
            Once = Own - PerSecond * Length;
        }
        Container = Once + PerSecond * Seconds;
        Bytes = PacketBytes;
    }
    if (!Keyed)
        return qint64(std::llround(double(Bytes) * Scale + Container));
    const double Rate = FrameRate > 0 ? FrameRate : double(Frames) / Played;
    const double CutRate = SceneCuts / Played; // per second
    const double Interval = KeyInterval > 0 && Rate > 0 ? KeyInterval / Rate : 0;
    double WholeKeys = 1;
    if (Interval <= 0)
        WholeKeys += CutRate * Seconds;
    else if (CutRate <= 0)
        WholeKeys += std::floor(qMax(0.0, Seconds * Rate - 1) / KeyInterval);
    else
        // A cut starts the interval anew: with cuts at random, an interval runs out between two
        // cuts further apart than its length.
        WholeKeys += Seconds * CutRate / (1 - std::exp(-CutRate * Interval));
    const double KeySize = double(KeyBytes) / Keys;
    return qint64(std::llround(double(Bytes - KeyBytes) * Scale + WholeKeys * KeySize + Container));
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

double SecondsSinceStart()
{
    // The 22nd field of the process's status is its start in clock ticks after the boot; the
    // first field of /proc/uptime the seconds since the boot. The name (2nd) may hold spaces.
    QFile Stat(QStringLiteral("/proc/self/stat")), Uptime(QStringLiteral("/proc/uptime"));
    if (!Stat.open(QIODevice::ReadOnly) || !Uptime.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray Status = Stat.readAll();
    const QList<QByteArray> Fields = Status.mid(Status.lastIndexOf(')') + 2).split(' ');
    bool Ok = false, UpOk = false;
    const double Started = Fields.value(22 - 3).toDouble(&Ok) / double(sysconf(_SC_CLK_TCK));
    const double Now = Uptime.readAll().split(' ').value(0).toDouble(&UpOk);
    return Ok && UpOk && Now > Started ? Now - Started : 0;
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
