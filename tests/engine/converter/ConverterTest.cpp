#include "engine/ConvMan.h"
#include "engine/cmProp.h"
#include "files/FileList.h"
#include "files/FileStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>
#include <string>
#include <vector>

void PrintTo(const QString &S, std::ostream *Os)
{
    *Os << '"' << S.toStdString() << '"';
}

// A property set with a conversion type and an output folder of its own, so the converter runs
// without the project data module.
class TTestProperties : public TCustomProperties
{
    Q_OBJECT
    Q_PROPERTY(TTestType ConvertType READ ConvertType WRITE SetConvertType)
    // The output folder travels with the properties, as the real ones' folder does.
    Q_PROPERTY(QString OutputFolder MEMBER OutputFolder)

public:
    Q_INVOKABLE explicit TTestProperties(QObject *Parent = nullptr) : TCustomProperties(Parent) {}
    // The type is an enumeration, as in the real property sets; the converter uses its ordinal.
    enum TTestType { ttNone = 0, ttFake = 1001, ttUnhandled = 1002 };
    Q_ENUM(TTestType)

    TTestType ConvertType() const { return FConvertType; }
    void SetConvertType(TTestType Value) { FConvertType = Value; }
    QString GetDefaultFolder() const override { return OutputFolder; }

    QString OutputFolder;

private:
    TTestType FConvertType = ttNone;
};

namespace {

constexpr auto FakeType = TTestProperties::ttFake;           // handled by TFakeTask
constexpr auto UnhandledType = TTestProperties::ttUnhandled; // no task class

// What the fake task saw during a run; shared with the test thread.
struct TFakeLog
{
    std::mutex Lock;
    QStringList Calls;   // "source -> dest" per Convert
    QStringList Threads; // thread name per Convert
    bool SawCancel = false;

    void Add(const QString &Source, const QString &Dest)
    {
        std::lock_guard G(Lock);
        Calls.append(QFileInfo(Source).fileName() + QStringLiteral(" -> ") + QFileInfo(Dest).fileName());
        Threads.append(QThread::currentThread()->objectName());
    }
};
TFakeLog *Log = nullptr;

// A task without an encoder. It writes "converted:" and the source's text to Dest. Source names
// steer it: "throw" raises, "empty" writes nothing, "slow" reports progress until cancelled,
// "pause" (anywhere in its path) reports 50% and waits a little.
class TFakeTask : public TCustomTask
{
public:
    using TCustomTask::TCustomTask;

    TConvertResult Convert(const QString &Source, const QString &Dest) override
    {
        // The task writes a private file beside the name it is converting for; the log names
        // the latter.
        EXPECT_NE(Dest, TargetName());
        EXPECT_EQ(QFileInfo(Dest).path(), QFileInfo(TargetName()).path());
        EXPECT_TRUE(QFileInfo(Dest).fileName().startsWith(u'.'));
        EXPECT_EQ(QFileInfo(Dest).suffix(), QFileInfo(TargetName()).suffix());
        Log->Add(Source, TargetName());
        const QString Name = QFileInfo(Source).fileName();
        if (Name.contains(u"throw"))
            throw Exception(QStringLiteral("The encoder failed on ") + Name);
        if (Name.contains(u"oddity"))
            throw 42; // not an exception class at all
        if (Name.contains(u"slow")) {
            for (int Percent = 0; Percent < 100000; ++Percent) {
                bool Cancel = false;
                DoProgress(Percent % 100, Cancel);
                if (Cancel) {
                    Log->SawCancel = true;
                    return crOK; // an encoder killed on cancel reports no error
                }
                QThread::msleep(2);
            }
        }
        if (Source.contains(u"pause")) {
            // Holds the file back, so that files after it finish first.
            bool Cancel = false;
            DoProgress(50, Cancel);
            QThread::msleep(300);
        }
        if (Name.contains(u"empty"))
            return crOK;
        QFile In(Source), Out(Dest);
        const QByteArray Text = In.open(QIODevice::ReadOnly) ? In.readAll() : QByteArray();
        if (!Out.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("Cannot write ") + Dest);
        Out.write("converted:" + Text);
        return crOK;
    }
};

QByteArray ReadAll(const QString &Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString &Path, const QByteArray &Text)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Text);
}

// Everything the converter reported, recorded from its background thread.
struct TEvents
{
    std::mutex Lock;
    QStringList Seen; // "start N", "finish N name", "message <type> <text>"
    int Terminated = 0;
    QString TerminateThread;

    void Add(const QString &S)
    {
        std::lock_guard G(Lock);
        Seen.append(S);
    }
};

class Converter : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ConverterManager().FindTask(FakeType))
            ConverterManager().RegisterTask(FakeType, CreateTaskOf<TFakeTask>);
    }

    void SetUp() override
    {
        Log = &FLog;
        Props.SetConvertType(FakeType);
        Props.DefaultExt = QStringLiteral("avi");
        Props.OutputFolder = Dir.filePath(QStringLiteral("out"));
    }
    void TearDown() override { Log = nullptr; }

    QString Src(const QString &Name) const { return Dir.filePath(QStringLiteral("src/") + Name); }
    QString Out(const QString &Name) const { return Dir.filePath(QStringLiteral("out/") + Name); }

    // Adds source files (created with their name as content) to the conversion list, record
    // numbers from 1, and lets the list find its base folder.
    void AddSources(const QStringList &Paths, bool Create = true)
    {
        for (const QString &P : Paths) {
            if (Create)
                WriteFile(P, QFileInfo(P).fileName().toUtf8());
            Props.List()->Add(P, Props.List()->Count() + 1);
        }
        Props.List()->FindBasePath();
    }

    // Runs a converter to its end (OnTerminate) and returns what it reported.
    void Run(TCustomConverter &C)
    {
        C.OnStart = TConvertStartEvent(
            &Events, [this](void *, int RecNo) { Events.Add(QStringLiteral("start %1").arg(RecNo)); });
        C.OnFinish = TConvertFinishEvent(&Events, [this](void *, int RecNo, const QString &File, TConvertResult) {
            Events.Add(QStringLiteral("finish %1 %2").arg(RecNo).arg(QFileInfo(File).fileName()));
        });
        C.OnCustomEvent = TConvertCustomEvent(&Events, [this](void *, int Type, void *Data, TConvertResult &R) {
            auto *M = static_cast<TGUIMessageData *>(Data);
            Events.Add(QStringLiteral("message %1 %2 %3").arg(Type).arg(int(M->MessageType)).arg(M->Message));
            R = crCancel;
        });
        C.OnTerminate = TNotifyEvent(&Events, [this](void *) {
            ++Events.Terminated;
            Events.TerminateThread = QThread::currentThread() == qApp->thread() ? QStringLiteral("main") : QString();
        });
        C.Execute();
        EXPECT_TRUE(C.Executing());
        WaitForEnd(C);
    }

    void WaitForEnd(TCustomConverter &C)
    {
        QDeadlineTimer Deadline(30000);
        while (C.Executing() && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(C.Executing());
        EXPECT_EQ(Events.Terminated, 1);
        EXPECT_EQ(Events.TerminateThread, QStringLiteral("main"));
    }

    QTemporaryDir Dir;
    TTestProperties Props;
    TFakeLog FLog;
    TEvents Events;
};

