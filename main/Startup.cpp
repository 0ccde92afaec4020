#include "main/Startup.h"

#include "core/FileUtils.h"
#include "engine/HardwareEncoders.h"
#include "engine/VideoTask.h"
#include "files/FileIntake.h"
#include "main/AboutDlg.h"
#include "main/Application.h"
#include "main/AutoRun.h"
#include "main/Languages.h"
#include "main/MainForm.h"
#include "main/SingleInstance.h"
#include "project/dmVideo.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"
#include "videostore/VideoFileStore.h"
#include "views/VideoPlayerFrame.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

void PrintError(const QString &Text)
{
    std::fprintf(stderr, "tarsier-video-converter: %s\n", Text.toUtf8().constData());
}

// SIGTERM and SIGINT close the window without asking (settings are saved); a run going is
// stopped and cleaned up first.
int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = ::write(SignalPipe[1], &Byte, 1);
}

void InstallCloseOnSignal(TMainForm &Window)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0)
        return;
    auto *Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &Window);
    QObject::connect(Notifier, &QSocketNotifier::activated, &Window, [&Window] {
        char Byte;
        [[maybe_unused]] const ssize_t Read = ::read(SignalPipe[0], &Byte, 1);
        Window.CloseForSession();
    });
    struct sigaction Action = {};
    Action.sa_handler = OnSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &Action, nullptr);
    ::sigaction(SIGINT, &Action, nullptr);
}

// The per-user folder must exist and take files, or nothing the user sets could be kept.
void CheckUserFolder()
{
    const QFileInfo Info(UserDataFolder);
    QTemporaryFile Probe(UserDataFolder + QStringLiteral("probe-XXXXXX"));
    if (!Info.isDir() || !Probe.open())
        throw Exception(TranslateText("Can not write to the settings folder") + QStringLiteral("\n") +
                        QDir::toNativeSeparators(UserDataFolder));
}

QStringList KeptArguments;
bool ArgumentsKept = false;

QStringList CommandLineArguments()
{
    return ArgumentsKept ? KeptArguments : QCoreApplication::arguments().mid(1);
}

} // namespace

void KeepCommandLine(int argc, char **argv)
{
    KeptArguments = ArgumentsFromBytes(argc, argv);
    ArgumentsKept = true;
}

QStringList CommandLineItems(const QStringList &Args, const TFileFilter *Filter, QStringList &Messages)
{
    QStringList Items;
    for (const QString &Arg : Args) {
        if (Arg.isEmpty())
            continue;
        const QString Path = AbsolutePath(Arg);
        if (!PathExists(Path)) {
            Messages << QStringLiteral("%1: no such file or folder").arg(ShownPath(Arg));
            continue;
        }
        if (!IntakeTakes(Path, Filter)) {
            Messages << QStringLiteral("%1: not a file type the converter reads").arg(ShownPath(Arg));
            continue;
        }
        Items << Path;
    }
    return Items;
}

double ScreenFitScale(const QSize &Available, const QSize &Window)
{
    if (Available.isEmpty() || Window.isEmpty())
        return 1.0;
    const double Ratio =
        std::min(double(Available.width()) / Window.width(), double(Available.height()) / Window.height());
    if (Ratio >= 1.0)
        return 1.0;
    return std::max(0.1, std::floor(Ratio * 100.0) / 100.0);
}

void FitScaleToScreen(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR") || qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
        return;
    const QByteArray Platform = qgetenv("QT_QPA_PLATFORM");
    if (Platform.startsWith("offscreen") || Platform.startsWith("minimal"))
        return;
    // A short-lived application object reads the screen; it takes a copy of the arguments, since
    // it removes the ones it understands and the program's own object must see them all.
    std::vector<char *> Args(argv, argv + argc);
    Args.push_back(nullptr);
    int Count = argc;
    double Scale = 1.0;
    {
        QGuiApplication Probe(Count, Args.data());
        if (const QScreen *Screen = QGuiApplication::primaryScreen())
            Scale = ScreenFitScale(Screen->availableGeometry().size(),
                                   QSize(TMainForm::ClientWidth, TMainForm::ClientHeight + TSkinForm::CaptionHeight));
    }
    if (Scale < 1.0)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(Scale, 'f', 2));
}

