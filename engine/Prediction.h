#pragma once

#include "engine/VideoProp.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

// The size and time a conversion is expected to take, found before converting: a few short
// pieces of the source are encoded with the real settings, through the same front end the
// conversion runs, and what they took is scaled to the whole play time.

struct TPrediction
{
    bool Known = false;     // the samples were encoded
    qint64 Bytes = 0;       // the expected size of the output
    double Seconds = 0;     // the expected time of the conversion
    QString Error;          // why the file cannot be sampled (when not Known)
    bool Cancelled = false; // the estimate was stopped before it was known
    bool FromCache = false; // an earlier estimate of the same file and settings
};
Q_DECLARE_METATYPE(TPrediction)

// One piece of the source that is encoded as a sample.
struct TSampleWindow
{
    double Start = 0;
    double Length = 0;
    bool operator==(const TSampleWindow &) const = default;
};

// The pieces encoded for a source of Seconds: Count pieces of Window seconds spread evenly over
// it (the first a little after the start, which is often a title or black, the last ending
// before the end). A source too short for that is encoded whole in one piece; none when the
// play time is unknown.
QList<TSampleWindow> SampleWindows(double Seconds, int Count = 3, double Window = 4.0);

// The video packets of one sample encode.
struct TSamplePackets
{
    double Seconds = 0;         // its play time
    qint64 Bytes = 0;           // the whole file, sound and container included
    qint64 PacketBytes = 0;     // the packets of all its streams (0: not read)
    int Frames = 0;             // its video packets
    qint64 VideoBytes = 0;      // their bytes
    int Keys = 0;               // of them key frames
    qint64 KeyBytes = 0;        // their bytes
    bool StartsWithKey = false; // the first video packet is a key frame
};

// The size of the whole encode of Seconds of play time from its samples. Each sample starts
// with a key frame, which in a still picture is most of its bytes, while the whole encode has
// one at its start, one every KeyInterval frames (0: not known) and one at each scene cut; the
// key frames are counted apart: at the start, the scene cuts the samples show beyond their
// interval, and the interval's own. Samples that do not start with a key frame (a copied
// picture) or without a picture are scaled with the play time as they are. FrameRate: the
// picture's frames per second (0: taken from the samples). The bytes of the container beside
// the packets are scaled apart: a part every file has once and a part per second, told apart by
// Shorter, a shorter piece of the same encode (none: all of it per second).
qint64 ScaledBytes(const QList<TSamplePackets> &Samples, double Seconds, int KeyInterval, double FrameRate = 0,
                   const TSamplePackets &Shorter = {});

// The largest distance in frames between the key frames the encoder of an ffmpeg argument list
// places, "-g" or the encoder's own setting first, else the encoder's default at FrameRate;
// 0 when not known.
int KeyFrameInterval(const QStringList &Args, double FrameRate);

// The prediction for SourceFile converted with Prop. Cancel (may be null) is read while the
// samples run; a set flag ends the running encoder and gives a Cancelled prediction. Results
// are kept per file (path, size, time of change) and settings, so the same question is answered
// once. Never raises; safe to call from any thread.
TPrediction PredictConversion(const TVideoConvertProperties &Prop, const QString &SourceFile,
                              const std::atomic_bool *Cancel = nullptr);

// Whether the target of Prop can be estimated at all: the targets converted through FFmpeg,
// one output per source.
bool CanEstimate(const TVideoConvertProperties &Prop);

// The settings of Prop as the estimates tell them apart: two equal texts give the same estimate.
QString EstimateSettingsText(const TVideoConvertProperties &Prop);

// The whole batch: the sum of the files that could be sampled. Known when one of them was.
TPrediction BatchPrediction(const QList<TPrediction> &Files);

// The time since this program was started (0 when the system does not tell): called first
// thing, what its own start took, which a command-line run pays once besides its files.
double SecondsSinceStart();

// "31 MB" (10^6 bytes), "820 kB", "1.4 GB": a size as the estimates show it.
QString SizeText(qint64 Bytes);
// "1 h 02 min", "3 min 20 s", "12 s".
QString DurationText(double Seconds);

// Estimates in the background for the window: each Estimate cancels the one still running and
// starts over for the new files and settings. The results arrive as signals on the thread the
// estimator lives on; nothing of the estimate touches a widget or the file store.
class TEstimator : public QObject
{
    Q_OBJECT

public:
    explicit TEstimator(QObject *Parent = nullptr);
    ~TEstimator() override; // cancels and waits for the running estimate

    // Starts estimating Files (in order) converted with Prop; Prop is copied.
    void Estimate(const TVideoConvertProperties &Prop, const QStringList &Files);
    // Stops the running estimate; nothing more is reported for it.
    void Cancel();
    // The number of Estimate calls so far: the Generation of the last one's answers.
    int Generation() const { return FGeneration; }

signals:
    // One file's estimate. Generation counts the Estimate calls, so a receiver can tell an
    // answer to the current question.
    void Estimated(int Generation, const QString &File, const TPrediction &Prediction);
    // All files are estimated: the sum.
    void BatchEstimated(int Generation, const TPrediction &Batch);

private:
    struct TRun;
    std::vector<std::shared_ptr<TRun>> FRuns;
    int FGeneration = 0;
    void Reap(bool Wait);
};
