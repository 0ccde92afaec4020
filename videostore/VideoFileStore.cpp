#include "videostore/VideoFileStore.h"

#include "core/FileUtils.h"
#include "foundation/DayTime.h"
#include "media/xMediaInfo.h"

#include <QFileInfo>
#include <QThread>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Only regular files are read. A web address is fetched by the conversion, not here: reading
// it now would start a download per added row. A pipe or device with a video extension would
// block the worker (and the program's exit) on open. Such rows become loaded with empty
// columns.
bool IsReadable(const QString &Path)
{
    return !IsWebSource(Path) && PathIsFile(Path);
}

// How often a worker waiting for a grab of the pool looks for a stop request.
constexpr int StopPollMs = 20;

} // namespace

// ---- level 1's grabbing threads ----

// Grabs the pictures of one work list ahead of level 1's worker, on up to FThreads threads,
// in the list's order. The worker takes the results in the same order (Take); whatever it does
// not take is stopped and dropped when the list ends (Cancel). The threads start on first use
// and stay until the pool is destroyed. Jobs hold copies of what they need, never the store.
class TVideoFileStore::TFramePool
{
public:
    explicit TFramePool(int Threads) : FThreads(Threads) {}

    ~TFramePool()
    {
        {
            std::lock_guard Lock(FMutex);
            CancelLocked();
            FQuit = true;
        }
        FWake.notify_all();
        for (std::thread &T : FRunning)
            T.join();
    }

    int ThreadsStarted() const
    {
        std::lock_guard Lock(FMutex);
        return static_cast<int>(FRunning.size());
    }

    // Level 1's worker: queue the grabs of Paths (in order), replacing what is left of an
    // earlier list.
    void Start(const QStringList &Paths, int FrameWidth, int ThumbSide)
    {
        {
            std::lock_guard Lock(FMutex);
            CancelLocked();
            for (const QString &Path : Paths) {
                auto Job = std::make_shared<TJob>();
                Job->Path = Path;
                Job->FrameWidth = FrameWidth;
                Job->ThumbSide = ThumbSide;
                FQueue.push_back(Job);
                FOrder.push_back(Job);
            }
            while (static_cast<int>(FRunning.size()) < std::min<int>(FThreads, static_cast<int>(FQueue.size())))
                FRunning.emplace_back([this] { Run(); });
        }
        FWake.notify_all();
    }

    // Level 1's worker: the result of Path, waiting for it while the worker is not asked to
    // stop. Null when Path is not the next queued file (the caller grabs it itself) or when the
    // worker is asked to stop (everything queued is then dropped).
    std::unique_ptr<TFrameInfo> Take(const QString &Path)
    {
        QThread *Self = QThread::currentThread();
        std::unique_lock Lock(FMutex);
        // Files the worker skipped are of no use any more.
        while (!FOrder.empty() && FOrder.front()->Path != Path) {
            FOrder.front()->Stop = true;
            FOrder.pop_front();
        }
        if (FOrder.empty())
            return nullptr;
        const std::shared_ptr<TJob> Job = FOrder.front();
        FOrder.pop_front();
        while (!Job->Done) {
            if (Self && Self->isInterruptionRequested()) {
                Job->Stop = true;
                CancelLocked();
                WaitIdle(Lock);
                return nullptr;
            }
            FDone.wait_for(Lock, std::chrono::milliseconds(StopPollMs));
        }
        return std::move(Job->Result);
    }

    // Stops the running grabs and drops the queued ones; returns once the running ones have
    // ended (a stopped grab ends within about 100 ms, its encoder process reaped).
    void Cancel()
    {
        std::unique_lock Lock(FMutex);
        CancelLocked();
        WaitIdle(Lock);
    }

private:
    struct TJob
    {
        QString Path;
        int FrameWidth = 0;
        int ThumbSide = ThumbnailSize;
        std::atomic<bool> Stop{false};
        bool Done = false; // under FMutex
        std::unique_ptr<TFrameInfo> Result;
    };