QString StartNotice(const QString &FavBackup, const QStringList &Problems)
{
    QStringList Parts;
    if (!FavBackup.isEmpty())
        Parts << TranslateText("The favorites file was damaged and could not be read. It is kept as \"%1\"; "
                               "the favorites start empty.")
                     .arg(QDir::toNativeSeparators(FavBackup));
    if (!Problems.isEmpty())
        Parts << TranslateText("These could not be added:") + u'\n' + Problems.join(u'\n');
    return Parts.join(QStringLiteral("\n\n"));
}

int RunWindowProgram(TGuardedApplication &App)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tarsier Video Converter"));
    RegisterVideoTasks();
    TVideoPlayerFrame::SetErrorReporter([](const QString &Text) { TGuardedApplication::ShowErrorBox(Text); });

    // A window of this session is open already: it takes the files and comes forward.
    TInstanceServer Instance;
    const QDBusConnection Bus = QDBusConnection::sessionBus();
    if (!Instance.Register(Bus)) {
        QStringList Paths;
        for (const QString &Arg : CommandLineArguments())
            if (!Arg.isEmpty())
                Paths << AbsolutePath(Arg);
        if (HandToRunningInstance(Bus, Paths))
            return 0;
    }

    // Start-up order: the skin, the project data, the main window; teardown in reverse.
    TSkinData Skin;

    TProjectDataPtr<TVideoProjectData> Owner;
    try {
        Owner = CreateProjectData<TVideoProjectData>();
        CheckUserFolder();
    } catch (const Exception &E) {
        PrintError(E.Message());
        TGuardedApplication::ShowErrorBox(E.Message());
        return 1;
    }
    TVideoProjectData *Project = Owner.get();
    Project->OnShowError = [](const QString &Text, const QString &Detail) {
        TGuardedApplication::ShowErrorBox(TranslateText(Text.toUtf8().constData()) +
                                          (Detail.isEmpty() ? QString() : QStringLiteral("\n") + Detail));
    };

    int Code = 0;
    {
        TMainForm *Window = nullptr;
        try {
            Window = new TMainForm(Project);
        } catch (const Exception &E) {
            PrintError(E.Message());
            TGuardedApplication::ShowErrorBox(E.Message());
            return 1;
        }
        QStringList Messages;
        const QStringList Items = CommandLineItems(CommandLineArguments(), Project->Filter(), Messages);
        for (const QString &Message : Messages)
            PrintError(Message);
        InstallCloseOnSignal(*Window);
        InstallLanguages(*Window, GetAppFolder() + QStringLiteral("locale"));
        InstallAboutMenu(*Window, [Project](const QString &URL) { Project->FireURL(URL); });
        StartAutoRun(*Window, *Project->Store());
        Window->show();
        // Which hardware encoders work is found once, in the background, while the user chooses.
        StartHardwareEncoderTest();
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { StopHardwareEncoderTest(); });
        // Added once the window is up, so that a report of what could not be added (as a drop
        // shows it) stands over the window; the rows are painted with its first paint.
        if (!Items.isEmpty())
            for (const QString &Problem : Window->AddFiles(Items))
                PrintError(Problem);
        Instance.OnOpen = [Window](const QStringList &Paths) {
            if (!Paths.isEmpty())
                Window->AddFiles(Paths);
            if (Window->IsInTray())
                Window->RestoreFromTray();
            else if (Window->isMinimized())
                Window->showNormal();
            Window->raise();
            Window->activateWindow();
        };
        // Told once, over the window, when the event loop runs.
        const QString Notice = StartNotice(Project->FavBackupFileName(), Messages);
        if (!Notice.isEmpty())
            QTimer::singleShot(0, Window, [Window, Notice] { SkinMessage(Window, Notice, mkWarning); });
        Code = App.exec();

        App.SetTeardown(true);
        Instance.OnOpen = nullptr;
        delete Window;
    }
    Owner.reset();
    return Code; // the skin data goes last, with this scope
}
