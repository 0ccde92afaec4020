/*
 * Finds which hardware video encoders the ffmpeg front end can actually use, and builds their
 * options. TestHardwareEncoders reads the front end's encoder list, then encodes a second of a
 * test picture with each listed candidate and decodes it again; only encoders that get through all
 * of this pass. One test per run lives in the shared TTest record, whose State moves from
 * NotStarted to Running to Done under its mutex. Ended wakes the callers that wait, and Tested
 * tells the window. Queries see Passed only once State is Done, and StopAsked cuts a running test
 * short.
 */
#include "engine/HardwareEncoders.h"

#include "engine/OutputCheck.h"
#include "engine/TodayTargets.h"
#include "engine/ToolRun.h"
#include "runner/EncoderTools.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QString Num(int Value)
{
    return QString::number(Value);
}

// The first render node of the graphics drivers, for VAAPI.
QString RenderNode()
{
    const QStringList Nodes = QDir(QStringLiteral("/dev/dri"))
                                  .entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files, QDir::Name);
    // The entries are sorted by name, so the first is the lowest render node; renderD128 stands in
    // when none is listed.
    return QStringLiteral("/dev/dri/") + (Nodes.isEmpty() ? QStringLiteral("renderD128") : Nodes.first());
}

// Set when the program ends: the test stops at once.
std::atomic<bool> StopAsked = false;

// Runs Tool to its end; its words (both channels) in Output. False when it did not end well
// within TimeoutMs, or the program ends meanwhile.
bool RunTool(const QString &Tool, const QStringList &Args, int TimeoutMs, QByteArray *Output = nullptr)
{
    TToolRunLimits Limits;
    Limits.StartMs = 10000;
    Limits.TimeoutMs = TimeoutMs;
    // Up to 1 MiB of output is kept only when the caller asks for it.
    Limits.KeepBytes = Output ? 1024 * 1024 : 0;
    // Lets the run end early once StopHardwareEncoderTest has set StopAsked.
    Limits.Stop = [] { return StopAsked.load(); };
    const TToolRun Run = RunToolToEnd(Tool, Args, Limits);
    if (Output)
        *Output = Run.Output;
    return Run.Succeeded;
}

// One encoder: a second of a test picture encoded with it must decode again.
bool PassesTest(const QString &Tool, const THardwareEncoder &Encoder)
{
    QTemporaryDir Scratch(QDir::tempPath() + QStringLiteral("/tarsier-hwtest-XXXXXX"));
    if (!Scratch.isValid())
        return false;
    const QString Out = Scratch.filePath(QStringLiteral("test.mkv"));
    QStringList Encode = {QStringLiteral("-hide_banner"), QStringLiteral("-y"),
                          QStringLiteral("-f"),           QStringLiteral("lavfi"),
                          QStringLiteral("-i"),           QStringLiteral("testsrc=size=320x240:rate=25:duration=1")};
    // Bit rate 0 selects the quality mode. Splitting on spaces yields separate arguments, because
    // none of the built options holds a space.
    Encode << HardwareVideoArgs(Encoder, veqNormal, 0).split(u' ', Qt::SkipEmptyParts);
    Encode << QStringLiteral("-an") << QStringLiteral("-f") << QStringLiteral("matroska") << Out;
    if (!RunTool(Tool, Encode, 30000))
        return false;
    // OutputDefect must report nothing for the encoded file; a non-empty text is a defect.
    if (!OutputDefect(Out, true, false, 1.0).isEmpty())
        return false;
    // With -xerror, a decode error makes ffmpeg fail; the null muxer throws the frames away, so
    // only decodability is checked.
    const QStringList Decode = {
        QStringLiteral("-hide_banner"), QStringLiteral("-v"),   QStringLiteral("error"),
        QStringLiteral("-xerror"),      QStringLiteral("-i"),   Out,
        QStringLiteral("-f"),           QStringLiteral("null"), Scratch.filePath(QStringLiteral("decoded"))};
    return RunTool(Tool, Decode, 30000);
}