TEST_F(Converter, ExistingFilePolicies)
{
    enum THandler { hNone, hAnswerRename, hAnswerSkip };
    struct Case
    {
        TCheckFileMode Mode;
        THandler Handler;
        TConvertResult Expected;
        const char *Written; // file the task writes, "" when it does not run
        const char *Kept;    // text left in the existing a.avi
    } Cases[] = {
        {cfmAsk, hNone, crOK, "a.avi", "converted:a.mpg"},
        {cfmAsk, hAnswerRename, crOK, "b.avi", "old"}, // the handler's new name keeps ".avi"
        {cfmAsk, hAnswerSkip, crSkip, "", "old"},
        {cfmOverwrite, hAnswerSkip, crOK, "a.avi", "converted:a.mpg"}, // handlers are not asked
        {cfmRename, hAnswerRename, crOK, "b.avi", "old"},
        {cfmRename, hNone, crOK, "a0.avi", "old"}, // without a handler the old file is kept
        {cfmSkip, hAnswerRename, crSkip, "", "old"},
        {cfmCancel, hNone, crCancel, "", "old"},
    };
    const QString Source = Src(QStringLiteral("a.mpg"));
    WriteFile(Source, "a.mpg");
    for (const Case &C : Cases) {
        SCOPED_TRACE(QMetaEnum::fromType<TCheckFileMode>().valueToKey(C.Mode) + std::to_string(C.Handler));
        QDir(Out(QString())).removeRecursively();
        WriteFile(Out(QStringLiteral("a.avi")), "old");
        FLog.Calls.clear();
        Props.SetCheckFileMode(C.Mode);
        TFakeTask Task(&Props);
        int Asked = 0;
        TConvertFileEvent Handler(&Asked, [&](void *Sender, QString &FileName, TConvertResult &R) {
            ++Asked;
            EXPECT_EQ(Sender, &Task);
            EXPECT_EQ(R, crOK);
            if (C.Handler == hAnswerRename)
                FileName = Out(QStringLiteral("b.mp4"));
            else
                R = crSkip;
        });
        if (C.Handler != hNone)
            Task.OnAskOverwrite = Task.OnRename = Handler;

        EXPECT_EQ(Task.DoConvert(Source, Out(QStringLiteral("a.avi"))), C.Expected);
        const QString Written = QString::fromUtf8(C.Written);
        EXPECT_EQ(FLog.Calls, Written.isEmpty() ? QStringList() : QStringList{"a.mpg -> " + Written});
        if (!Written.isEmpty()) {
            EXPECT_EQ(Task.RealDestination(), Out(Written));
            EXPECT_EQ(ReadAll(Out(Written)), "converted:a.mpg");
        }
        EXPECT_EQ(ReadAll(Out(QStringLiteral("a.avi"))), C.Kept);
    }

    // No existing file: nobody is asked, whatever the policy.
    for (TCheckFileMode Mode : {cfmAsk, cfmRename, cfmSkip, cfmCancel}) {
        QDir(Out(QString())).removeRecursively();
        Props.SetCheckFileMode(Mode);
        TFakeTask Task(&Props);
        int Asked = 0;
        Task.OnAskOverwrite = Task.OnRename =
            TConvertFileEvent(&Asked, [&](void *, QString &, TConvertResult &) { ++Asked; });
        EXPECT_EQ(Task.DoConvert(Source, Out(QStringLiteral("deep/er/a.avi"))), crOK); // folders are made
        EXPECT_EQ(Asked, 0);
        EXPECT_EQ(ReadAll(Out(QStringLiteral("deep/er/a.avi"))), "converted:a.mpg");
    }
}

TEST_F(Converter, SourceConvertedOntoItselfIsReplacedOnlyAfterSuccess)
{
    // a.avi -> a.avi in its own folder: the task writes a private file and the complete result
    // replaces the source; a0.avi, a name of the old series, is left alone.
    Props.OutputFolder = Dir.filePath(QStringLiteral("src"));
    Props.SetCheckFileMode(cfmOverwrite);
    AddSources({Src(QStringLiteral("a.avi"))});
    WriteFile(Src(QStringLiteral("a0.avi")), "unrelated");
    TCustomConverter C(&Props, nullptr);
    Run(C);
    EXPECT_EQ(FLog.Calls, QStringList{"a.avi -> a.avi"});
    EXPECT_EQ(ReadAll(Src(QStringLiteral("a.avi"))), "converted:a.avi");
    EXPECT_FALSE(QFile::exists(Src(QStringLiteral("a1.avi"))));
    EXPECT_EQ(ReadAll(Src(QStringLiteral("a0.avi"))), "unrelated");
    EXPECT_EQ(Events.Seen, (QStringList{"start 1", "finish 1 a.avi"}));

    // A failing conversion leaves the source as it was.
    TTestProperties P2;
    P2.SetConvertType(FakeType);
    P2.DefaultExt = QStringLiteral("avi");
    WriteFile(Src(QStringLiteral("throw.avi")), "original");
    TFakeTask Task(&P2);
    EXPECT_THROW(Task.DoConvert(Src(QStringLiteral("throw.avi")), Src(QStringLiteral("throw.avi"))), Exception);
    EXPECT_EQ(ReadAll(Src(QStringLiteral("throw.avi"))), "original");
}

