#pragma once

#include "webvideo/YtDlpUpdate.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QThreadPool;
class QPushButton;
class TConvertRun;

// The line about yt-dlp in the web address dialog and the Settings dialog: "yt-dlp 2023.03.04 -
// update" with a button that installs the release as the program's own copy, or "yt-dlp
// 2024.12.06 - up to date". The check starts when the line is made; the check and the update
// run on a pool thread and their answers come back queued (dropped when the line is gone).
class TYtDlpLine : public QWidget
{
    Q_OBJECT

public:
    explicit TYtDlpLine(QWidget *Parent = nullptr);

    QLabel *Label() const { return FLabel; }
    QPushButton *UpdateButton() const { return FButton; }

    // Checks the yt-dlp in use against the release again.
    void Check();
    // Installs the release; the line then shows what was done, or why not.
    void Update();

    // The check and the update (they run on a pool thread); tests replace them.
    std::function<TYtDlpState()> OnCheck;
    std::function<TYtDlpUpdate()> OnUpdate;

signals:
    void Checked();
    void Updated(bool Installed);

private:
    void ShowState(const TYtDlpState &State);
    void ShowUpdate(const TYtDlpUpdate &Result);
    void SetBusy(const QString &Text);

    QLabel *FLabel = nullptr;
    QPushButton *FButton = nullptr;
};

// The threads on which the window runs outside programs (yt-dlp) and waits for them. Not Qt's
// global pool: Qt's painting borrows that one's threads and waits for them, so a yt-dlp run
// there would hold up the window's repaints. Call it on the UI thread.
QThreadPool *HelperPool();

// The release folder the window uses: TV_YTDLP_RELEASES, else the setting of desktop.xml, else
// yt-dlp's own.
QString WindowYtDlpReleases();

// Offers an update of yt-dlp after a run in which a web video failed with an error that a newer
// yt-dlp often mends; the update then runs in the background and its outcome is shown.
class TYtDlpOffer : public QObject
{
    Q_OBJECT

public:
    TYtDlpOffer(TConvertRun *Run, QWidget *Window);

    // The question (true: update) and the message of the outcome; tests replace them.
    std::function<bool(const QString &Text)> OnAsk;
    std::function<void(const QString &Text, bool Error)> OnMessage;
    // The update itself (runs on a pool thread).
    std::function<TYtDlpUpdate()> OnUpdate;

signals:
    void Updated(bool Installed);

private:
    void RunEnded();

    TConvertRun *FRun;
    QPointer<QWidget> FWindow;
};
