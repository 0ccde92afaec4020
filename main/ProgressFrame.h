#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The progress display that takes the preview player's place while a run converts: the percent
// of the current file in large type over a dark radial background, the file's name below it,
// and a footer with the run as a whole (file i of n, overall percent, elapsed and remaining
// time). Until the first progress arrives a waiting picture is shown instead of the numbers.
// UI thread.
class TProgressFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TProgressFrame(QWidget *Parent = nullptr);

    // Builds the background for the current size and shows the waiting picture.
    void Init();
    // Shows Progress (0..100) for FileName (only its name part is drawn, elided in the middle).
    void DoProgress(const QString &FileName, int Progress);
    // The footer: file Index (from 1) of Count, the run's Percent, the time spent so far and an
    // estimate of the time left (negative: not known yet).
    void SetOverall(int Index, int Count, int Percent, qint64 ElapsedMs, qint64 LeftMs);

    bool Waiting() const noexcept { return FWaiting; }
    int Progress() const noexcept { return FProgress; }
    const QString &FileName() const noexcept { return FFileName; }
    // The footer's lines as drawn.
    QString OverallText() const;
    QString TimeText() const;

    // "m:ss", or "h:mm:ss" from an hour on.
    static QString FormatDuration(qint64 Ms);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void BuildBackground();
    void Render();

    QImage FBkgnd;
    QImage FImage;
    bool FWaiting = true;
    QString FFileName;
    int FProgress = 0;
    int FIndex = 0;
    int FCount = 0;
    int FOverall = 0;
    qint64 FElapsedMs = 0;
    qint64 FLeftMs = -1;
};