TEST_F(Converter, LongestNamesThatFitConvertThroughThePrivateFile)
{
    // The private file beside the output must fit wherever the output's own name fits: names of
    // nearly 255 bytes in one-, three- and four-byte characters.
    const struct
    {
        const char *What;
        QString Base;
    } Cases[] = {
        {"ascii", QString(250, u'a')},
        {"cjk", QString(83, QChar(0x732B))},
        {"emoji", QString::fromUcs4(std::u32string(62, U'\U0001F3AC').data(), 62)},
        {"mixed", QString(80, QChar(0x732B)) + QStringLiteral("abcdefg")},
    };
    TTestProperties P;
    P.SetConvertType(FakeType);
    P.DefaultExt = QStringLiteral("avi");
    TFakeTask Task(&P);
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.What);
        ASSERT_LE(QFile::encodeName(C.Base + QStringLiteral(".avi")).size(), 255);
        const QString Source = Src(C.Base + QStringLiteral(".mp4")), Dest = Out(C.Base + QStringLiteral(".avi"));
        WriteFile(Source, "clip");
        QDir().mkpath(Out(QString()));
        EXPECT_EQ(Task.DoConvert(Source, Dest), crOK);
        EXPECT_EQ(ReadAll(Dest), "converted:clip");
        EXPECT_EQ(QDir(Out(QString())).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(Dest).fileName()});
        QFile::remove(Dest);
    }
}

TEST_F(Converter, OtherNameOfTheSameFileCountsAsTheSource)
{
    // A link reaches the source under another name: writing through it would truncate the
    // source while the encoder reads it. The result replaces the link; the source stays.
    Props.SetCheckFileMode(cfmOverwrite);
    const QString Source = Src(QStringLiteral("a.avi"));
    WriteFile(Source, "a.avi");
    QDir().mkpath(Out(QString()));
    ASSERT_TRUE(QFile::link(Source, Out(QStringLiteral("a.avi")))); // symbolic link to the source
    TFakeTask Task(&Props);
    EXPECT_EQ(Task.DoConvert(Source, Out(QStringLiteral("a.avi"))), crOK);
    EXPECT_EQ(FLog.Calls, QStringList{"a.avi -> a.avi"});
    EXPECT_EQ(ReadAll(Source), "a.avi");
    EXPECT_FALSE(QFileInfo(Out(QStringLiteral("a.avi"))).isSymLink());
    EXPECT_EQ(ReadAll(Out(QStringLiteral("a.avi"))), "converted:a.avi");
    QFile::remove(Out(QStringLiteral("a.avi")));

    // A link that leads nowhere counts as an existing file: skipped, and not followed.
    Props.SetCheckFileMode(cfmSkip);
    ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("nowhere/x.avi")), Out(QStringLiteral("a.avi"))));
    FLog.Calls.clear();
    TFakeTask Fresh(&Props); // a new run: a.avi was not written by it
    EXPECT_EQ(Fresh.DoConvert(Source, Out(QStringLiteral("a.avi"))), crSkip);
    EXPECT_TRUE(FLog.Calls.isEmpty());
    EXPECT_EQ(Fresh.RealDestination(), QString());
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("nowhere/x.avi"))));
    Props.SetCheckFileMode(cfmOverwrite);

    // Names that differ only in letter case are two files here.
    WriteFile(Src(QStringLiteral("B.AVI")), "B.AVI");
    FLog.Calls.clear();
    EXPECT_EQ(Task.DoConvert(Src(QStringLiteral("B.AVI")), Src(QStringLiteral("B.avi"))), crOK);
    EXPECT_EQ(FLog.Calls, QStringList{"B.AVI -> B.avi"});
    EXPECT_EQ(ReadAll(Src(QStringLiteral("B.AVI"))), "B.AVI");
}

TEST_F(Converter, RunReportsEachFileOnTheConverterThread)
{
    AddSources({Src(QStringLiteral("a.mpg")), Src(QStringLiteral("sub/b.mov")), Src(QStringLiteral("empty.wmv"))});
    TCustomConverter C(&Props, nullptr);
    Run(C);
    EXPECT_EQ(FLog.Calls, (QStringList{"a.mpg -> a.avi", "b.mov -> b.avi", "empty.wmv -> empty.avi"}));
    EXPECT_EQ(FLog.Threads, (QStringList{"Converter", "Converter", "Converter"}));
    EXPECT_EQ(Events.Seen,
              (QStringList{"start 1", "finish 1 a.avi", "start 2", "finish 2 b.avi", "start 3", "finish 3 empty.avi"}));
    EXPECT_EQ(ReadAll(Out(QStringLiteral("b.avi"))), "converted:b.mov");
}

TEST_F(Converter, SkipFinishesTheFileAndTheRunGoesOn)
{
    Props.SetCheckFileMode(cfmSkip);
    AddSources({Src(QStringLiteral("a.mpg")), Src(QStringLiteral("b.mpg"))});
    WriteFile(Out(QStringLiteral("a.avi")), "old");
    TCustomConverter C(&Props, nullptr);
    Run(C);
    EXPECT_EQ(FLog.Calls, QStringList{"b.mpg -> b.avi"});
    // The skipped file finishes with the task's unchanged (still empty) destination.
    EXPECT_EQ(Events.Seen, (QStringList{"start 1", "finish 1 ", "start 2", "finish 2 b.avi"}));
    EXPECT_EQ(ReadAll(Out(QStringLiteral("a.avi"))), "old");
}

