/*
 * Exercises the console runner on Linux by starting real /bin/sh scripts through GetConsoleOutput,
 * ExecConsole and SplitCommandLine. The program's output either lands in one string or reaches a
 * TRecorder callback in pieces. Setting bExit in the callback, a StopRequested override or a
 * thrown Exception each end the run. After a run the tests check through waitpid and /proc that no
 * child is left running or unreaped, and that the count of open descriptors is back where it
 * started. The second group checks the TConsoleExit each run returns and the failure text
 * ToolFailureText derives from it.
 */
#include "runner/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Collects what the runner hands to a task; an optional hook decides bExit per piece.
class TRecorder : public IConsoleCallback
{
public:
    // Counts calls so tests can require exactly one pid report per run, including the value 0 for
    // a program that could not start.
    void SetProcessID(qint64 ProcessID) override
    {
        ++PidCalls;
        Pid = ProcessID;
    }
    // Records the piece before running the hook, so Pieces also holds the piece that set bExit or
    // made the hook throw; returns 0 in every case.
    int MyCallbackFunction(const QString &UserData, bool &bExit) override
    {
        Pieces.append(UserData);
        if (OnPiece)
            OnPiece(UserData, bExit);
        return 0;
    }
    // Tests compare this concatenation against the whole expected output, so where the runner
    // splits pieces does not matter.
    QString Joined() const { return Pieces.join(QString()); }

    std::function<void(const QString &, bool &)> OnPiece;
    QStringList Pieces;
    qint64 Pid = -1;
    int PidCalls = 0;
};

// Entries appended after the returned list become $0, $1 and so on inside the script.
QStringList Sh(const QString &Script)
{
    return {QStringLiteral("/bin/sh"), QStringLiteral("-c"), Script};
}

