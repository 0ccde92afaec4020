/*
 * Tests that FileInfoTexts turns one store row's media values into the information panel's display
 * strings, and that TInfoPanel shows a row's path as plain text, shortens long paths and clears
 * itself. Each case writes TRowValues into a fresh row with SetValues, reads it back through
 * FileInfoTexts and compares every field.
 */
#include "main/InfoPanel.h"
#include "tests/main/window/WindowFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(InfoPanel, TextsOfOneFile)
{
    TVideoFileStore Store(QStringLiteral("files"));
    const struct
    {
        const char *What;
        // The first value is the duration in days: (90 + 5) / 86400 is 95 seconds, shown as
        // "00:01:35". A duration of 1 + 1/24 + 2/1440 + 3/86400 days gives "25:02:03", so hours go
        // past 24.
        TRowValues Values;
        TFileInfoTexts Expected; // FilePath is checked apart
    } Cases[] = {
        {"video and stereo audio",
         {(90.0 + 5) / 86400, "MPEG-4 Visual", 640, 480, 1200, 25, "AAC", 44100, 2, 128},
         {{},
          "MPEG-4 Visual",
          "00:01:35",
          "640 x 480",
          "1200 kbit/s",
          "25.00 fps",
          "AAC",
          "44100",
          "2 (stereo)",
          "128 kbit/s"}},
        {"audio only: the absent video values stay empty",
         {61.0 / 86400, "", 0, 0, 0, 0, "MPEG Audio", 48000, 1, 192},
         {{}, "", "00:01:01", "", "", "", "MPEG Audio", "48000", "1 (mono)", "192 kbit/s"}},
        {"nothing known yet", {}, {{}, "", "00:00:00", "", "", "", "", "", "", ""}},
        {"five channels read 5.1",
         {0, "", 0, 0, 0, 0, "AC-3", 48000, 5, 448},
         {{}, "", "00:00:00", "", "", "", "AC-3", "48000", "5.1", "448 kbit/s"}},
        {"six channels read 6",
         {0, "", 0, 0, 0, 0, "AC-3", 48000, 6, 0},
         {{}, "", "00:00:00", "", "", "", "AC-3", "48000", "6", ""}},
        {"a day and more counts total hours",
         {1 + 1.0 / 24 + 2.0 / 1440 + 3.0 / 86400, "H.264", 1920, 1080, 8000, 29.97, "", 0, 0, 0},
         {{}, "H.264", "25:02:03", "1920 x 1080", "8000 kbit/s", "29.97 fps", "", "", "", ""}},
    };
    for (const auto &C : Cases) {
        // The tags in the path must come back unchanged, showing that the path is kept as text and
        // not read as markup.
        const QString Path = QStringLiteral("/videos/<b>%1</b>.avi").arg(QString::fromUtf8(C.What));
        // AddRows returns the new row's RecNo, so each case reads only its own row.
        const int RecNo = AddRows(Store, {Path});
        SetValues(Store, RecNo, C.Values);
        const TFileInfoTexts T = FileInfoTexts(&Store, RecNo);
        EXPECT_EQ(T.FilePath, Path) << C.What;
        EXPECT_EQ(T.VideoCompression, C.Expected.VideoCompression) << C.What;
        EXPECT_EQ(T.VideoDuration, C.Expected.VideoDuration) << C.What;
        EXPECT_EQ(T.VideoResolution, C.Expected.VideoResolution) << C.What;
        EXPECT_EQ(T.VideoBitrate, C.Expected.VideoBitrate) << C.What;
        EXPECT_EQ(T.VideoFramerate, C.Expected.VideoFramerate) << C.What;
        EXPECT_EQ(T.AudioCompression, C.Expected.AudioCompression) << C.What;
        EXPECT_EQ(T.AudioSamplerate, C.Expected.AudioSamplerate) << C.What;
        EXPECT_EQ(T.AudioChannels, C.Expected.AudioChannels) << C.What;
        EXPECT_EQ(T.AudioBitrate, C.Expected.AudioBitrate) << C.What;
    }
    // After the loop the store's current row must be the last record.
    EXPECT_EQ(Store.Data()->RecNo(), Store.Data()->RecordCount()) << "reading moved the current row";

    // RecNo 0 and a RecNo with no row, 999 here, both give empty texts.
    const TFileInfoTexts None = FileInfoTexts(&Store, 0);
    EXPECT_TRUE(None.FilePath.isEmpty());
    EXPECT_TRUE(None.VideoDuration.isEmpty());
    EXPECT_TRUE(FileInfoTexts(&Store, 999).AudioChannels.isEmpty());
}

TEST(InfoPanel, PanelShowsPathsAsPlainTextAndClears)
{
    TVideoFileStore Store(QStringLiteral("files"));
    const QString Path = QStringLiteral("/v/<i>x</i>.avi");
    const int RecNo = AddRows(Store, {Path});
    SetValues(Store, RecNo, {0, "", 0, 0, 0, 0, "AAC", 44100, 2, 96});
    TInfoPanel Panel(nullptr, &Store);
    Panel.ShowFileInfo(RecNo);
    // The path fits the label whole, so the shown text equals it with its tags.
    EXPECT_EQ(Panel.FileInfoLabel()->ShownText(), Path); // short enough to be shown whole, tags included
    // RecNo 0 empties both the label and the panel's stored texts.
    Panel.ShowFileInfo(0);
    EXPECT_TRUE(Panel.FileInfoLabel()->Text().isEmpty());
    EXPECT_TRUE(Panel.Texts().AudioChannels.isEmpty());

    // A long path is shortened in the middle and keeps its file name's end.
    const QString Long = QStringLiteral("/very/long/folder/name/that/goes/on/and/on/for/ever/clip.avi");
    Panel.ShowFileInfo(AddRows(Store, {Long}));
    const QString Shown = Panel.FileInfoLabel()->ShownText();
    EXPECT_NE(Shown, Long);
    EXPECT_TRUE(Shown.endsWith(QStringLiteral("clip.avi"))) << Shown.toStdString();
    // U+2026 is the ellipsis that stands for the cut middle of the path.
    EXPECT_TRUE(Shown.contains(QChar(0x2026)));
}

} // namespace