TEST_F(Converter, CancelPolicyAndErrorsStopTheRun)
{
    struct Case
    {
        QStringList Names;
        TCheckFileMode Mode;
        QStringList Calls;
        QStringList Seen;
    } Cases[] = {
        // The existing output of the second file cancels the run before it is converted; the user
        // is told why the run ended.
        {{"a.mpg", "b.mpg", "c.mpg"},
         cfmCancel,
         {"a.mpg -> a.avi"},
         {"start 1", "finish 1 a.avi", "start 2", "message 1 0 \"" + Out("b.avi") + "\" exists: run cancelled"}},
        // An error is shown (GUI object 1, error icon) and the remaining files are not converted.
        {{"a.mpg", "throw.mpg", "c.mpg"},
         cfmOverwrite,
         {"a.mpg -> a.avi", "throw.mpg -> throw.avi"},
         {"start 1", "finish 1 a.avi", "start 2", "message 1 1 The encoder failed on throw.mpg"}},
    };
    for (const Case &K : Cases) {
        TTestProperties P;
        P.SetConvertType(FakeType);
        P.DefaultExt = QStringLiteral("avi");
        P.OutputFolder = Props.OutputFolder;
        P.SetCheckFileMode(K.Mode);
        QDir(Out(QString())).removeRecursively();
        WriteFile(Out(QStringLiteral("b.avi")), "old");
        for (const QString &N : K.Names) {
            WriteFile(Src(N), N.toUtf8());
            P.List()->Add(Src(N), P.List()->Count() + 1);
        }
        P.List()->FindBasePath();
        FLog.Calls.clear();
        Events.Seen.clear();
        Events.Terminated = 0;
        TCustomConverter C(&P, nullptr);
        Run(C);
        EXPECT_EQ(FLog.Calls, K.Calls);
        EXPECT_EQ(Events.Seen, K.Seen);
    }
}

