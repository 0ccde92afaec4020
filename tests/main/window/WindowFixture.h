/*
 * Helpers that let window tests fill a video store directly, without any media being read. AddRows
 * appends one row per path in a single batch and returns the first new RecNo. SetValues, SetFlag
 * and SetThumbnail then each find a row by that RecNo, open it for editing, write fields and post
 * it. A row must already exist before any setter is called, because each setter asserts that
 * Locate succeeds.
 */
#pragma once

#include "tests/project/ProjectFixture.h"
#include "videostore/VideoFileStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

// Values written into one store row, as the information levels would.
struct TRowValues
{
    double DurationDays = 0;
    QByteArray VideoCompression;
    int VideoWidth = 0;
    int VideoHeight = 0;
    int VideoBitrate = 0;
    double VideoFramerate = 0;
    QByteArray AudioCompression;
    int AudioSamplerate = 0;
    int AudioChannels = 0;
    int AudioBitrate = 0;
};

// Adds rows for Paths in one batch without starting the information workers; returns the
// RecNo of the first.
inline int AddRows(TVideoFileStore &Store, const QStringList &Paths)
{
    // New rows are appended after the existing ones, so with 3 rows already stored the first new
    // row is RecNo 4. An empty Paths still returns RecordCount() + 1, which is a RecNo no row has.
    const int First = Store.Data()->RecordCount() + 1;
    Store.BeginUpdate();
    for (const QString &Path : Paths)
        Store.AddFile(nullptr, Path);
    Store.EndUpdate(false);
    return First;
}

inline void SetValues(TVideoFileStore &Store, int RecNo, const TRowValues &V)
{
    // ASSERT_TRUE in a void helper returns from the helper only, so a failed Locate leaves the row
    // unedited while the calling test keeps running.
    ASSERT_TRUE(Store.Locate(RecNo));
    Store.Data()->Edit();
    // The duration is given in days, so one minute is 1/1440.
    Store.fieldDuration()->SetValue(DayFractionToDateTime(V.DurationDays));
    Store.FieldVideoCompression()->SetAsBytes(V.VideoCompression);
    Store.FieldVideoWidth()->SetAsInteger(V.VideoWidth);
    Store.FieldVideoHeight()->SetAsInteger(V.VideoHeight);
    Store.FieldVideoBitrate()->SetAsInteger(V.VideoBitrate);
    Store.FieldVideoFramerate()->SetAsFloat(V.VideoFramerate);
    Store.FieldAudioCompression()->SetAsBytes(V.AudioCompression);
    Store.FieldAudioSampleRate()->SetAsInteger(V.AudioSamplerate);
    Store.FieldAudioChannels()->SetAsInteger(V.AudioChannels);
    Store.FieldAudioBitrate()->SetAsInteger(V.AudioBitrate);
    Store.fieldIsLoaded()->SetAsBoolean(true);
    Store.Data()->Post();
}

inline void SetFlag(TVideoFileStore &Store, int RecNo, TBooleanField *Field, bool Value)
{
    ASSERT_TRUE(Store.Locate(RecNo));
    Store.Data()->Edit();
    Field->SetAsBoolean(Value);
    Store.Data()->Post();
}

inline void SetThumbnail(TVideoFileStore &Store, int RecNo, const QImage &Picture)
{
    ASSERT_TRUE(Store.Locate(RecNo));
    Store.Data()->Edit();
    // The thumbnail is stored as the BMP-encoded bytes of the picture.
    Store.fieldThumbnail()->SetAsBytes(EncodeBMP(Picture));
    Store.Data()->Post();
}
