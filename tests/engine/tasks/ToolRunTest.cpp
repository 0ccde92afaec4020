#include "engine/ToolRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>

namespace {

// A stand-in tool: a shell script that plays one way a tool ends.
QString Script(const QTemporaryDir &Dir, const char *Name, const QByteArray &Body)
{
    const QString Path = Dir.filePath(QString::fromLatin1(Name));
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly))
        return {};
    F.write("#!/bin/sh\n" + Body);
    F.close();
    F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return Path;
}

// How a run ends: by itself, well or not; asked to stop (a tool that passes the request on, as
// our front ends pass it to their encoder, and one that does not hear it and must be killed);
// over its time; never started. Only the end of what it says is kept.
TEST(ToolRun, EachWayAToolEndsIsTold)
{
    QTemporaryDir Dir;
    const QString Mark = Dir.filePath(QStringLiteral("heard"));
    const struct
    {
        const char *Name;
        QByteArray Body;
        bool Stop;
        int TimeoutMs;
        bool Started, Stopped, TimedOut, Succeeded;
        QByteArray Tail; // the end of the kept words
        bool Heard;      // the tool was asked to end before it was killed
    } Cases[] = {
        {"ok", "head -c 200000 /dev/zero | tr '\\0' x; echo last\n", false, -1, true, false, false, true, "xlast\n",
         false},
        {"fails", "echo 'bad input' >&2; exit 3\n", false, -1, true, false, false, false, "bad input\n", false},
        {"stopped", "trap 'echo yes > \"$1\"; exit 143' TERM; while :; do sleep 0.1; done\n", true, -1, true, true,
         false, false, "", true},
        {"deaf", "trap '' TERM; while :; do sleep 0.1; done\n", true, -1, true, true, false, false, "", false},
        {"slow", "trap 'echo yes > \"$1\"; exit 143' TERM; while :; do sleep 0.1; done\n", false, 300, true, false,
         true, false, "", true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        QFile::remove(Mark);
        std::atomic<bool> StopNow = false;
        TToolRunLimits Limits;
        Limits.TimeoutMs = C.TimeoutMs;
        Limits.KeepBytes = 1000;
        Limits.Stop = [&] {
            // Asked once the tool runs (its trap set).
            if (C.Stop && QFile::exists(Dir.filePath(QStringLiteral("started"))))
                StopNow = true;
            return StopNow.load();
        };
        const QByteArray Body =
            "touch \"" + QFile::encodeName(Dir.filePath(QStringLiteral("started"))) + "\"\n" + C.Body;
        const TToolRun Run = RunToolToEnd(Script(Dir, C.Name, Body), {Mark}, Limits);
        EXPECT_EQ(Run.Started, C.Started);
        EXPECT_EQ(Run.Stopped, C.Stopped);
        EXPECT_EQ(Run.TimedOut, C.TimedOut);
        EXPECT_EQ(Run.Succeeded, C.Succeeded);
        EXPECT_LE(Run.Output.size(), 1000);
        EXPECT_TRUE(Run.Output.endsWith(C.Tail)) << Run.Output.right(40).toStdString();
        EXPECT_EQ(QFile::exists(Mark), C.Heard);
        QFile::remove(Dir.filePath(QStringLiteral("started")));
    }
    const TToolRun Missing = RunToolToEnd(Dir.filePath(QStringLiteral("no-such-tool")), {});
    EXPECT_FALSE(Missing.Started);
    EXPECT_FALSE(Missing.Succeeded);
}

} // namespace