TEST_F(Converter, ErrorWithoutMessageHandlerStillStops)
{
    AddSources({Src(QStringLiteral("throw.mpg")), Src(QStringLiteral("b.mpg"))});
    TCustomConverter C(&Props, nullptr);
    C.OnTerminate = TNotifyEvent(&Events, [this](void *) { ++Events.Terminated; });
    C.Execute();
    QDeadlineTimer Deadline(30000);
    while (C.Executing() && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(FLog.Calls, QStringList{"throw.mpg -> throw.avi"});
    EXPECT_EQ(Events.Terminated, 1);
}

TEST_F(Converter, StopCancelsTheRunningFile)
{
    AddSources({Src(QStringLiteral("slow.mpg")), Src(QStringLiteral("b.mpg"))});
    TCustomConverter C(&Props, nullptr);
    std::atomic<int> Progress{0};
    C.OnProgress = TConvertProgressEvent(&Progress, [&](void *Sender, int RecNo, int, bool &Cancel) {
        EXPECT_EQ(Sender, &C);
        EXPECT_EQ(RecNo, 1);
        EXPECT_FALSE(Cancel);
        ++Progress;
    });
    C.OnTerminate = TNotifyEvent(&Events, [this](void *) { ++Events.Terminated; });
    C.OnFinish = TConvertFinishEvent(&Events, [this](void *, int RecNo, const QString &, TConvertResult) {
        Events.Add(QStringLiteral("finish %1").arg(RecNo));
    });
    C.Execute();
    QDeadlineTimer Deadline(30000);
    while (Progress < 3 && !Deadline.hasExpired())
        QThread::msleep(5);
    C.Stop(10000);
    EXPECT_TRUE(C.Terminated());
    EXPECT_TRUE(FLog.SawCancel);
    QDeadlineTimer Wait(30000);
    while (C.Executing() && !Wait.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(C.Executing());
    EXPECT_EQ(Events.Terminated, 1);
    EXPECT_EQ(FLog.Calls, QStringList{"slow.mpg -> slow.avi"}); // the next file never starts
    EXPECT_TRUE(Events.Seen.isEmpty());                         // a cancelled file is not finished
}

TEST_F(Converter, DestructionWaitsForTheRunWithoutReportingIt)
{
    AddSources({Src(QStringLiteral("slow.mpg"))});
    {
        TCustomConverter C(&Props, nullptr);
        C.OnTerminate = TNotifyEvent(&Events, [this](void *) { ++Events.Terminated; });
        C.Execute();
        while (FLog.Calls.isEmpty())
            QThread::msleep(5);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(FLog.SawCancel);
    EXPECT_EQ(Events.Terminated, 0);
}

TEST_F(Converter, TypeWithoutTaskClassConvertsNothing)
{
    Props.SetConvertType(UnhandledType);
    AddSources({Src(QStringLiteral("a.mpg"))});
    TCustomConverter C(&Props, nullptr);
    Run(C);
    EXPECT_TRUE(FLog.Calls.isEmpty());
    EXPECT_TRUE(Events.Seen.isEmpty());
}

TEST_F(Converter, DestinationThatIsASourceIsConvertedFirst)
{
    struct Case
    {
        QStringList Names;
        QStringList Calls;
    } Cases[] = {
        // x.avi is converted onto itself first; x.mpg then finds x.avi written by this run and
        // takes the next free name instead of replacing that result.
        {{"x.mpg", "x.avi"}, {"x.avi -> x.avi", "x.mpg -> x0.avi"}},
        // The rule holds for every entry, not only the first.
        {{"a.mpg", "y.mpg", "y.avi"}, {"a.mpg -> a.avi", "y.avi -> y.avi", "y.mpg -> y0.avi"}},
    };
    for (const Case &K : Cases) {
        QTemporaryDir D;
        TTestProperties P;
        P.SetConvertType(FakeType);
        P.DefaultExt = QStringLiteral("avi");
        P.OutputFolder = D.path();
        P.SetCheckFileMode(cfmOverwrite);
        for (const QString &N : K.Names) {
            WriteFile(D.filePath(N), N.toUtf8());
            P.List()->Add(D.filePath(N), P.List()->Count() + 1);
        }
        P.List()->FindBasePath();
        FLog.Calls.clear();
        Events.Terminated = 0;
        TCustomConverter C(&P, nullptr);
        Run(C);
        EXPECT_EQ(FLog.Calls, K.Calls);
        // The source that was a destination was converted before anything was written there, and
        // both results are kept.
        const QString Last = K.Names.last();
        EXPECT_EQ(ReadAll(D.filePath(Last)), "converted:" + Last.toUtf8());
        EXPECT_EQ(ReadAll(D.filePath(QString(Last).replace(".avi", "0.avi"))),
                  "converted:" + QString(Last).replace(".avi", ".mpg").toUtf8());
    }
}

TEST_F(Converter, DestinationNames)
{
    struct Case
    {
        QString Entry; // full path or address
        bool Keep;
        QString Postfix;
        QString Expected; // relative to the output folder
    } Cases[] = {
        {"/v/a.mpg", false, "", "a.avi"},
        {"/v/sub/deeper/b.x.mov", false, "", "b.x.avi"},
        {"/v/sub/deeper/b.x.mov", true, "", "sub/deeper/b.x.avi"},
        {"/v/noext", false, "", "noext.avi"},
        {"/v/a.mpg", false, "My: best", "a (My_ best).avi"},
        {"http://example.com/watch?v=1", false, "", "watch_v=1.avi"},
        {"https://example.com/clip.flv?x=1", false, "", "clip.flv_x=1.avi"}, // the address's extension stays
        {"http://example.com/watch?v=2 > My clip ", false, "", "My clip.avi"},
        {"http://example.com/watch?v=3 > AC/DC live?", false, "", "AC_DC live_.avi"}, // one name
        {"http://example.com/watch?v=4 > ..", false, "", "_.avi"},
        // A title is one name inside the output folder, never a hidden one, whatever the page says.
        {"http://example.com/watch?v=5 > ../../etc/passwd", false, "", "_.._etc_passwd.avi"},
        {"http://example.com/watch?v=6 > /etc/cron.d/x", false, "", "_etc_cron.d_x.avi"},
        {"http://example.com/watch?v=7 > .bashrc", false, "", "bashrc.avi"},
        {"http://example.com/watch?v=8 > . .. .x", false, "", "x.avi"},
        {"http://example.com/watch?v=9 > a\tb\nc\x1B[31md\u007F\u0085e", false, "", "abc[31mde.avi"},
        {"http://example.com/watch?v=10 > clip\u202Eivs.exe", false, "", "clipivs.exe.avi"},
        {"http://example.com/watch?v=11 > a > b", false, "", "a _ b.avi"},
        {"http://example.com/watch?v=12 > \x01\x02", false, "", "_.avi"},
        {"HTTP://example.com/a?b.mpg", false, "", "a_b.mpg.avi"}, // a web address in any letter case
    };
    for (const Case &K : Cases) {
        SCOPED_TRACE(K.Entry.toStdString());
        TTestProperties P;
        P.DefaultExt = QStringLiteral("avi");
        P.OutputFolder = QStringLiteral("/out/");
        P.SetKeepFolderStructure(K.Keep);
        P.SetFileNamePostfix(K.Postfix);
        P.List()->Add(K.Entry);
        if (K.Keep)
            P.List()->Add(QStringLiteral("/v/other.mpg")); // so the base folder is /v/
        P.List()->FindBasePath();
        TCustomConverter C(&P, nullptr);
        EXPECT_EQ(C.GetDestFileName(0), QStringLiteral("/out/") + K.Expected);
        EXPECT_EQ(C.GetSourceFileName(0), K.Entry);
    }

    // A long title is cut between characters so that the name, with the extension, the postfix
    // and room for the number of the existing-file rule, fits in 255 bytes.
    for (const QString &Postfix : {QString(), QStringLiteral("small")}) {
        for (const QString &Piece :
             {QStringLiteral("a"), QStringLiteral("\u00E9"), QStringLiteral("\u6F22"), QStringLiteral("\U0001F600")}) {
            SCOPED_TRACE(Piece.toStdString() + " " + Postfix.toStdString());
            TTestProperties P;
            P.DefaultExt = QStringLiteral("avi");
            P.OutputFolder = QStringLiteral("/out/");
            P.SetFileNamePostfix(Postfix);
            const QString Title = Piece.repeated(300);
            P.List()->Add("http://example.com/watch?v=1 > " + Title);
            TCustomConverter C(&P, nullptr);
            const QString Name = QFileInfo(C.GetDestFileName(0)).fileName();
            const QByteArray Bytes = Name.toUtf8();
            EXPECT_LE(Bytes.size() + 6, 255) << Bytes.size();
            EXPECT_GT(Bytes.size() + 6, 255 - 4) << Bytes.size();
            EXPECT_TRUE(Name.endsWith(Postfix.isEmpty() ? ".avi" : " (small).avi")) << Name.toStdString();
            EXPECT_TRUE(Title.startsWith(Name.section(Postfix.isEmpty() ? "." : " (", 0, 0)));
            EXPECT_EQ(QString::fromUtf8(Bytes).toUtf8(), Bytes); // whole characters only
        }
    }

    // Web addresses with folders kept: steps that climb out of the output folder are defused.
    TTestProperties P;
    P.DefaultExt = QStringLiteral("avi");
    P.OutputFolder = QStringLiteral("/out");
    P.SetKeepFolderStructure(true);
    P.List()->Add(QStringLiteral("http://h/a/../../../../etc/passwd"));
    P.List()->Add(QStringLiteral("http://h/b"));
    P.List()->FindBasePath();
    TCustomConverter C(&P, nullptr);
    EXPECT_TRUE(QDir::cleanPath(C.GetDestFileName(0)).startsWith(QStringLiteral("/out/")))
        << C.GetDestFileName(0).toStdString();
}

TEST_F(Converter, DeleteOriginalsMovesConvertedSourcesToTheTrash)
{
    // The trash lives in this test's own folder: the data folder of Qt's test mode below a
    // home of our own (and XDG_DATA_HOME beside it, should test mode not apply).
    const QByteArray OldHome = qgetenv("HOME"), OldData = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", QFile::encodeName(Dir.filePath(QStringLiteral("home"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Dir.filePath(QStringLiteral("home/.local/share"))));
    QDir().mkpath(Dir.filePath(QStringLiteral("home/.local/share")));
    QDir().mkpath(Dir.filePath(QStringLiteral("home/.qttest/share")));

    // Outputs go beside the sources, so self.avi is converted onto itself.
    Props.OutputFolder = Dir.filePath(QStringLiteral("src"));
    Props.SetDeleteOriginals(true);
    Props.SetCheckFileMode(cfmAsk);
    AddSources({Src(QStringLiteral("done.mpg")), Src(QStringLiteral("skipped.mpg")), Src(QStringLiteral("empty.mpg")),
                Src(QStringLiteral("self.avi"))});
    WriteFile(Src(QStringLiteral("skipped.avi")), "old");
    TCustomConverter C(&Props, nullptr);
    C.OnAskOverwrite = TConvertFileEvent(&C, [](void *, QString &FileName, TConvertResult &R) {
        if (FileName.endsWith(QLatin1String("skipped.avi")))
            R = crSkip;
    });
    Run(C);

    qputenv("HOME", OldHome);
    if (OldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", OldData);

    EXPECT_FALSE(QFile::exists(Src(QStringLiteral("done.mpg"))));              // converted: trashed
    EXPECT_EQ(ReadAll(Src(QStringLiteral("skipped.mpg"))), "skipped.mpg");     // skipped: kept
    EXPECT_EQ(ReadAll(Src(QStringLiteral("empty.mpg"))), "empty.mpg");         // no output: kept
    EXPECT_EQ(ReadAll(Src(QStringLiteral("self.avi"))), "converted:self.avi"); // the result is kept
    QStringList Trashed;
    QDirIterator It(Dir.path(), {QStringLiteral("done.mpg")}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext())
        Trashed.append(It.next());
    ASSERT_EQ(Trashed.size(), 1);
    EXPECT_TRUE(Trashed[0].contains(QStringLiteral("/Trash/files/"))) << Trashed[0].toStdString();
    EXPECT_EQ(ReadAll(Trashed[0]), "done.mpg");
}

TEST(ConverterManager, RegistersOneClassPerType)
{
    TConverterManager M;
    EXPECT_EQ(M.FindTask(7), nullptr);
    M.RegisterTask(7, CreateTaskOf<TFakeTask>);
    EXPECT_EQ(M.FindTask(7), CreateTaskOf<TFakeTask>);
    EXPECT_THROW(M.RegisterTask(7, CreateTaskOf<TFakeTask>), Exception);
    M.Clear();
    EXPECT_EQ(M.FindTask(7), nullptr);
}

TEST(ConverterTask, ProgressAndMessagesWithoutHandlers)
{
    TTestProperties P;
    TFakeTask Task(&P);
    bool Cancel = true;
    Task.DoProgress(10, Cancel);
    EXPECT_FALSE(Cancel);
    EXPECT_EQ(Task.ShowMessage(QStringLiteral("x"), mtWarning), crCancel);

    int Seen = 0;
    Task.OnProgress = TConvertProgressEvent(&Seen, [&](void *Sender, int, int Percent, bool &C) {
        EXPECT_EQ(Sender, &Task);
        Seen = Percent;
        C = true;
    });
    Task.DoProgress(42, Cancel);
    EXPECT_EQ(Seen, 42);
    EXPECT_TRUE(Cancel);
    EXPECT_TRUE(Task.Cancelled());
    Task.OnCustomEvent = TConvertCustomEvent(&Seen, [](void *, int Type, void *Data, TConvertResult &R) {
        EXPECT_EQ(Type, 1);
        R = static_cast<TGUIMessageData *>(Data)->MessageType == mtWarning ? crSkip : crOK;
    });
    EXPECT_EQ(Task.ShowMessage(QStringLiteral("x"), mtWarning), crSkip);
}

} // namespace

#include "ConverterTest.moc"

namespace {

// Waits (running the event loop) until Spy has recorded Count signals.
bool WaitFor(QSignalSpy &Spy, int Count = 1)
{
    QDeadlineTimer Deadline(30000);
    while (Spy.count() < Count && !Deadline.hasExpired())
        Spy.wait(50);
    return Spy.count() >= Count;
}

} // namespace

TEST_F(Converter, SignalsCarryEachFilesResultAndASkipNamesNoOutput)
{
    // The second file is skipped by the policy right after the first was converted: its finish
    // must not name the first file's output.
    Props.SetCheckFileMode(cfmSkip);
    AddSources({Src(QStringLiteral("a.mpg")), Src(QStringLiteral("b.mpg")), Src(QStringLiteral("c.mpg"))});
    WriteFile(Out(QStringLiteral("b.avi")), "old");
    TCustomConverter C(&Props, nullptr);
    QSignalSpy Started(&C, &TCustomConverter::FileStarted);
    QSignalSpy Finished(&C, &TCustomConverter::FileFinished);
    QSignalSpy Ended(&C, &TCustomConverter::RunFinished);
    QStringList Direct; // the callback event sees the same
    C.OnFinish = TConvertFinishEvent(&Direct, [&](void *, int RecNo, const QString &File, TConvertResult R) {
        std::lock_guard G(Events.Lock);
        Direct.append(QStringLiteral("%1 %2 %3").arg(RecNo).arg(int(R)).arg(QFileInfo(File).fileName()));
    });
    C.Execute();
    ASSERT_TRUE(WaitFor(Ended));
    EXPECT_FALSE(C.Executing());
    ASSERT_EQ(Started.count(), 3);
    ASSERT_EQ(Finished.count(), 3);
    const struct
    {
        int RecNo;
        TConvertResult Result;
        QString Output;
    } Expected[] = {{1, crOK, Out("a.avi")}, {2, crSkip, QString()}, {3, crOK, Out("c.avi")}};
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Started.at(I).at(0).toInt(), Expected[I].RecNo);
        EXPECT_EQ(Finished.at(I).at(0).toInt(), Expected[I].RecNo);
        EXPECT_EQ(Finished.at(I).at(1).value<TConvertResult>(), Expected[I].Result);
        EXPECT_EQ(Finished.at(I).at(2).toString(), Expected[I].Output);
    }
    EXPECT_EQ(Direct, (QStringList{"1 0 a.avi", "2 2 ", "3 0 c.avi"}));
    EXPECT_EQ(ReadAll(Out("b.avi")), "old");
}

TEST_F(Converter, ARunKeepsTheSettingsAndListItWasStartedWith)
{
    // "slow" reports progress until the test lets it go on; meanwhile the caller changes
    // everything the run could read.
    AddSources({Src(QStringLiteral("slowfirst.mpg")), Src(QStringLiteral("second.mpg"))});
    const QString OldFolder = Props.OutputFolder;
    TCustomConverter C(&Props, nullptr);
    QSignalSpy Progress(&C, &TCustomConverter::FileProgress);
    QSignalSpy Finished(&C, &TCustomConverter::FileFinished);
    QSignalSpy Ended(&C, &TCustomConverter::RunFinished);
    C.Execute();
    Props.OutputFolder = Dir.filePath(QStringLiteral("elsewhere"));
    Props.DefaultExt = QStringLiteral("mkv");
    Props.SetCheckFileMode(cfmCancel);
    Props.List()->Clear();
    ASSERT_TRUE(WaitFor(Progress));
    // The run's files are the ones it started with, its own list is untouched by the caller.
    C.Stop(-1);
    ASSERT_TRUE(WaitFor(Ended));
    EXPECT_EQ(Progress.at(0).at(0).toInt(), 1);
    EXPECT_EQ(Props.List()->Count(), 0);
    EXPECT_EQ(C.RunProperties()->List()->Count(), 2);
    EXPECT_EQ(C.RunProperties()->DefaultExt, QStringLiteral("avi"));

    // A second run of the same converter: started after the changes, it uses them; and a run
    // with the original settings writes where they said, whatever happens to them after Execute.
    FLog.Calls.clear();
    Props.OutputFolder = OldFolder;
    Props.DefaultExt = QStringLiteral("avi");
    Props.SetCheckFileMode(cfmOverwrite);
    AddSources({Src(QStringLiteral("first.mpg")), Src(QStringLiteral("second.mpg"))});
    TCustomConverter C2(&Props, nullptr);
    QSignalSpy Ended2(&C2, &TCustomConverter::RunFinished);
    QSignalSpy Finished2(&C2, &TCustomConverter::FileFinished);
    C2.Execute();
    Props.OutputFolder = Dir.filePath(QStringLiteral("elsewhere"));
    Props.DefaultExt = QStringLiteral("mkv");
    Props.List()->Clear();
    ASSERT_TRUE(WaitFor(Ended2));
    ASSERT_EQ(Finished2.count(), 2);
    EXPECT_EQ(Finished2.at(1).at(2).toString(), Out("second.avi"));
    EXPECT_FALSE(QFile::exists(Dir.filePath(QStringLiteral("elsewhere"))));
}

TEST_F(Converter, OverwriteQuestionIsAnsweredOnTheCallersThreadOrEndedByStop)
{
    Props.SetCheckFileMode(cfmAsk);
    AddSources({Src(QStringLiteral("a.mpg")), Src(QStringLiteral("b.mpg"))});
    WriteFile(Out(QStringLiteral("a.avi")), "old a");
    WriteFile(Out(QStringLiteral("b.avi")), "old b");
    {
        TCustomConverter C(&Props, nullptr);
        QStringList Asked;
        QObject::connect(&C, &TCustomConverter::OverwriteAsked, &C, [&](int RecNo, const QString &File) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            Asked.append(QStringLiteral("%1 %2").arg(RecNo).arg(QFileInfo(File).fileName()));
            // Keep a.avi by skipping, write b's result under a new name.
            if (RecNo == 1)
                C.AnswerOverwrite(crSkip);
            else
                C.AnswerOverwrite(crOK, Out(QStringLiteral("b-new.avi")));
        });
        QSignalSpy Ended(&C, &TCustomConverter::RunFinished);
        C.Execute();
        ASSERT_TRUE(WaitFor(Ended));
        EXPECT_EQ(Asked, (QStringList{"1 a.avi", "2 b.avi"}));
        EXPECT_EQ(ReadAll(Out(QStringLiteral("a.avi"))), "old a");
        EXPECT_EQ(ReadAll(Out(QStringLiteral("b.avi"))), "old b");
        EXPECT_EQ(ReadAll(Out(QStringLiteral("b-new.avi"))), "converted:b.mpg");
    }
    {
        // Nobody answers; the UI thread stops the run while the worker waits for the answer.
        TCustomConverter C(&Props, nullptr);
        QSignalSpy Asked(&C, &TCustomConverter::OverwriteAsked);
        C.Execute();
        ASSERT_TRUE(WaitFor(Asked));
        C.Stop(-1); // returns: the question ended with the stop
        EXPECT_EQ(ReadAll(Out(QStringLiteral("a.avi"))), "old a");
    }
}

