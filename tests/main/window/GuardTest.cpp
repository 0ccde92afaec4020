// The window's one guard: an exception that escapes an event handler, a slot or a timer callback
// is shown to the user and the program goes on; during teardown it is swallowed.
#include "foundation/Exceptions.h"
#include "main/Application.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QTimer>

#include <stdexcept>

namespace {

TGuardedApplication *App = nullptr;

TEST(GuardedApplication, EscapingErrorsAreShownAndTheLoopGoesOn)
{
    QStringList Shown;
    App->OnError = [&Shown](const QString &Text) { Shown << Text; };

    const struct
    {
        std::function<void()> Throw;
        QString Expected;
    } Cases[] = {
        {[] { throw Exception(QStringLiteral("Can not open the file")); }, QStringLiteral("Can not open the file")},
        {[] { throw std::runtime_error("out of range"); }, QStringLiteral("out of range")},
        {[] { throw 42; }, QStringLiteral("Unknown error")},
    };
    for (const auto &C : Cases) {
        Shown.clear();
        bool After = false;
        QTimer::singleShot(0, C.Throw);
        QTimer::singleShot(10, [&After] {
            After = true;
            QCoreApplication::quit();
        });
        EXPECT_EQ(App->exec(), 0);
        EXPECT_TRUE(After) << "the loop ended with the error";
        EXPECT_EQ(Shown, QStringList{C.Expected});
    }

    // An error while the box of an earlier one is open does not open a second box.
    Shown.clear();
    App->OnError = [&Shown](const QString &Text) {
        Shown << Text;
        QTimer::singleShot(0, [] { throw Exception(QStringLiteral("second")); });
        QTimer::singleShot(20, [] { QCoreApplication::quit(); });
        QEventLoop Box; // stands for the modal box's own loop
        QTimer::singleShot(40, &Box, &QEventLoop::quit);
        Box.exec();
    };
    QTimer::singleShot(0, [] { throw Exception(QStringLiteral("first")); });
    App->exec();
    EXPECT_EQ(Shown, QStringList{QStringLiteral("first")});

    // Teardown: silent.
    Shown.clear();
    App->OnError = [&Shown](const QString &Text) { Shown << Text; };
    App->SetTeardown(true);
    QTimer::singleShot(0, [] { throw Exception(QStringLiteral("while closing")); });
    QTimer::singleShot(10, [] { QCoreApplication::quit(); });
    App->exec();
    EXPECT_TRUE(Shown.isEmpty());
    App->SetTeardown(false);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TGuardedApplication Application(argc, argv);
    App = &Application;
    return RUN_ALL_TESTS();
}