// Comparing a count taken before a run with one taken after shows whether pipe ends opened for the
// run were left open.
int OpenFdCount()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// True when this process has no child left at all: none running, none waiting to be reaped.
bool NoChildren()
{
    // With -1 and WNOHANG, waitpid returns 0 while children run, reaps and returns a pid when one
    // has ended, and fails with ECHILD only when none exist at all.
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Gone, or killed and waiting for init to reap it.
bool ProcessEnded(qint64 Pid)
{
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    // No /proc entry means the process no longer exists.
    if (!Stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray Text = Stat.readAll();
    // The command name in parentheses may itself hold ')', so the last one is used; the state
    // letter sits one blank after it, and 'Z' marks a zombie.
    const qsizetype Paren = Text.lastIndexOf(')');
    return Paren >= 0 && Text.mid(Paren + 2, 1) == "Z";
}

// With a null callback all output is collected into Out; starting from "stale" proves Out is
// overwritten, even to empty for the script that only exits 3.
TEST(ConsoleOutput, CollectsEverythingTheProgramWrites)
{
    struct Case
    {
        const char *Script;
        const char *Expected;
    } Cases[] = {
        {"printf 'hello\\nworld\\n'", "hello\nworld\n"},
        {"echo out; echo err 1>&2; echo out2", "out\nerr\nout2\n"}, // both streams, one pipe, in order
        {"exit 3", ""},                                             // exit code is not judged
        {"printf 'v\\303\\251deo'", "v\u00e9deo"},
    };
    for (const Case &C : Cases) {
        QString Out = QStringLiteral("stale");
        GetConsoleOutput(Out, QString(), Sh(QString::fromUtf8(C.Script)), nullptr);
        EXPECT_EQ(Out, QString::fromUtf8(C.Expected)) << C.Script;
    }
    // Each collecting run must have reaped its shell before returning, else waitpid here would
    // still find a child.
    EXPECT_TRUE(NoChildren());
}

TEST(ConsoleOutput, PiecesAreAtMost255BytesAndNothingIsLost)
{
    // One write of 775 bytes (atomic in a pipe) reads back as 255, 255, 255 and the rest.
    TRecorder R;
    QString Out = QStringLiteral("stale");
    // printf pads the number 0 to 775 digits, all zeros.
    GetConsoleOutput(Out, QString(), Sh(QStringLiteral("printf '%0775d' 0")), &R);
    EXPECT_TRUE(Out.isEmpty()); // pieces went to the callback
    ASSERT_EQ(R.Pieces.size(), 4);
    EXPECT_EQ(R.Pieces[0].size(), 255);
    // 775 = 3 * 255 + 10, so the last piece holds 10 characters.
    EXPECT_EQ(R.Pieces[3].size(), 775 - 3 * 255);
    EXPECT_EQ(R.Joined(), QString(774, u'0') + u'0');
    // A started program reports a positive pid, and only once.
    EXPECT_GT(R.Pid, 0);
    EXPECT_EQ(R.PidCalls, 1);

    // Much more than a pipe buffer, in many writes: every piece is bounded, the total exact.
    TRecorder Big;
    // Each echo is a separate write, so piece borders fall anywhere within lines.
    ExecConsole(QString(), Sh(QStringLiteral("i=0; while [ $i -lt 3000 ]; do echo line$i; i=$((i+1)); done")), &Big);
    QString Expected;
    for (int I = 0; I < 3000; ++I)
        Expected += QStringLiteral("line%1\n").arg(I);
    for (const QString &P : Big.Pieces)
        EXPECT_LE(P.toUtf8().size(), 255);
    EXPECT_EQ(Big.Joined(), Expected);
}

TEST(ConsoleOutput, ProgramWithoutOutputMakesNoCallback)
{
    TRecorder R;
    ExecConsole(QStringLiteral("/bin/true"), &R);
    EXPECT_TRUE(R.Pieces.isEmpty());
    // The pid is reported even though no piece ever follows.
    EXPECT_EQ(R.PidCalls, 1);
}

TEST(ConsoleOutput, ZeroBytesAreLeftOutOfAPiece)
{
    TRecorder R;
    // The \000 escape writes a NUL between "ab" and "cd"; the piece keeps the text on both sides
    // and drops only the NUL.
    ExecConsole(QString(), Sh(QStringLiteral("printf 'ab\\000cd'")), &R);
    ASSERT_EQ(R.Pieces.size(), 1);
    EXPECT_EQ(R.Pieces[0], QStringLiteral("abcd"));

    QString Out;
    // The collecting form drops the NUL the same way.
    GetConsoleOutput(Out, QString(), Sh(QStringLiteral("printf 'ab\\000cd'")), nullptr);
    EXPECT_EQ(Out, QStringLiteral("abcd"));
}

TEST(ConsoleOutput, CharacterSplitBetweenReadsIsKeptWhole)
{
    // 254 ASCII bytes, then a two-byte character: the first read ends in its middle.
    TRecorder R;
    // 254 zeros and then a two-byte UTF-8 character: a read of 255 bytes would end after the
    // character's first byte, and the expected pieces show that byte is held back to start the
    // second piece.
    ExecConsole(QString(), Sh(QStringLiteral("printf '%0254d\\303\\251z' 0")), &R);
    ASSERT_EQ(R.Pieces.size(), 2);
    EXPECT_EQ(R.Pieces[0], QString(254, u'0'));
    EXPECT_EQ(R.Pieces[1], QStringLiteral("\u00e9z"));
}

TEST(ConsoleOutput, CancelFromFirstCallbackKillsTheProgramAndItsChildren)
{
    // Taken before the run so leaked pipe ends would show as a larger count afterwards.
    const int FdsBefore = OpenFdCount();
    // The shell starts a background sleeper, reports its pid and then keeps printing.
    TRecorder R;
    qint64 Sleeper = 0;
    // The shell echoes the sleeper's pid first, so the first line of the first piece holds it;
    // stopping at once leaves the endless tick loop to be killed.
    R.OnPiece = [&](const QString &Piece, bool &bExit) {
        Sleeper = Piece.section(u'\n', 0, 0).toLongLong();
        bExit = true;
    };
    ExecConsole(QString(), Sh(QStringLiteral("sleep 30 & echo $!; while :; do echo tick; sleep 0.01; done")), &R);
    EXPECT_EQ(R.Pieces.size(), 1); // nothing after bExit
    ASSERT_GT(Sleeper, 0);
    // Passes only if the runner already waited on the shell; an unreaped zombie would still be
    // found by waitpid.
    EXPECT_TRUE(NoChildren()); // the shell was killed and reaped
    // The sleeper was the shell's child, not ours, so it can only be watched through /proc; polls
    // up to 200 times 10 ms.
    for (int I = 0; I < 200 && !ProcessEnded(Sleeper); ++I)
        ::usleep(10000);
    EXPECT_TRUE(ProcessEnded(Sleeper)); // the tool's own child went with it
    EXPECT_EQ(OpenFdCount(), FdsBefore);
}

TEST(ConsoleOutput, NoPieceFollowsExitEvenFromTheSameRead)
{
    // 775 bytes arrive in one read; stopping at the first piece drops the other three.
    TRecorder R;
    R.OnPiece = [](const QString &, bool &bExit) { bExit = true; };
    // The trailing sleep keeps the shell alive, so the run can end only through the stop, not
    // through end of output.
    ExecConsole(QString(), Sh(QStringLiteral("printf '%0775d' 0; sleep 30")), &R);
    EXPECT_EQ(R.Pieces.size(), 1);
    EXPECT_TRUE(NoChildren());
}

TEST(ConsoleOutput, StopRequestReachesAQuietProgram)
{
    // The program prints once and then stays silent: no piece would carry the cancel.
    struct TQuiet : TRecorder
    {
        // StopRequested returns this flag, which the first piece sets; since no further output
        // comes, the stop must be noticed without a piece to carry it.
        std::atomic<bool> Stop{false};
        bool StopRequested() override { return Stop; }
    } R;
    R.OnPiece = [&](const QString &, bool &) { R.Stop = true; };
    const int FdsBefore = OpenFdCount();
    // exec replaces the shell with sleep, so the silent 30 s program is the direct child.
    ExecConsole(QString(), Sh(QStringLiteral("echo started; exec sleep 30")), &R);
    EXPECT_EQ(R.Joined(), QStringLiteral("started\n"));
    EXPECT_TRUE(NoChildren());
    EXPECT_EQ(OpenFdCount(), FdsBefore);
}

TEST(ConsoleOutput, CallbackErrorStopsTheProgramAndPassesOn)
{
    const int FdsBefore = OpenFdCount();
    TRecorder R;
    // Thrown on the first piece, inside the runner's read loop, while the program keeps printing.
    R.OnPiece = [](const QString &, bool &) { throw Exception(QStringLiteral("parse failed")); };
    try {
        ExecConsole(QString(), Sh(QStringLiteral("while :; do echo tick; done")), &R);
        // Reached only if ExecConsole returned normally.
        FAIL() << "the callback's error was swallowed";
    } catch (const Exception &E) {
        EXPECT_EQ(E.Message(), QStringLiteral("parse failed"));
    }
    // Only the piece that threw was recorded; no piece is delivered after the error.
    EXPECT_EQ(R.Pieces.size(), 1);
    EXPECT_TRUE(NoChildren());
    EXPECT_EQ(OpenFdCount(), FdsBefore);
}

TEST(ConsoleOutput, ProgramThatCannotStartRaisesTheMessage)
{
    const int FdsBefore = OpenFdCount();
    // The file exists but lacks the execute bit, so starting it fails for a reason other than a
    // missing file.
    QTemporaryDir Tmp;
    const QString NotExecutable = Tmp.filePath(QStringLiteral("plain.txt"));
    QFile F(NotExecutable);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("echo hi\n");
    F.close();

    // A missing path, an unknown program left to the PATH search, a non-executable file, an empty
    // line, a blank-only line and an empty quoted program name.
    const QString Lines[] = {
        QStringLiteral("/nonexistent/folder/drv.mv -i \"a.avi\""),
        QStringLiteral("no-such-program-tv-test --version"),
        NotExecutable,
        QString(),
        QStringLiteral("   "),
        QStringLiteral("\"\" -i x"),
    };
    for (const QString &Line : Lines) {
        TRecorder R;
        try {
            ExecConsole(Line, &R);
            ADD_FAILURE() << "no error for: " << Line.toStdString();
        } catch (const EConsoleError &E) {
            EXPECT_EQ(E.Message(), QStringLiteral("Could not execute command line!"));
            // The error carries the command line exactly as given, blanks included.
            EXPECT_EQ(E.CommandLine, Line);
        }
        // Even a failed start reports pid 0, once, and no output.
        EXPECT_EQ(R.PidCalls, 1) << Line.toStdString();
        EXPECT_EQ(R.Pid, 0);
        EXPECT_TRUE(R.Pieces.isEmpty());
    }
    QString Out = QStringLiteral("stale");
    // The collecting form raises the same error type for a program that cannot start.
    EXPECT_THROW(GetConsoleOutput(Out, QStringLiteral("no-such-program-tv-test")), EConsoleError);
    EXPECT_EQ(OpenFdCount(), FdsBefore);
    EXPECT_TRUE(NoChildren());
}

TEST(ConsoleOutput, FileNamesReachTheToolUnchanged)
{
    const QString Names[] = {
        QStringLiteral("My Videos/a b.avi"),
        QStringLiteral("it's \"quoted\".avi"),
        QStringLiteral("$HOME;rm -rf x.avi"),
        QStringLiteral("-y"),
        QStringLiteral("`id` $(id) | & > out.avi"),
        QStringLiteral("back\\slash*?.avi"),
        QStringLiteral("vid\u00e9o \u043a\u0438\u043d\u043e.avi"),
        QStringLiteral("  leading and trailing  "),
    };
    // The script prints each positional argument in angle brackets; the extra "sh" becomes $0, so
    // the names start at $1.
    QStringList Args = Sh(QStringLiteral("for a; do printf '<%s>' \"$a\"; done"));
    Args << QStringLiteral("sh");
    QString Expected;
    for (const QString &N : Names) {
        Args << N;
        Expected += u'<' + N + u'>';
    }
    QString Out;
    // Out holds only the bracketed names, so the text passed as the command line never reached the
    // program and no name was interpreted by a shell.
    GetConsoleOutput(Out, QStringLiteral("shown text"), Args, nullptr);
    EXPECT_EQ(Out, Expected);
}

TEST(ConsoleOutput, SplitsCommandLinesByTheQuotingRules)
{
    struct Case
    {
        QString Line;
        QStringList Expected;
    } Cases[] = {
        {QStringLiteral("drv.mv -i \"/v/My Videos/a.avi\" -s 480x320 -y \"/out/a.mp4\""),
         {"drv.mv", "-i", "/v/My Videos/a.avi", "-s", "480x320", "-y", "/out/a.mp4"}},
        {QStringLiteral("drv2.mv /v/a.avi -of avi  -ovc lavc   -o /o/a.avi "),
         {"drv2.mv", "/v/a.avi", "-of", "avi", "-ovc", "lavc", "-o", "/o/a.avi"}},
        {QStringLiteral("  tool\t-a\t\"b\tc\""), {"tool", "-a", "b\tc"}},
        {QStringLiteral("tool \"\" x"), {"tool", "", "x"}},
        {QStringLiteral("tool a\"b c\"d"), {"tool", "ab cd"}},
        {QStringLiteral("tool C:\\dir\\x.avi"), {"tool", "C:\\dir\\x.avi"}},
        {QStringLiteral("tool -i \"/v/-x;$HOME `id`.avi\" -y"), {"tool", "-i", "/v/-x;$HOME `id`.avi", "-y"}},
        {QStringLiteral("tool \"unterminated arg"), {"tool", "unterminated arg"}},
        {QString(), {}},
    };
    // Blanks and tabs separate words, double quotes group and are removed even inside a word,
    // backslashes stay literal, an unclosed quote runs to the end, and an empty line gives an
    // empty list.
    for (const Case &C : Cases)
        EXPECT_EQ(SplitCommandLine(C.Line), C.Expected) << C.Line.toStdString();
}

TEST(ConsoleOutput, UnquotedToolPathWithBlanksStillRuns)
{
    QTemporaryDir Tmp;
    const QString Folder = Tmp.filePath(QStringLiteral("My Programs"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    const QString Tool = Folder + QStringLiteral("/drv.mv");
    QFile F(Tool);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("#!/bin/sh\nfor a; do printf '<%s>' \"$a\"; done\n");
    F.close();
    // Only the owner execute bit is added, which is enough for this test process to run the
    // script.
    F.setPermissions(F.permissions() | QFileDevice::ExeOwner);

    const QString Line = Tool + QStringLiteral(" -i \"a b.avi\" -y");
    // The blank in "My Programs" is unquoted, yet the expected list keeps the whole tool path as
    // one entry.
    EXPECT_EQ(SplitCommandLine(Line), (QStringList{Tool, "-i", "a b.avi", "-y"}));
    QString Out;
    GetConsoleOutput(Out, Line);
    EXPECT_EQ(Out, QStringLiteral("<-i><a b.avi><-y>"));
    // Out is reassigned to empty rather than left holding the earlier output.
    GetConsoleOutput(Out, Tool); // the tool alone, nothing after it
    EXPECT_EQ(Out, QString());
}

TEST(ConsoleOutput, ChildNeverReadsOurStandardInput)
{
    // Give this process a standard input with data waiting; the tool must see end of input.
    int P[2];
    ASSERT_EQ(::pipe(P), 0);
    // Seven bytes wait in a pipe that becomes our descriptor 0; the dup saved beforehand restores
    // the real standard input afterwards.
    ASSERT_EQ(::write(P[1], "secret\n", 7), 7);
    const int SavedIn = ::dup(STDIN_FILENO);
    ::dup2(P[0], STDIN_FILENO);
    QString Out;
    GetConsoleOutput(Out, QString(), Sh(QStringLiteral("if read x; then echo \"got $x\"; else echo eof; fi")), nullptr);
    ::dup2(SavedIn, STDIN_FILENO);
    ::close(SavedIn);
    ::close(P[0]);
    ::close(P[1]);
    // "eof" means read failed at once, so the child's standard input was not the pipe holding
    // "secret".
    EXPECT_EQ(Out, QStringLiteral("eof\n"));
}

TEST(ConsoleOutput, RunsOnSeveralThreadsKeepTheirOwnOutput)
{
    // A collecting run (a frame grab) and a callback run (an encoder) overlapping in time.
    QString Collected;
    TRecorder R;
    // Both scripts sleep 0.2 s between their lines, so the two runs overlap and each must keep
    // only its own output.
    std::thread Grab([&] {
        GetConsoleOutput(Collected, QString(), Sh(QStringLiteral("echo grab1; sleep 0.2; echo grab2")), nullptr);
    });
    std::thread Encode([&] { ExecConsole(QString(), Sh(QStringLiteral("echo enc1; sleep 0.2; echo enc2")), &R); });
    Grab.join();
    Encode.join();
    EXPECT_EQ(Collected, QStringLiteral("grab1\ngrab2\n"));
    EXPECT_EQ(R.Joined(), QStringLiteral("enc1\nenc2\n"));
    EXPECT_TRUE(NoChildren());
}

TEST(ConsoleOutput, ProgramThatClosesItsOutputButRunsOnIsNotLeftAZombie)
{
    // The run returns shortly after the output ends; the child is reaped once it exits.
    QString Out;
    // Closing both streams gives the reader end of file while the shell still sleeps for 1 s.
    GetConsoleOutput(Out, QString(), Sh(QStringLiteral("echo bye; exec >&- 2>&-; sleep 1")), nullptr);
    EXPECT_EQ(Out, QStringLiteral("bye\n"));
    // Polls up to 300 times 10 ms, enough for the 1 s sleep to end.
    for (int I = 0; I < 300 && !NoChildren(); ++I)
        ::usleep(10000);
    EXPECT_TRUE(NoChildren());
}

} // namespace

namespace {

TEST(ConsoleOutput, HowTheProgramEndedComesBackWithItsFailureText)
{
    const struct
    {
        const char *Script;
        bool Succeeded;
        int ExitCode;
        int Signal;
        const char *Text; // ToolFailureText
    } Cases[] = {
        {"echo fine", true, 0, 0, ""},
        {"echo half; exit 1", false, 1, 0, "The encoder failed (exit code 1)"},
        {"exit 69", false, 69, 0, "The encoder failed (exit code 69)"},
        {"echo header; kill -SEGV $$", false, 0, SIGSEGV, "The encoder crashed (signal 11)"},
        {"kill -ABRT $$", false, 0, SIGABRT, "The encoder crashed (signal 6)"},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Script);
        // The collecting form and the callback form both know it.
        QString Out;
        // Each script runs twice, once collecting and once with a callback, and both results must
        // match the case.
        const TConsoleExit Collected = GetConsoleOutput(Out, QString(), Sh(QString::fromUtf8(C.Script)), nullptr);
        TRecorder R;
        const TConsoleExit Called = ExecConsole(QString(), Sh(QString::fromUtf8(C.Script)), &R);
        for (const TConsoleExit &E : {Collected, Called}) {
            EXPECT_EQ(E.Succeeded(), C.Succeeded);
            EXPECT_EQ(E.Signal, C.Signal);
            // Exited holds exactly when no signal ended the program; for kill -SEGV $$ the shell
            // signals itself, so ExitCode stays 0 and the text names signal 11.
            EXPECT_EQ(E.Exited, C.Signal == 0);
            EXPECT_EQ(E.ExitCode, C.ExitCode);
            EXPECT_FALSE(E.Stopped);
            // A successful run gives empty failure text.
            EXPECT_EQ(ToolFailureText(E), QString::fromUtf8(C.Text));
        }
    }
    EXPECT_TRUE(NoChildren());
}

TEST(ConsoleOutput, AProgramTheRunStoppedIsNoFailure)
{
    // A stopped program is asked to end first (a front end then removes its temporary files);
    // one that does not is killed.
    const struct
    {
        const char *Script;
        int Signal;
    } Cases[] = {
        {"echo go; exec sleep 30", SIGTERM},
        {"trap '' TERM; echo go; sleep 30", SIGKILL},
    };
    // The first script ends on SIGTERM; the second ignores TERM through trap, so the reported
    // signal shows the runner followed up with SIGKILL.
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Script);
        TRecorder R;
        R.OnPiece = [](const QString &, bool &bExit) { bExit = true; };
        const TConsoleExit E = ExecConsole(QString(), Sh(QString::fromUtf8(C.Script)), &R);
        EXPECT_TRUE(E.Stopped);
        EXPECT_FALSE(E.Succeeded());
        EXPECT_EQ(E.Signal, C.Signal);
        // A run ended by a stop is not a success, yet yields no failure text.
        EXPECT_EQ(ToolFailureText(E), QString());
        EXPECT_TRUE(NoChildren());
    }
}

TEST(ConsoleOutput, ChildEndsWithTheThreadThatStartedIt)
{
    // A helper process starts a long program through the runner and is then killed outright:
    // the program must not go on without it.
    QTemporaryDir Dir;
    const QString PidFile = Dir.filePath(QStringLiteral("pid"));
    // The forked helper runs the tool and never returns into the test body; _exit skips the test
    // framework's exit handlers in the copy.
    const pid_t Helper = ::fork();
    if (Helper == 0) {
        TRecorder R;
        R.OnPiece = [](const QString &, bool &) {};
        try {
            // exec keeps the shell's pid for sleep, so the file names the long program itself.
            ExecConsole(QString(), Sh(QStringLiteral("echo $$ > '") + PidFile + QStringLiteral("'; exec sleep 60")),
                        &R);
        } catch (...) {
        }
        ::_exit(0);
    }
    ASSERT_GT(Helper, 0);
    qint64 Child = 0;
    // Waits up to 5 s for the pid file to be written.
    for (int I = 0; I < 500 && Child <= 0; ++I) {
        QFile F(PidFile);
        if (F.open(QIODevice::ReadOnly))
            Child = F.readAll().trimmed().toLongLong();
        if (Child <= 0)
            ::usleep(10000);
    }
    ASSERT_GT(Child, 0);
    ::kill(Helper, SIGKILL);
    ::waitpid(Helper, nullptr, 0);
    bool Ended = false;
    // The helper got SIGKILL and could clean nothing up; the program must still end within 3 s.
    for (int I = 0; I < 300 && !(Ended = ProcessEnded(Child)); ++I)
        ::usleep(10000);
    EXPECT_TRUE(Ended) << "the program kept running after the runner's process was killed";
    // Removes the leftover so it does not outlive the test.
    if (!Ended)
        ::kill(pid_t(Child), SIGKILL);
}

} // namespace