TEST_F(Converter, DerivedConverterDestroyedRightAfterExecute)
{
    // The derived part (its output folder) is gone before the base destructor stops the run:
    // the run must have taken everything it needs at Execute.
    class TFolderConverter : public TCustomConverter
    {
    public:
        TFolderConverter(TCustomProperties *P, QString Folder)
            : TCustomConverter(P, nullptr), FFolder(std::move(Folder))
        {
        }

    protected:
        QString OutputFolder() const override { return FFolder; }

    private:
        QString FFolder;
    };
    AddSources({Src(QStringLiteral("a.mpg")), Src(QStringLiteral("b.mpg"))});
    for (int Round = 0; Round < 20; ++Round) {
        const QString Folder = Dir.filePath(QStringLiteral("derived%1").arg(Round));
        auto C = std::make_unique<TFolderConverter>(&Props, Folder);
        C->Execute();
        C.reset();
        // Whatever was converted went where the derived converter said.
        for (const QString &Name : QDir(Folder).entryList(QDir::Files))
            EXPECT_TRUE(Name == u"a.avi" || Name == u"b.avi") << Name.toStdString();
    }
}

TEST_F(Converter, ATaskThrowingSomethingElseIsReportedAsAFailure)
{
    AddSources({Src(QStringLiteral("oddity.mpg")), Src(QStringLiteral("b.mpg"))});
    TCustomConverter C(&Props, nullptr);
    QSignalSpy Messages(&C, &TCustomConverter::MessagePosted);
    QSignalSpy Finished(&C, &TCustomConverter::FileFinished);
    QSignalSpy Ended(&C, &TCustomConverter::RunFinished);
    C.Execute();
    ASSERT_TRUE(WaitFor(Ended));
    ASSERT_EQ(Messages.count(), 1);
    EXPECT_TRUE(Messages.at(0).at(0).toString().contains(u"unknown error"))
        << Messages.at(0).at(0).toString().toStdString();
    EXPECT_EQ(Messages.at(0).at(1).value<TMsgDlgType>(), mtError);
    EXPECT_EQ(Finished.count(), 0); // the run stopped at the failure
    EXPECT_FALSE(QFile::exists(Out(QStringLiteral("b.avi"))));
}

