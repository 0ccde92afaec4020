// The main of every test executable: a Qt application object (offscreen platform), Qt's test
// mode for standard paths so tests never touch the user's folders, then GoogleTest.
#include <gtest/gtest.h>

#include <QGuiApplication>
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
    QGuiApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