// The test of this program run. Allocated once and never freed; the window stops its thread when
// it ends (StopHardwareEncoderTest).
struct TTest
{
    std::thread Thread;
    std::mutex Lock;
    std::condition_variable Ended;
    enum { NotStarted, Running, Done } State = NotStarted;
    QList<THardwareEncoder> Passed;
};

TTest &Test()
{
    static auto *T = new TTest;
    return *T;
}

void RunTest()
{
    QList<THardwareEncoder> Passed;
    // Any exception still leads to State Done with an empty list, so waiters never hang.
    try {
        Passed = TestHardwareEncoders(FFmpegToolPath());
    } catch (...) {
        Passed.clear();
    }
    {
        const std::lock_guard<std::mutex> Guard(Test().Lock);
        Test().Passed = Passed;
        Test().State = TTest::Done;
    }
    // Waiters are woken only after the lock is released, so they can take it at once.
    Test().Ended.notify_all();
    emit THardwareEncoderNews::Instance().Tested();
}

} // namespace

QList<THardwareEncoder> HardwareEncoderCandidates()
{
    QList<THardwareEncoder> List;
    const struct
    {
        TVideoCodec Codec;
        const char *Prefix;
    } Codecs[] = {{vc264, "h264"}, {vcH265, "hevc"}, {vcAV1, "av1"}};
    for (const auto &C : Codecs)
        for (const char *Api : {"vaapi", "nvenc", "qsv"})
            List.append({C.Codec, QLatin1String(C.Prefix) + u'_' + QLatin1String(Api)});
    return List;
}

QString HardwareVideoArgs(const THardwareEncoder &Encoder, TVideoEncodeQuality Quality, int BitrateKbps)
{
    // The quality marks on the scale of the software encoder of the same codec (AV1 on H.265's,
    // which the hardware encoders of AV1 share, 0..51).
    const int Factor = RateFactor(Encoder.Codec == vc264 ? vc264 : vcH265, Quality);
    // Built in every case but used only when BitrateKbps is above 0; 4000 gives "-b:v 4000k ".
    const QString Rate = QStringLiteral("-b:v ") + Num(BitrateKbps) + QStringLiteral("k ");
    QString R = QStringLiteral("-c:v ") + Encoder.Name + u' ';
    // For VAAPI, a factor of 30 gives "-qp 30", or "-qp 150" for AV1: times 5 maps 0..51 onto
    // 0..255.
    if (Encoder.Name.endsWith(QLatin1String("_vaapi"))) {
        // The front end uploads the pictures to the device at the end of the filters.
        R += QStringLiteral("-vaapi_device ") + RenderNode() + u' ';
        // AV1 of VAAPI counts its quantiser 0..255.
        R += BitrateKbps > 0 ? Rate : QStringLiteral("-qp ") + Num(Encoder.Codec == vcAV1 ? Factor * 5 : Factor) + u' ';
    } else if (Encoder.Name.endsWith(QLatin1String("_nvenc"))) {
        R += QStringLiteral("-preset p5 ");
        // "-b:v 0" sets no target rate, so -cq alone steers quality.
        R += BitrateKbps > 0 ? Rate : QStringLiteral("-rc vbr -cq ") + Num(Factor) + QStringLiteral(" -b:v 0 ");
    } else {
        // Every other name, which among the candidates means the Quick Sync ones, gets nv12
        // pictures and a global quality.
        R += QStringLiteral("-pix_fmt nv12 ");
        R += BitrateKbps > 0 ? Rate : QStringLiteral("-global_quality ") + Num(Factor) + u' ';
    }
    return R;
}