TEST_F(Converter, SeveralFilesAtOnce)
{
    // Three sources of one base name and an x.avi already there: with the rename policy each gets
    // its own numbered name, in the run's order, although they are converted at once and the
    // first one finishes last; every signal names its own file.
    Props.SetCheckFileMode(cfmRename);
    WriteFile(Out(QStringLiteral("x.avi")), "old");
    AddSources({Dir.filePath("a/pause/x.mpg"), Dir.filePath("b/x.mpg"), Dir.filePath("c/x.mpg"),
                Dir.filePath("d/throw.mpg"), Dir.filePath("e/y.mpg")});
    TCustomConverter C(&Props, nullptr);
    C.Jobs = 3;
    C.ContinueAfterFailure = true;
    QSignalSpy Finished(&C, &TCustomConverter::FileFinished);
    QSignalSpy Progress(&C, &TCustomConverter::FileProgress);
    QSignalSpy Messages(&C, &TCustomConverter::FileMessage);
    QSignalSpy Ended(&C, &TCustomConverter::RunFinished);
    C.Execute();
    ASSERT_TRUE(WaitFor(Ended));
    QMap<int, QString> Outputs;
    QList<int> Order;
    for (const QList<QVariant> &F : Finished) {
        Order.append(F.at(0).toInt());
        Outputs.insert(F.at(0).toInt(), QFileInfo(F.at(2).toString()).fileName());
    }
    EXPECT_NE(Order.first(), 1) << "the held-back first file finished first";
    EXPECT_EQ(Outputs, (QMap<int, QString>{{1, "x0.avi"}, {2, "x1.avi"}, {3, "x2.avi"}, {4, ""}, {5, "y.avi"}}));
    EXPECT_EQ(ReadAll(Out("x.avi")), "old");
    EXPECT_EQ(ReadAll(Out("x0.avi")), "converted:x.mpg");
    ASSERT_EQ(Progress.count(), 1);
    EXPECT_EQ(Progress.at(0).at(0).toInt(), 1);
    ASSERT_EQ(Messages.count(), 1);
    EXPECT_EQ(Messages.at(0).at(0).toInt(), 4);
    QSet<QString> Threads(FLog.Threads.cbegin(), FLog.Threads.cend());
    EXPECT_GT(Threads.size(), 1);
    // Nothing private is left beside the results.
    EXPECT_EQ(QDir(Out(QString())).entryList(QDir::Files | QDir::Hidden).size(), 5);
}

