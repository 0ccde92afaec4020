// The runner under hostile tools: output without end or line ends, zero bytes, a tool that
// closes its output and runs on, helpers left holding the pipe.
#include "runner/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <future>

namespace {

QStringList Sh(const QString &Script)
{
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), Script};
}

// Whether Pid has ended (gone, or a zombie waiting for its parent).
bool ProcessEnded(qint64 Pid)
{
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray Text = Stat.readAll();
    const qsizetype Paren = Text.lastIndexOf(')');
    return Paren >= 0 && Text.mid(Paren + 2, 1) == "Z";
}

class TCallback : public IConsoleCallback
{
public:
    void SetProcessID(qint64) override {}
    int MyCallbackFunction(const QString &UserData, bool &) override
    {
        Text += UserData;
        return 0;
    }
    bool StopRequested() override { return Stop && Stop(Text); }

    QString Text;
    std::function<bool(const QString &)> Stop;
};

// Runs Work on another thread; false when it has not returned after 20 s (the work is then left
// to end on its own).
bool Returns(std::function<void()> Work)
{
    auto Done = std::async(std::launch::async, std::move(Work));
    return Done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

} // namespace

TEST(RunnerBounds, HelperLeftHoldingThePipeDoesNotHoldTheRun)
{
    // The tool starts a helper that runs on for half a minute, holding its output open or not,
    // then ends well.
    const QString Scripts[] = {QStringLiteral("sleep 30 & echo helper $!; echo done; exit 0"),
                               QStringLiteral("sleep 30 >/dev/null 2>&1 & echo helper $!; echo done; exit 0")};
    for (const bool WithCallback : {false, true})
        for (const QString &Script : Scripts) {
            SCOPED_TRACE(WithCallback);
            SCOPED_TRACE(Script.toStdString());
            QString Out;
            TConsoleExit Exit;
            TCallback C;
            // A cancel asked for once the tool has finished must not make its run a cancelled one.
            C.Stop = [](const QString &Text) { return Text.contains(QStringLiteral("done")); };
            ASSERT_TRUE(Returns([&] {
                Exit = WithCallback ? ExecConsole(QString(), Sh(Script), &C)
                                    : GetConsoleOutput(Out, QString(), Sh(Script), nullptr);
            }));
            const QString Text = WithCallback ? C.Text : Out;
            EXPECT_TRUE(Text.endsWith(QStringLiteral("done\n"))) << Text.toStdString();
            EXPECT_TRUE(Exit.Succeeded());
            EXPECT_FALSE(Exit.Stopped);
            // The helper went with the rest of the tool's process group.
            const qint64 Helper = Text.section(QLatin1Char(' '), 1, 1).section(QLatin1Char('\n'), 0, 0).toLongLong();
            ASSERT_GT(Helper, 0);
            bool Ended = false;
            for (int I = 0; I < 200 && !Ended; ++I) {
                Ended = ProcessEnded(Helper);
                if (!Ended)
                    ::usleep(10000);
            }
            EXPECT_TRUE(Ended);
        }
}

TEST(RunnerBounds, ToolThatClosesItsOutputIsDoneOnlyWhenItEnds)
{
    QTemporaryDir Dir;
    const QString Marker = Dir.filePath(QStringLiteral("written"));
    const QString Script = QStringLiteral("echo start; exec >&- 2>&-; sleep 0.5; echo x > \"$1\"");
    {
        // The run waits for the end: what the tool writes after closing its output is there.
        QString Out;
        const TConsoleExit Exit =
            GetConsoleOutput(Out, QString(), Sh(Script) << QStringLiteral("sh") << Marker, nullptr);
        EXPECT_TRUE(Exit.Succeeded());
        EXPECT_TRUE(QFile::exists(Marker));
    }
    QFile::remove(Marker);
    {
        // A stop still reaches it, and it writes nothing afterwards.
        TCallback C;
        C.Stop = [](const QString &Text) { return !Text.isEmpty(); };
        const TConsoleExit Exit = ExecConsole(QString(), Sh(Script) << QStringLiteral("sh") << Marker, &C);
        EXPECT_TRUE(Exit.Stopped);
        ::usleep(1000 * 1000);
        EXPECT_FALSE(QFile::exists(Marker));
    }
}

