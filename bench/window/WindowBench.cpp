// The main window's list and start-up: painting a window full of rows, scrolling through
// 10,000 rows one row per frame, and the time from start to a visible window with 1,000 files
// named on the command line. Run from build/bin: bench_window [rows] [files].

#include "videostore/VideoFileStore.h"
#include "views/FilmView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int ListWidth = 342;
constexpr int ListHeight = 431; // the visible list box of the "Add file" step

void FillStore(TVideoFileStore &Store, int Rows)
{
    Store.BeginUpdate();
    for (int I = 1; I <= Rows; ++I)
        Store.AddFile(nullptr, QStringLiteral("/bench/videos/holiday clip number %1.avi").arg(I));
    Store.EndUpdate(false);
    for (int RecNo = 1; RecNo <= Rows; ++RecNo) {
        QImage Thumb(64, 64, QImage::Format_RGB32);
        Thumb.fill(QColor::fromHsv(RecNo % 360, 160, 200));
        Store.Locate(RecNo);
        Store.Data()->Edit();
        Store.fieldThumbnail()->SetAsBytes(EncodeBMP(Thumb));
        Store.fieldDuration()->SetValue(DayFractionToDateTime(RecNo / 86400.0));
        Store.Data()->Post();
    }
}

// Paints the rows that a list box scrolled to Top shows, as the paint event does.
void PaintWindow(TFilmView &View, QImage &Target, int Top)
{
    QPainter P(&Target);
    P.translate(0, -Top);
    P.fillRect(QRect(0, Top, ListWidth, ListHeight), View.Colors().Even);
    View.PaintRows(P, Top / TFilmView::RowHeight, (Top + ListHeight - 1) / TFilmView::RowHeight);
}

void ListBench(int Rows)
{
    TVideoFileStore Store(QStringLiteral("files"));
    FillStore(Store, Rows);
    TFilmView View;
    View.SetStore(&Store);
    View.LoadData();
    View.resize(ListWidth, View.ContentHeight());
    QImage Target(ListWidth, ListHeight, QImage::Format_ARGB32_Premultiplied);

    // A full window of rows, repainted (thumbnails already decoded after the first frame).
    PaintWindow(View, Target, 0);
    const int Frames = 500;
    QElapsedTimer T;
    T.start();
    for (int I = 0; I < Frames; ++I)
        PaintWindow(View, Target, 0);
    std::printf("full window of rows (%d rows visible): %.3f ms per frame\n", ListHeight / TFilmView::RowHeight + 1,
                double(T.nsecsElapsed()) / 1e6 / Frames);

    // Scrolling through every row, one row per frame; each row's thumbnail is decoded on its
    // first appearance.
    std::vector<double> Times;
    Times.reserve(size_t(Rows));
    for (int Top = 0; Top + ListHeight <= View.ContentHeight(); Top += TFilmView::RowHeight) {
        T.restart();
        PaintWindow(View, Target, Top);
        Times.push_back(double(T.nsecsElapsed()) / 1e6);
    }
    std::sort(Times.begin(), Times.end());
    double Sum = 0;
    for (double V : Times)
        Sum += V;
    std::printf("scrolling %d rows: %zu frames, mean %.3f ms, median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                Rows, Times.size(), Sum / double(Times.size()), Times[Times.size() / 2],
                Times[std::min(Times.size() - 1, Times.size() * 99 / 100)], Times.back());
}

void StartupBench(int Files)
{
    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/tarsier-video-converter");
    if (!QFile::exists(Program)) {
        std::printf("start-up: %s not built\n", qPrintable(Program));
        return;
    }
    QTemporaryDir Dir;
    QStringList Args;
    for (int I = 0; I < Files; ++I) {
        const QString Path = Dir.filePath(QStringLiteral("clip%1.avi").arg(I));
        QFile F(Path);
        F.open(QIODevice::WriteOnly);
        F.write("not really a video");
        Args << Path;
    }
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("TV_REPORT_READY"), QStringLiteral("1"));
    Env.insert(QStringLiteral("HOME"), Dir.path());
    Env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral(".config")));
    if (!Env.contains(QStringLiteral("DISPLAY")) && !Env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess P;
    P.setProcessEnvironment(Env);
    QElapsedTimer T;
    T.start();
    P.start(Program, Args);
    QByteArray Out;
    while (!Out.contains("window shown") && P.waitForReadyRead(60000))
        Out += P.readAllStandardOutput();
    const double Ms = double(T.nsecsElapsed()) / 1e6;
    P.terminate();
    P.waitForFinished(30000);
    if (Out.contains("window shown"))
        std::printf("start to visible window with %d files on the command line (%s): %.0f ms\n", Files,
                    qPrintable(Env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"))), Ms);
    else
        std::printf("start-up: the window was not shown\n");
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication App(argc, argv);
    const int Rows = argc > 1 ? std::max(10, std::atoi(argv[1])) : 10000;
    const int Files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    ListBench(Rows);
    qunsetenv("QT_QPA_PLATFORM");
    StartupBench(Files);
    return 0;
}
