// The main of the widget test executables: as TestMain.cpp, with a QApplication so that widgets
// can be created (offscreen platform unless the environment names another).
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QStandardPaths::setTestModeEnabled(true);
    // yt-dlp's releases are read from a local port where nothing answers, unless a test serves
    // them itself: no test reaches the internet.
    if (qEnvironmentVariableIsEmpty("TV_YTDLP_RELEASES"))
        qputenv("TV_YTDLP_RELEASES", "http://127.0.0.1:9/");
    QApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
