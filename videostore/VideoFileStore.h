#pragma once

#include "files/FileStore.h"
#include "videostore/FrameGrab.h"
#include "videostore/Pictures.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <atomic>
#include <cmath>
#include <memory>

class TxMediaInfo;

// Durations are kept as date-times counted from this moment (a day fraction of 0.5 is 12 hours
// after it), in UTC so that no daylight-saving gap can move them.
QDateTime DayFractionToDateTime(double Days);
double DateTimeToDayFraction(const QDateTime &Value);

// ---- the store ----

// The file store of video files. Besides the columns of TFileStore it keeps the media
// properties of each file (level 0, from the MediaInfo library) and two pictures (level 1): a
// 64 x 64 thumbnail for the file list, as a complete BMP file image, and a preview frame
// FrameWidth pixels wide, kept compressed (a JPEG file image) so that a thousand rows stay
// small; CurrentFrame decodes it. Blob bytes are implicitly shared, so the "Temp" snapshot
// (CopyFrom) shares the pictures instead of copying them.
//
// Level 1 takes the pictures of several files at once on a small pool of threads the store
// owns (at most the ideal thread count); the results still arrive through level 1's worker, in
// the order of the rows, in the batches of TFileStore. Stopping the workers (StopUpdate, the
// destructor) also stops every running grab and drops the queued ones.
class TVideoFileStore : public TFileStore
{
    Q_OBJECT

public:
    // Level 0 result: media properties. A new object holds empty strings and zeros.
    class TInfo : public TInfoObject
    {
    public:
        double Duration = 0; // day fraction
        QString VideoCompression;
        int VideoBitrate = 0; // kbit/s
        double VideoFramerate = 0;
        int VideoWidth = 0;
        int VideoHeight = 0;
        QString AudioCompression;
        int AudioSamplerate = 0; // Hz
        int AudioBitrate = 0;    // kbit/s
        int AudioChannels = 0;
    };

    // Level 1 result: the two pictures, null when nothing could be grabbed, with the file
    // images the columns keep (made on the grabbing thread).
    class TFrameInfo : public TInfoObject
    {
    public:
        QImage Thumbnail;
        QImage Frame;
        QByteArray ThumbnailBMP;
        QByteArray FrameBytes;
    };

    explicit TVideoFileStore(const QString &AName, QObject *Parent = nullptr);
    ~TVideoFileStore() override;

    TDateTimeField *fieldDuration();
    TBlobField *fieldThumbnail();
    TBlobField *fieldFrame();
    TStringField *FieldVideoCompression();
    TIntegerField *FieldVideoBitrate();
    TFloatField *FieldVideoFramerate();
    TIntegerField *FieldVideoWidth();
    TIntegerField *FieldVideoHeight();
    TStringField *FieldAudioCompression();
    TIntegerField *FieldAudioSampleRate();
    TIntegerField *FieldAudioBitrate();
    TIntegerField *FieldAudioChannels();

    // Width of the preview frame in pixels (default 400). Set on the UI thread before the
    // first batch; the level 1 worker reads it.
    int FrameWidth() const noexcept { return FFrameWidth.load(); }
    void SetFrameWidth(int Value) { FFrameWidth.store(Value); }
    // Device pixels per pixel of the screen the pictures are shown on (2 at twice the density;
    // default 1). The pictures are made at that density: a preview FrameWidth * ratio pixels
    // wide and a thumbnail of ThumbnailSize * ratio pixels, which the views draw at their
    // logical size. Set on the UI thread before the first batch.
    double PixelRatio() const noexcept { return FPixelRatio.load(); }
    void SetPixelRatio(double Value) { FPixelRatio.store(Value >= 1.0 && Value <= 8.0 ? Value : 1.0); }
    int DeviceFrameWidth() const noexcept { return int(std::lround(FrameWidth() * PixelRatio())); }
    int ThumbnailSide() const noexcept { return int(std::lround(ThumbnailSize * PixelRatio())); }

    // The current row's pictures decoded, as Format_RGB32 (call Locate first); a null image
    // when the row has none. UI thread. Throws Exception when the stored bytes are not a
    // picture.
    QImage CurrentThumbnail();
    QImage CurrentFrame();
    // The current row's duration as "hh:nn:ss" ("00:00:00" when unknown).
    QString CurrentDurationText();

    // The two levels, callable directly (the workers call them through LoadInfo).
    // Level 0 reads with Reader; level 1 never throws and stops early (empty pictures) when
    // Stop is set.
    static std::unique_ptr<TInfo> ReadMediaInfo(TxMediaInfo &Reader, const QString &Path);
    static std::unique_ptr<TFrameInfo> ReadFrames(const QString &Path, int FrameWidth,
                                                  const std::atomic<bool> *Stop = nullptr,
                                                  int ThumbSide = ThumbnailSize);
    std::unique_ptr<TFrameInfo> ReadFrames(const QString &Path) const
    {
        return ReadFrames(Path, DeviceFrameWidth(), nullptr, ThumbnailSide());
    }

    // Threads level 1 grabs on (at least 1; QThread::idealThreadCount() by default). Set
    // before the first batch.
    int FrameThreads() const noexcept { return FFrameThreads; }
    void SetFrameThreads(int Count) { FFrameThreads = Count < 1 ? 1 : Count; }

    // Threads level 1 has started so far (they stay until the store is destroyed).
    int FrameThreadsStarted() const;

protected:
    std::unique_ptr<TInfoObject> LoadInfo(const QString &Path, int Level) override;
    void ApplyInfo(TInfoObject *Info, int Level) override;
    void CreateFields(TMemData *Table) override;
    void InfoListStarted(const TFileIDList &Work, int Level) override;
    void InfoListEnded(int Level) override;

private:
    class TFramePool;

    void BindVideoFields();
    QImage DecodeBlob(TBlobField *Field);

    std::unique_ptr<TxMediaInfo> FMediaInfo; // level 0 worker only
    std::unique_ptr<TFramePool> FFramePool;  // level 1 worker and the pool's own threads
    TDateTimeField *FfieldDuration = nullptr;
    TBlobField *FfieldThumbnail = nullptr;
    TBlobField *FfieldFrame = nullptr;
    TStringField *FFieldVideoCompression = nullptr;
    TIntegerField *FFieldVideoBitrate = nullptr;
    TFloatField *FFieldVideoFramerate = nullptr;
    TIntegerField *FFieldVideoWidth = nullptr;
    TIntegerField *FFieldVideoHeight = nullptr;
    TStringField *FFieldAudioCompression = nullptr;
    TIntegerField *FFieldAudioSampleRate = nullptr;
    TIntegerField *FFieldAudioBitrate = nullptr;
    TIntegerField *FFieldAudioChannels = nullptr;
    std::atomic<int> FFrameWidth{400};
    std::atomic<double> FPixelRatio{1.0};
    int FFrameThreads = 1;
};
