// A tool that hangs is ended; a slow one that still computes is not. The wait is shortened to one
// second for this whole program (the runner reads it once, at its first run).
#include "runner/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <cerrno>
#include <sys/wait.h>

namespace {

const bool StallShortened = [] {
    qputenv("TV_STALL_SECONDS", "1");
    return true;
}();

// Counts every piece that holds "progress" as a progress report, as an encoder task does with its
// progress lines.
class TProgressCounter : public IConsoleCallback
{
public:
    void SetProcessID(qint64) override {}
    int MyCallbackFunction(const QString &UserData, bool &bExit) override
    {
        bExit = false;
        Output += UserData;
        if (UserData.contains(QLatin1String("progress")))
            ++Reports;
        return 0;
    }
    qint64 ProgressMark() override { return Reports; }

    QString Output;
    qint64 Reports = 0;
};

bool NoChildren()
{
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(Stall, AToolWithoutProgressAndWithoutCpuTimeIsEndedASlowOneIsNot)
{
    ASSERT_TRUE(StallShortened);
    ASSERT_EQ(StallSeconds(), 1);
    const struct
    {
        const char *Name;
        const char *Script; // run by bash
        bool Stalled;
        const char *Output; // what the tool wrote, as the run saw it
    } Cases[] = {
        {"prints a line, then sleeps", "echo started; sleep 600", true, "started\n"},
        {"closes its output, then sleeps", "echo started; exec >/dev/null 2>&1; sleep 600", true, "started\n"},
        {"ignores the request to end", "trap '' TERM; echo started; sleep 600", true, "started\n"},
        // A first pass or a slow encoder: no output at all, but busy.
        {"computes without output", "while [ $SECONDS -lt 3 ]; do :; done; echo done", false, "done\n"},
        // The front end waits for its encoder, which does the work in the same process group.
        {"waits while its helper computes", "bash -c 'while [ $SECONDS -lt 3 ]; do :; done' & wait; echo done", false,
         "done\n"},
        // Progress comes slowly, with nothing computed in between.
        {"reports progress now and then", "for i in 1 2 3 4 5; do echo progress $i; sleep 0.6; done", false,
         "progress 1\nprogress 2\nprogress 3\nprogress 4\nprogress 5\n"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        const QStringList Args{QStringLiteral("/bin/bash"), QStringLiteral("-c"), QString::fromUtf8(C.Script)};
        QElapsedTimer Clock;
        Clock.start();
        TProgressCounter Counter;
        const TConsoleExit Called = ExecConsole(QStringLiteral("drv.mv -i clip.avi"), Args, &Counter);
        EXPECT_EQ(Called.Stalled, C.Stalled);
        EXPECT_EQ(Counter.Output, QString::fromUtf8(C.Output));
        if (C.Stalled) {
            EXPECT_TRUE(Called.Stopped);
            EXPECT_FALSE(Called.Succeeded());
            EXPECT_EQ(ToolFailureText(Called), QStringLiteral("The encoder stopped responding"));
            // Ended after the limit, not after the 600 seconds (the stop waits 3 s for a tool
            // that ignores SIGTERM).
            EXPECT_LT(Clock.elapsed(), 30000);
        } else {
            EXPECT_TRUE(Called.Succeeded()) << ToolFailureText(Called).toStdString();
        }
        EXPECT_TRUE(NoChildren());
    }
    // Without a callback, any output is a sign of life; silence and idleness still end the tool.
    QString Out;
    const TConsoleExit Collected = GetConsoleOutput(
        Out, QString(), {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("echo a; sleep 600")},
        nullptr);
    EXPECT_TRUE(Collected.Stalled);
    EXPECT_EQ(Out, QStringLiteral("a\n"));
    EXPECT_TRUE(NoChildren());
}

} // namespace
