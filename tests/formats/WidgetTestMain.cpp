// The main of the widget tests: like the common test main, but with a widget application
// object (offscreen platform) so that frames, pages and dialogs can be made.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