TEST(RunnerBounds, ZeroBytesAreLeftOutAndTheTextAfterThemKept)
{
    const QString Script = QStringLiteral("printf 'frame=1\\000\\000 size=2\\n\\000Error: bad\\n'");
    const QString Expected = QStringLiteral("frame=1 size=2\nError: bad\n");
    QString Out;
    GetConsoleOutput(Out, QString(), Sh(Script), nullptr);
    EXPECT_EQ(Out, Expected);
    TCallback C;
    ExecConsole(QString(), Sh(Script), &C);
    EXPECT_EQ(C.Text, Expected);
}

TEST(RunnerBounds, CollectedOutputKeepsABoundedHeadAndTail)
{
    // 40 MB of warnings: the beginning and the end are kept, not everything.
    QString Out;
    const TConsoleExit Exit = GetConsoleOutput(
        Out, QString(),
        Sh(QStringLiteral("echo first; yes 'warning: something odd' | head -c 40000000; echo; echo last")), nullptr);
    EXPECT_TRUE(Exit.Succeeded());
    EXPECT_LE(Out.size(), 2 * (1 << 20) + 16);
    EXPECT_TRUE(Out.startsWith(QStringLiteral("first\nwarning")));
    EXPECT_TRUE(Out.endsWith(QStringLiteral("\nlast\n")));
    EXPECT_TRUE(Out.contains(QStringLiteral("\n...\n")));
}

TEST(RunnerBounds, ExcerptKeepsHeadAndTail)
{
    const struct
    {
        QStringList Parts;
        QString Text;
        bool Cut;
    } Cases[] = {
        {{}, QString(), false},
        {{"abc", "def"}, "abcdef", false},
        {{"abcd", "efg"}, "abcdefg", false}, // exactly head + tail
        {{"abcd", "efghi"}, "abc\n...\nfghi", true},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
         "abc\n...\ngh"
         "ij",
         true},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Parts.join('|').toStdString());
        TConsoleExcerpt E(3, 4);
        for (const QString &P : C.Parts)
            E.Add(P);
        EXPECT_EQ(E.Text(), C.Text);
        EXPECT_EQ(E.Cut(), C.Cut);
    }
    // Memory stays bounded however much is added.
    TConsoleExcerpt Big(10, 10);
    const QString Piece(255, QLatin1Char('x'));
    for (int I = 0; I < 100000; ++I)
        Big.Add(Piece);
    EXPECT_EQ(Big.Total(), 25500000);
    EXPECT_EQ(Big.Text().size(), 25);
}

TEST(RunnerBounds, LinesAreAssembledFromPiecesScanningEachOnce)
{
    // Lines across pieces, "\r" and "\n" endings, an unfinished last line.
    TConsoleLines Lines;
    QStringList Got;
    bool Stop = false;
    const auto Keep = [&](const QString &Line, bool &) { Got << Line; };
    for (const char *Piece : {"frame=1\rfra", "me=2\r", "", "Error: a\nErr", "or: b\n\ntail"})
        Lines.Add(QString::fromUtf8(Piece), Keep, Stop);
    EXPECT_EQ(Got, (QStringList{"frame=1\r", "frame=2\r", "Error: a\n", "Error: b\n", "\n"}));
    EXPECT_EQ(Lines.TakeRest(), QStringLiteral("tail"));

    // A stop keeps the lines not handed on yet for the next call.
    Got.clear();
    Lines.Add(
        QStringLiteral("a\nb\nc"),
        [&](const QString &Line, bool &S) {
            Got << Line;
            S = true;
        },
        Stop);
    EXPECT_TRUE(Stop);
    Stop = false;
    Lines.Add(QStringLiteral("\n"), Keep, Stop);
    EXPECT_EQ(Got, (QStringList{"a\n", "b\n", "c\n"}));

    // 8 MB without a line end, in the runner's pieces: handed on in bounded parts, nothing lost.
    TConsoleLines Long;
    qsizetype Total = 0, Longest = 0;
    const QString Piece(255, QLatin1Char('x'));
    for (int I = 0; I < 8 * 1024 * 1024 / 255; ++I)
        Long.Add(
            Piece,
            [&](const QString &Line, bool &) {
                Total += Line.size();
                Longest = std::max(Longest, Line.size());
            },
            Stop);
    Total += Long.TakeRest().size();
    EXPECT_EQ(Total, qsizetype(8 * 1024 * 1024 / 255) * 255);
    EXPECT_LE(Longest, TConsoleLines::MaxLineChars + 255);
}