// Downloads go one after the other: a run holding a web address uses one thread whatever Jobs
// says (the address held back first would otherwise let the files pass it on other threads).
TEST_F(Converter, ARunWithAWebAddressConvertsOneFileAtATime)
{
    AddSources({QStringLiteral("https://v.example/pause/clip")}, false);
    AddSources({Src("a.mpg"), Src("b.mpg")});
    TCustomConverter C(&Props, nullptr);
    C.Jobs = 3;
    QSignalSpy Ended(&C, &TCustomConverter::RunFinished);
    C.Execute();
    ASSERT_TRUE(WaitFor(Ended));
    ASSERT_EQ(FLog.Calls.size(), 3) << FLog.Calls.join(", ").toStdString();
    EXPECT_TRUE(FLog.Calls[0].startsWith("clip")) << FLog.Calls.join(", ").toStdString();
    EXPECT_EQ(QSet<QString>(FLog.Threads.cbegin(), FLog.Threads.cend()).size(), 1);
}

TEST_F(Converter, SeveralFilesAtOnceEndTogether)
{
    // Stopped: every running file is cancelled, and no further one starts.
    {
        AddSources({Src("slow1.mpg"), Src("slow2.mpg"), Src("third.mpg")});
        TCustomConverter C(&Props, nullptr);
        C.Jobs = 2;
        QSignalSpy Progress(&C, &TCustomConverter::FileProgress);
        QSignalSpy Finished(&C, &TCustomConverter::FileFinished);
        C.Execute();
        QDeadlineTimer Deadline(10000);
        QSet<int> Running;
        while (Running.size() < 2 && !Deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            for (const QList<QVariant> &P : Progress)
                Running.insert(P.at(0).toInt());
        }
        EXPECT_EQ(Running, (QSet<int>{1, 2}));
        C.Stop(-1);
        EXPECT_EQ(Finished.count(), 0);
        EXPECT_TRUE(FLog.SawCancel);
        EXPECT_FALSE(FLog.Calls.join(" ").contains("third"));
    }
    // A failure without ContinueAfterFailure lets the file running beside it finish and starts no other.
    Props.List()->Clear();
    FLog.Calls.clear();
    AddSources({Src("pause.mpg"), Src("throw.mpg"), Src("later.mpg")});
    TCustomConverter C(&Props, nullptr);
    C.Jobs = 2;
    QSignalSpy Finished(&C, &TCustomConverter::FileFinished);
    QSignalSpy Ended(&C, &TCustomConverter::RunFinished);
    C.Execute();
    ASSERT_TRUE(WaitFor(Ended));
    ASSERT_EQ(Finished.count(), 1);
    EXPECT_EQ(Finished.at(0).at(0).toInt(), 1);
    EXPECT_EQ(ReadAll(Out("pause.avi")), "converted:pause.mpg");
    EXPECT_FALSE(FLog.Calls.join(" ").contains("later"));
}