QList<THardwareEncoder> TestHardwareEncoders(const QString &Tool)
{
    QList<THardwareEncoder> Passed;
    QByteArray Listed;
    // If the list cannot be read, nothing passes.
    if (!RunTool(Tool, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}, 30000, &Listed))
        return Passed;
    const QString Text = QString::fromLocal8Bit(Listed);
    // Name followed by whitespace keeps "av1_qsv" from matching a longer name that starts the same
    // way.
    for (const THardwareEncoder &Encoder : HardwareEncoderCandidates()) {
        // One encoder a line: " V....D h264_vaapi   H.264/AVC (VAAPI) (codec h264)".
        const QRegularExpression Line(QStringLiteral("^\\s*V\\S*\\s+") + QRegularExpression::escape(Encoder.Name) +
                                          QStringLiteral("\\s"),
                                      QRegularExpression::MultilineOption);
        // Checked before each candidate; a stop leaves the rest untested and returns those that
        // already passed.
        if (StopAsked)
            break;
        if (Line.match(Text).hasMatch() && PassesTest(Tool, Encoder))
            Passed << Encoder;
    }
    return Passed;
}

void StartHardwareEncoderTest()
{
    // Creates the news object on the calling thread, which Qt makes its home thread, before the
    // worker ever emits from it.
    THardwareEncoderNews::Instance();
    {
        const std::lock_guard<std::mutex> Guard(Test().Lock);
        // Only the first call moves NotStarted to Running and starts a thread.
        if (Test().State != TTest::NotStarted)
            return;
        Test().State = TTest::Running;
    }
    Test().Thread = std::thread(RunTest);
}

void StopHardwareEncoderTest()
{
    StopAsked = true;
    std::thread Thread;
    {
        const std::lock_guard<std::mutex> Guard(Test().Lock);
        // The thread is moved out under the lock and joined without it, because RunTest takes the
        // same lock to record its result.
        Thread = std::move(Test().Thread);
    }
    if (Thread.joinable())
        Thread.join();
}

QList<THardwareEncoder> PassedHardwareEncoders(bool Wait)
{
    if (Wait)
        StartHardwareEncoderTest();
    std::unique_lock<std::mutex> Guard(Test().Lock);
    // Sleeps until RunTest sets Done; without Wait the answer is empty until then.
    if (Wait)
        Test().Ended.wait(Guard, [] { return Test().State == TTest::Done; });
    return Test().State == TTest::Done ? Test().Passed : QList<THardwareEncoder>();
}

bool HardwareEncoderTestDone()
{
    const std::lock_guard<std::mutex> Guard(Test().Lock);
    return Test().State == TTest::Done;
}

std::optional<THardwareEncoder> HardwareEncoderFor(TVideoCodec Codec, bool Wait)
{
    // The first match in candidate order wins, so VAAPI is preferred over NVENC, and NVENC over
    // Quick Sync.
    for (const THardwareEncoder &E : PassedHardwareEncoders(Wait))
        if (E.Codec == Codec)
            return E;
    return std::nullopt;
}

std::optional<THardwareEncoder> HardwareEncoderOf(const TVideoConvertProperties &Prop)
{
    if (Prop.EncoderSpeed() != esHardware || !IsTodayTarget(Prop))
        return std::nullopt;
    // Uses Wait's default of true, so a conversion blocks until the test ends.
    return HardwareEncoderFor(TargetVideoCodec(Prop));
}

void ResetHardwareEncoderTest()
{
    std::unique_lock<std::mutex> Guard(Test().Lock);
    // Waits out a running test first, so its result cannot land after the reset.
    Test().Ended.wait(Guard, [] { return Test().State != TTest::Running; });
    Test().State = TTest::NotStarted;
    Test().Passed.clear();
    // Joining while holding the lock is harmless here: after setting Done, the worker never takes
    // the lock again.
    if (Test().Thread.joinable())
        Test().Thread.join();
}

THardwareEncoderNews &THardwareEncoderNews::Instance()
{
    // Built on first call and never deleted.
    static auto *News = new THardwareEncoderNews;
    return *News;
}
