#pragma once

#include "files/FileStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

class TxMediaInfo;

// ---- picture helpers (pure; any thread) ----

// Side of the square thumbnail the file list shows.
inline constexpr int ThumbnailSize = 64;

// Where a picture of PictureW x PictureH goes in a box of BoxW x BoxH. A picture that fits the
// box keeps its size; otherwise it is scaled to touch the box: in cover mode it fills the box
// (one side equal, the other larger), in fit mode it lies inside it (one side equal, the other
// smaller). The result is centred on the box, so its left/top are negative when it overhangs.
// An empty picture gives an empty rectangle.
QRect FitRect(int BoxW, int BoxH, int PictureW, int PictureH, bool Cover);

// Lanczos-3 resampling (libswscale) of Source to Width x Height; colour channels are resampled
// in RGB, never through a subsampled colour space. A null image for a null source or size.
QImage ResampleLanczos(const QImage &Source, int Width, int Height);

// The 64 x 64 thumbnail of a frame: scaled in cover mode with Lanczos-3, then the centred
// 64 x 64 square cut out. A frame no larger than the square (which cover mode does not enlarge)
// is placed unscaled in the centre of a black square instead. Null for a null frame.
QImage MakeThumbnail(const QImage &Frame);

// The preview picture of a frame: Lanczos-3 to Width pixels wide, the height in proportion
// (at least 1). Null for a null frame or Width <= 0.
QImage MakePreviewFrame(const QImage &Frame, int Width);

// Complete BMP file image of Picture (empty for a null picture) and back (null when Bytes
// is not a BMP image).
QByteArray EncodeBMP(const QImage &Picture);
QImage DecodeBMP(const QByteArray &Bytes);

// One frame from one second into the file, written as a picture by the FFmpeg front end
// (drv.mv, found through the tool location) into a private temporary folder, which is removed
// afterwards. Null when the tool cannot run, writes no picture or writes one that cannot be
// read. Blocks while the tool runs; stops the tool when the calling QThread is asked to stop.
QImage GrabFrameWithEncoder(const QString &Path);

// The middle frame of the file's best video stream, decoded in-process (libavformat,
// libavcodec). Null when the file has no video stream, its frame count cannot be known, or
// decoding fails.
QImage GrabFrameFromMedia(const QString &Path);

// The frame level 1 builds its pictures from: the encoder's grab, else the in-process middle
// frame. Null when neither yields a picture. Never throws.
QImage GrabSourceFrame(const QString &Path);

// Durations are kept as date-times counted from this moment (a day fraction of 0.5 is 12 hours
// after it), in UTC so that no daylight-saving gap can move them.
QDateTime DayFractionToDateTime(double Days);
double DateTimeToDayFraction(const QDateTime &Value);

// ---- the store ----

// The file store of video files. Besides the columns of TFileStore it keeps the media
// properties of each file (level 0, from the MediaInfo library) and two pictures (level 1):
// a 64 x 64 thumbnail for the file list and a preview frame FrameWidth pixels wide, both as
// complete BMP file images in blob columns. Blob bytes are implicitly shared, so the "Temp"
// snapshot (CopyFrom) shares the pictures instead of copying them.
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

    // Level 1 result: the two pictures, null when nothing could be grabbed, with their BMP
    // file images made on the worker thread.
    class TFrameInfo : public TInfoObject
    {
    public:
        QImage Thumbnail;
        QImage Frame;
        QByteArray ThumbnailBMP;
        QByteArray FrameBMP;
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

    // The current row's pictures decoded (call Locate first); a null image when the row has
    // none. UI thread. Throws Exception when the stored bytes are not a picture.
    QImage CurrentThumbnail();
    QImage CurrentFrame();
    // The current row's duration as "hh:nn:ss" ("00:00:00" when unknown).
    QString CurrentDurationText();

    // The two levels, callable directly (the workers call them through LoadInfo).
    // Level 0 reads with Reader; level 1 never throws.
    static std::unique_ptr<TInfo> ReadMediaInfo(TxMediaInfo &Reader, const QString &Path);
    std::unique_ptr<TFrameInfo> ReadFrames(const QString &Path) const;

protected:
    std::unique_ptr<TInfoObject> LoadInfo(const QString &Path, int Level) override;
    void ApplyInfo(TInfoObject *Info, int Level) override;
    void CreateFields(TMemData *Table) override;

private:
    void BindVideoFields();
    QImage DecodeBlob(TBlobField *Field);

    std::unique_ptr<TxMediaInfo> FMediaInfo; // level 0 worker only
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
};
