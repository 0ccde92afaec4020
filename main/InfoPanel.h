#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;
class TVideoFileStore;

// The texts of the information panel for one file of the store.
struct TFileInfoTexts
{
    QString FilePath;
    QString VideoCompression;
    QString VideoDuration;
    QString VideoResolution;
    QString VideoBitrate;
    QString VideoFramerate;
    QString AudioCompression;
    QString AudioSamplerate;
    QString AudioChannels;
    QString AudioBitrate;
};

// The panel texts of row RecNo, read without moving the store's current row. All empty for a
// RecNo below 1 or without a row. Absent values (zero numbers, which the media reader gives for
// a missing stream) show as empty texts; durations count total hours.
TFileInfoTexts FileInfoTexts(TVideoFileStore *Store, int RecNo);

// The channel count as shown: 0 empty, 1 "1 (mono)", 2 "2 (stereo)", 5 "5.1", else the number.
QString ChannelsText(int Channels);

// A one-line text label that shortens its text to fit (at the end, or in the middle for paths)
// and shows the whole text as its tool tip. Plain text only.
class TValueLabel : public QWidget
{
    Q_OBJECT

public:
    explicit TValueLabel(QWidget *Parent, Qt::TextElideMode Mode = Qt::ElideRight);

    QString Text() const { return FText; }
    void SetText(const QString &Value);
    // The text as painted, after shortening.
    QString ShownText() const;
    void SetColor(const QColor &Value);
    void SetMargins(int Horizontal, int Vertical);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QString FText;
    Qt::TextElideMode FMode;
    QColor FColor{109, 108, 109};
    int FMarginH = 0;
    int FMarginV = 0;
};

// The information panel below the player: the focused file's path and its video and audio
// values in two columns. On the "Convert" step the path gives way to the button that opens the
// output folder.
class TInfoPanel : public QWidget
{
    Q_OBJECT

public:
    // Store: the rows whose values the panel shows.
    TInfoPanel(QWidget *Parent, TVideoFileStore *Store);

    // Fills the ten values from row RecNo of the store (below 1: clears them).
    void ShowFileInfo(int RecNo);
    // Step 2 shows the open-folder button instead of the path.
    void SetConvertMode(bool Value);
    // Follow the theme and the language by themselves (connected to the skin hub).
    void TakeThemeColors();
    void Retranslate();

    const TFileInfoTexts &Texts() const noexcept { return FTexts; }
    TValueLabel *FileInfoLabel() const { return lbFileInfo; }
    QPushButton *OpenConvertedButton() const { return bnOpenConverted; }

signals:
    // The open-folder button was pressed: the folder of the converted files is to be shown.
    void OpenFolderClicked();

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    TVideoFileStore *FStore;
    QLabel *InfoLabel = nullptr;
    TValueLabel *lbFileInfo = nullptr;
    QPushButton *bnOpenConverted = nullptr;
    QLabel *FHeads[2] = {};
    QLabel *FCaptions[9] = {};
    TValueLabel *FValues[9] = {};
    TFileInfoTexts FTexts;
};
