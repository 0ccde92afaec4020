#pragma once

#include "views/xSlider.h"

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QAbstractButton;
class TVideoFileStore;
class TVideoPlayer;
class TPlayerButton;
class TVideoPanel;

// The seek bar's look: a white line with the played part in grey and a round thumb (gold when
// enabled, silver when not). It has no selection handles.
class TPlayPainter : public ISliderPainter
{
public:
    TxSlider *GetOwner() const override { return FOwner; }
    void SetOwner(TxSlider *AOwner) override { FOwner = AOwner; }
    void CalculateRect(TRectType Part, const QRect &Bounds, QRect &ARect) override;
    void Paint(QPainter &Canvas, const QRect &Bounds) override;

private:
    TxSlider *FOwner = nullptr;
};

// The preview area of the main window. When a file is focused in the list it shows that file's
// stored preview frame (black around it, never enlarged); on request it plays the file's
// picture in real time. Over the picture: a seek slider, the time (position and duration) and
// three round buttons: previous, play/pause, next. Previous and next only ask the main window
// over the message bus to move the focus in the file list.
//
// Bus topics: "view.file.focused" and "view.file.play" (RecNo or null) show a file, the second
// also plays it; "files.file.update" refreshes the still of the shown file when its pictures
// arrive; "video.request.next" / "video.request.prev" are published by the buttons.
//
// Keys while the frame has focus: Space plays or pauses, Left and Right seek by 5 seconds.
// UI thread only. Errors of user actions (a player that cannot start) are shown through the
// error reporter and leave the frame on its still.
class TVideoPlayerFrame : public QWidget
{
    Q_OBJECT

public:
    // Store: the file store whose rows are shown (null: the project data's store).
    explicit TVideoPlayerFrame(QWidget *Parent = nullptr, TVideoFileStore *Store = nullptr);
    ~TVideoPlayerFrame() override;

    // Ends playback; the still is shown again, the slider is disabled and back at 0.
    void StopPlayer();
    // Shows or hides the buttons, the slider and the time (hidden while converting).
    void ShowControls(bool bShow);
    // Pauses or resumes a playing file, else opens the shown row from the start. Raises
    // Exception("Can not load player dll") when the decoding libraries cannot be used.
    void PlayOrPause();

    // The time label's text of a position in player units (10,000,000 per second): "hh.mm.ss".
    static QString FormatPlayTime(qint64 Position);

    // Where errors of the frame's own handlers go; by default the skinned error box over the
    // frame's window. The window may route them through its own guard instead.
    using TErrorReporter = std::function<void(const QString &Message)>;
    static void SetErrorReporter(TErrorReporter Reporter);
    // Why the row of RecNo cannot be played (empty: it can); Play on such a row reports that
    // reason instead of opening the file.
    std::function<QString(int RecNo)> OnUnplayable;

    // Parts, for the window and tests.
    int CurrentRecNo() const noexcept { return FCurrentRecNo; }
    bool StillVisible() const noexcept { return FStillVisible; }
    QImage Still() const { return FStill; }
    TVideoPlayer *Player() const noexcept { return FPlayer; }
    TxSlider *Slider() const noexcept { return FSlider; }
    QAbstractButton *PlayButton() const;
    QAbstractButton *NextButton() const;
    QAbstractButton *PrevButton() const;
    QWidget *TimePanel() const noexcept { return FpnlTime; }
    QWidget *VideoPanel() const;
    // What the video area shows now (black, the fitted still or the last frame), without the
    // overlay controls.
    QImage VideoPicture() const;

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void BusShowFile(void *Sender, const QString &Subject, const QVariant &Data);
    void BusFileUpdate(void *Sender, const QString &Subject, const QVariant &Data);
    void ShowFile(const QString &Subject, const QVariant &Data);
    void ShowBlack();
    void RepaintControls();
    void SeekToSlider();
    void SeekBy(qint64 Delta);
    void FileOpened(qint64 Duration);
    void FrameReady(const QImage &Frame, qint64 Position);
    void StateChanged();
    void UpdateSliderFromPlayer();
    void PaintVideo(QPainter &Canvas);
    void PaintTime(QPainter &Canvas);
    void PaintDuration(QPainter &Canvas);
    void Guarded(const std::function<void()> &Action);
    TVideoFileStore *Store() const;

    TVideoFileStore *FStore = nullptr;
    int FCurrentRecNo = 0;
    TVideoPlayer *FPlayer = nullptr;
    TVideoPanel *FpnlVideo = nullptr;
    QWidget *FpnlTime = nullptr;
    QWidget *FpnlDuration = nullptr;
    TPlayerButton *FbnPlay = nullptr;
    TPlayerButton *FbnNext = nullptr;
    TPlayerButton *FbnPrev = nullptr;
    TxSlider *FSlider = nullptr;
    QImage FStill;        // the row's preview frame (null: black)
    QPixmap FStillScaled; // FStill fitted into the video area, cached for its size
    QImage FVideo;        // the last frame the player delivered
    bool FStillVisible = true;
    bool FDestroying = false;
};