    void CancelLocked()
    {
        for (const std::shared_ptr<TJob> &Job : FOrder)
            Job->Stop = true;
        FOrder.clear();
        FQueue.clear();
    }

    void WaitIdle(std::unique_lock<std::mutex> &Lock)
    {
        FDone.wait(Lock, [this] { return FBusy == 0; });
    }

    void Run()
    {
        std::unique_lock Lock(FMutex);
        for (;;) {
            FWake.wait(Lock, [this] { return FQuit || !FQueue.empty(); });
            if (FQuit)
                return;
            const std::shared_ptr<TJob> Job = FQueue.front();
            FQueue.pop_front();
            ++FBusy;
            Lock.unlock();
            std::unique_ptr<TFrameInfo> Result;
            if (!Job->Stop)
                Result = TVideoFileStore::ReadFrames(Job->Path, Job->FrameWidth, &Job->Stop, Job->ThumbSide);
            Lock.lock();
            Job->Result = std::move(Result);
            Job->Done = true;
            --FBusy;
            FDone.notify_all();
        }
    }

    const int FThreads;
    mutable std::mutex FMutex;
    std::condition_variable FWake;            // a job was queued, or the pool ends
    std::condition_variable FDone;            // a job finished
    std::deque<std::shared_ptr<TJob>> FQueue; // not started yet
    std::deque<std::shared_ptr<TJob>> FOrder; // not taken yet, in the worker's order
    std::vector<std::thread> FRunning;
    int FBusy = 0; // jobs running
    bool FQuit = false;
};

QDateTime DayFractionToDateTime(double Days)
{
    static const QDateTime Zero(DayZero(), QTime(0, 0), Qt::UTC);
    return Zero.addMSecs(std::llround(Days * 86400000.0));
}

double DateTimeToDayFraction(const QDateTime &Value)
{
    static const QDateTime Zero(DayZero(), QTime(0, 0), Qt::UTC);
    if (!Value.isValid())
        return 0;
    return Zero.msecsTo(Value) / 86400000.0;
}

// ---- TVideoFileStore ----

TVideoFileStore::TVideoFileStore(const QString &AName, QObject *Parent) : TFileStore(AName, Parent)
{
    SetInfoLevels(2);
    SetFrameThreads(QThread::idealThreadCount());
}

TVideoFileStore::~TVideoFileStore()
{
    // The workers use FMediaInfo, FFramePool and FFrameWidth: they must be gone before those
    // are. Stopping level 1's worker stops the pool's grabs; its destructor then joins them.
    StopInfoTasks();
    FFramePool.reset();
}

int TVideoFileStore::FrameThreadsStarted() const
{
    return FFramePool ? FFramePool->ThreadsStarted() : 0;
}

