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
    QGuiApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