void TVideoFileStore::CreateFields(TMemData *Table)
{
    TFileStore::CreateFields(Table);
    Table->AddField(QStringLiteral("Duration"), TFieldType::ftDateTime);
    Table->AddField(QStringLiteral("Thumbnail"), TFieldType::ftBlob);
    Table->AddField(QStringLiteral("Frame"), TFieldType::ftBlob);
    Table->AddField(QStringLiteral("VideoCompression"), TFieldType::ftString, 128);
    Table->AddField(QStringLiteral("VideoBitrate"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("VideoFramerate"), TFieldType::ftFloat);
    Table->AddField(QStringLiteral("VideoWidth"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("VideoHeight"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("AudioCompression"), TFieldType::ftString, 128);
    Table->AddField(QStringLiteral("AudioSamplerate"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("AudioBitrate"), TFieldType::ftInteger);
    Table->AddField(QStringLiteral("AudioChannels"), TFieldType::ftInteger);
}

void TVideoFileStore::BindVideoFields()
{
    if (FfieldDuration)
        return;
    Data(); // builds the table
    FfieldDuration = BindField<TDateTimeField>(QStringLiteral("Duration"));
    FfieldThumbnail = BindField<TBlobField>(QStringLiteral("Thumbnail"));
    FfieldFrame = BindField<TBlobField>(QStringLiteral("Frame"));
    FFieldVideoCompression = BindField<TStringField>(QStringLiteral("VideoCompression"));
    FFieldVideoBitrate = BindField<TIntegerField>(QStringLiteral("VideoBitrate"));
    FFieldVideoFramerate = BindField<TFloatField>(QStringLiteral("VideoFramerate"));
    FFieldVideoWidth = BindField<TIntegerField>(QStringLiteral("VideoWidth"));
    FFieldVideoHeight = BindField<TIntegerField>(QStringLiteral("VideoHeight"));
    FFieldAudioCompression = BindField<TStringField>(QStringLiteral("AudioCompression"));
    FFieldAudioSampleRate = BindField<TIntegerField>(QStringLiteral("AudioSamplerate"));
    FFieldAudioBitrate = BindField<TIntegerField>(QStringLiteral("AudioBitrate"));
    FFieldAudioChannels = BindField<TIntegerField>(QStringLiteral("AudioChannels"));
}

#define TV_VIDEO_FIELD(Type, Getter, Member)                                                                           \
    Type *TVideoFileStore::Getter()                                                                                    \
    {                                                                                                                  \
        BindVideoFields();                                                                                             \
        return Member;                                                                                                 \
    }
TV_VIDEO_FIELD(TDateTimeField, fieldDuration, FfieldDuration)
TV_VIDEO_FIELD(TBlobField, fieldThumbnail, FfieldThumbnail)
TV_VIDEO_FIELD(TBlobField, fieldFrame, FfieldFrame)
TV_VIDEO_FIELD(TStringField, FieldVideoCompression, FFieldVideoCompression)
TV_VIDEO_FIELD(TIntegerField, FieldVideoBitrate, FFieldVideoBitrate)
TV_VIDEO_FIELD(TFloatField, FieldVideoFramerate, FFieldVideoFramerate)
TV_VIDEO_FIELD(TIntegerField, FieldVideoWidth, FFieldVideoWidth)
TV_VIDEO_FIELD(TIntegerField, FieldVideoHeight, FFieldVideoHeight)
TV_VIDEO_FIELD(TStringField, FieldAudioCompression, FFieldAudioCompression)
TV_VIDEO_FIELD(TIntegerField, FieldAudioSampleRate, FFieldAudioSampleRate)
TV_VIDEO_FIELD(TIntegerField, FieldAudioBitrate, FFieldAudioBitrate)
TV_VIDEO_FIELD(TIntegerField, FieldAudioChannels, FFieldAudioChannels)
#undef TV_VIDEO_FIELD

std::unique_ptr<TVideoFileStore::TInfo> TVideoFileStore::ReadMediaInfo(TxMediaInfo &Reader, const QString &Path)
{
    auto Info = std::make_unique<TInfo>();
    // A file without readable information still becomes loaded, with empty media columns.
    if (!Reader.Load(Path))
        return Info;
    Info->Duration = Reader.PlayTime();
    const TMediaVideoInfo &Video = Reader.Video();
    Info->VideoCompression = Video.Codec();
    Info->VideoBitrate = Video.Bitrate();
    Info->VideoFramerate = Video.FrameRate();
    Info->VideoWidth = Video.Width();
    Info->VideoHeight = Video.Height();
    const TMediaAudioInfo &Audio = Reader.Audio();
    Info->AudioCompression = Audio.Codec();
    Info->AudioSamplerate = Audio.SampleRate();
    Info->AudioBitrate = Audio.Bitrate();
    Info->AudioChannels = Audio.Channels();
    return Info;
}

std::unique_ptr<TVideoFileStore::TFrameInfo> TVideoFileStore::ReadFrames(const QString &Path, int FrameWidth,
                                                                         const std::atomic<bool> *Stop, int ThumbSide)
{
    auto Info = std::make_unique<TFrameInfo>();
    // Errors are swallowed: a row without pictures keeps its empty thumbnail box.
    try {
        const QImage Source = GrabSourceFrame(Path, Stop);
        if (Source.width() > 0) {
            Info->Thumbnail = MakeThumbnail(Source, ThumbSide);
            Info->Frame = MakePreviewFrame(Source, FrameWidth);
            Info->ThumbnailBMP = EncodeBMP(Info->Thumbnail);
            Info->FrameBytes = EncodeCompact(Info->Frame);
        }
    } catch (...) {
        *Info = TFrameInfo();
    }
    return Info;
}

void TVideoFileStore::InfoListStarted(const TFileIDList &Work, int Level)
{
    if (Level != 1)
        return;
    QStringList Paths;
    for (int i = 0; i < Work.Count(); ++i)
        if (IsReadable(Work.Items(i).Path))
            Paths << Work.Items(i).Path;
    if (Paths.isEmpty())
        return;
    if (!FFramePool)
        FFramePool = std::make_unique<TFramePool>(FFrameThreads);
    FFramePool->Start(Paths, DeviceFrameWidth(), ThumbnailSide());
}

void TVideoFileStore::InfoListEnded(int Level)
{
    if (Level == 1 && FFramePool)
        FFramePool->Cancel();
}

std::unique_ptr<TInfoObject> TVideoFileStore::LoadInfo(const QString &Path, int Level)
{
    const bool Readable = IsReadable(Path);
    if (Level == 0) {
        if (!Readable)
            return std::make_unique<TInfo>();
        if (!FMediaInfo)
            FMediaInfo = std::make_unique<TxMediaInfo>();
        return ReadMediaInfo(*FMediaInfo, Path);
    }
    if (Level == 1) {
        if (!Readable)
            return std::make_unique<TFrameInfo>();
        if (FFramePool)
            if (std::unique_ptr<TFrameInfo> Ready = FFramePool->Take(Path))
                return Ready;
        if (QThread::currentThread()->isInterruptionRequested())
            return nullptr;
        return ReadFrames(Path);
    }
    return nullptr;
}

void TVideoFileStore::ApplyInfo(TInfoObject *Info, int Level)
{
    BindVideoFields();
    if (Level == 0) {
        const auto *I = dynamic_cast<const TInfo *>(Info);
        if (!I)
            return;
        FfieldDuration->SetValue(DayFractionToDateTime(I->Duration));
        FFieldVideoCompression->SetAsString(I->VideoCompression);
        FFieldVideoBitrate->SetAsInteger(I->VideoBitrate);
        FFieldVideoFramerate->SetAsFloat(I->VideoFramerate);
        FFieldVideoWidth->SetAsInteger(I->VideoWidth);
        FFieldVideoHeight->SetAsInteger(I->VideoHeight);
        FFieldAudioCompression->SetAsString(I->AudioCompression);
        FFieldAudioSampleRate->SetAsInteger(I->AudioSamplerate);
        FFieldAudioBitrate->SetAsInteger(I->AudioBitrate);
        FFieldAudioChannels->SetAsInteger(I->AudioChannels);
    } else if (Level == 1) {
        const auto *F = dynamic_cast<const TFrameInfo *>(Info);
        if (!F)
            return;
        if (F->Thumbnail.width() > 0 && !F->ThumbnailBMP.isEmpty())
            FfieldThumbnail->SetAsBytes(F->ThumbnailBMP);
        if (F->Frame.width() > 0 && !F->FrameBytes.isEmpty())
            FfieldFrame->SetAsBytes(F->FrameBytes);
    }
}

QImage TVideoFileStore::DecodeBlob(TBlobField *Field)
{
    if (Field->IsNull())
        return QImage();
    const QByteArray Bytes = Field->AsBytes();
    if (Bytes.isEmpty())
        return QImage();
    QImage Picture = DecodePicture(Bytes);
    if (Picture.isNull())
        throw Exception(QStringLiteral("Bitmap image is not valid"));
    return Picture;
}

QImage TVideoFileStore::CurrentThumbnail()
{
    return DecodeBlob(fieldThumbnail());
}

QImage TVideoFileStore::CurrentFrame()
{
    return DecodeBlob(fieldFrame());
}

QString TVideoFileStore::CurrentDurationText()
{
    return FormatPlayTime(DateTimeToDayFraction(fieldDuration()->Value().toDateTime()));
}
