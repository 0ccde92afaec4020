/*
 * Drives the window for the smoke test and the screenshot script. TAutoRun, owned by the window,
 * checks every 200 ms. It waits until the window is exposed and every listed file has its
 * information and thumbnail, or until 60 s have passed, then reports on standard output. With a
 * screenshot folder it then runs a chain of single-shot timers: each step takes a picture and
 * schedules the next. The chain takes a detour for the keyboard-focus picture after step 0, then
 * goes on to the About dialog, then to the conversion run or to closing the window.
 */
#include "main/AutoRun.h"

#include "Options/OptionsPanel.h"
#include "Options/frOptions.h"
#include "formats/frFormats.h"
#include "foundation/xml/xXML.h"
#include "main/ConvertRun.h"
#include "main/MainForm.h"
#include "videostore/VideoFileStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

class TAutoRun : public QObject
{
public:
    // Parented to the window, so it is freed with it. Screenshots of the run are on unless
    // TV_SCREENSHOT_RUN is exactly "0"; an unset variable counts as on.
    TAutoRun(TMainForm &Window, TVideoFileStore &Store)
        : QObject(&Window), FWindow(Window), FStore(Store),
          FReport(qEnvironmentVariableIntValue("TV_REPORT_READY") != 0),
          FShotDir(qEnvironmentVariable("TV_SCREENSHOT_DIR")),
          FShotPrefix(qEnvironmentVariable("TV_SCREENSHOT_PREFIX")),
          FShootRun(qEnvironmentVariable("TV_SCREENSHOT_RUN") != QLatin1String("0"))
    {
        FClock.start();
        connect(&FPoll, &QTimer::timeout, this, [this] { Poll(); });
        FPoll.start(200);
    }

private:
    bool ThumbnailsReady() const
    {
        TMemData *Data = FStore.Data();
        const int Deleted = FStore.fieldIsDeleted()->Index();
        const int Loaded = FStore.fieldIsLoaded()->Index();
        const int Thumb = FStore.fieldThumbnail()->Index();
        for (int RecNo = 1; RecNo <= Data->RecordCount(); ++RecNo) {
            if (Data->CellValue(RecNo, Deleted).toBool())
                continue;
            // Records are numbered from 1 and deleted rows are skipped. One row not yet loaded, or
            // with an empty thumbnail, keeps the wait going; an empty store counts as ready at
            // once.
            if (!Data->CellValue(RecNo, Loaded).toBool() || Data->CellValue(RecNo, Thumb).toByteArray().isEmpty())
                return false;
        }
        return true;
    }

    static void Say(const char *Line)
    {
        // The flush lets a program reading through a pipe see each line as soon as it is written.
        std::fprintf(stdout, "%s\n", Line);
        std::fflush(stdout);
    }

    void Poll()
    {
        if (!FShown) {
            QWindow *Handle = FWindow.windowHandle();
            // The handle can be null until the window is first shown.
            if (!Handle || !Handle->isExposed())
                return;
            FShown = true;
            if (FReport)
                Say("window shown");
        }
        const bool Ready = ThumbnailsReady();
        // After 60000 ms the chain goes on anyway and reports "thumbnails missing".
        if (!Ready && FClock.elapsed() < 60000)
            return;
        FPoll.stop();
        if (FReport)
            Say(Ready ? "thumbnails ready" : "thumbnails missing");
        if (!FShotDir.isEmpty())
            QTimer::singleShot(600, this, [this] { Shoot(0); });
    }

    // The "Edit" step is shown twice: for the starting target with its "Edit video" page open,
    // then for the first of today's devices, scrolled to show their panel.
    void PrepareEdit(bool Device)
    {
        auto *Formats = FWindow.findChild<TFormatsFrame *>();
        auto *Options = FWindow.findChild<TOptionsPanel *>();
        if (Device && Formats)
            if (TFormatButton *B = Formats->Buttons(Formats->pnlConvToday()).value(0)) {
                B->click();
                // Scrolls only when the frame's grandparent is a scroll area; otherwise the cast
                // gives null.
                if (auto *Box = qobject_cast<QScrollArea *>(Formats->parentWidget()->parentWidget()))
                    Box->ensureWidgetVisible(Formats->pnlConvToday(), 0, 0);
            }
        if (Options)
            if (TOptionsFrame *Page = Options->Page(QStringLiteral("Edit")))
                if (Page->ExpandState() == TOptionsFrame::esCollapsed)
                    Page->Toggle();
    }

    void Shoot(int Step)
    {
        // Indexed by Step. Step 0 branches to the focus picture, step 1 chooses a device, step 2
        // clicks the convert step, and step 3 ends with the About dialog.
        static const char *const Names[4] = {"step-1-add-file.png", "step-2-edit.png", "step-2-edit-device.png",
                                             "step-3-convert.png"};
        Grab(QString::fromLatin1(Names[Step]));
        if (Step == 3) {
            ShootAbout();
            return;
        }
        if (Step == 0) {
            ShootKeyboardFocus();
            return;
        }
        if (Step == 1) {
            PrepareEdit(true);
        } else {
            FWindow.ClickStep(2);
        }
        QTimer::singleShot(600, this, [this, Step] { Shoot(Step + 1); });
    }

    // The first step with the keyboard's focus on the add button, as Tab puts it there.
    void ShootKeyboardFocus()
    {
        FWindow.activateWindow(); // without a window manager nothing else activates it
        // Looked up by object name; when the button is missing, the focus picture is still taken.
        if (auto *Add = FWindow.findChild<QWidget *>(QStringLiteral("btnAddFile")))
            Add->setFocus(Qt::TabFocusReason);
        QTimer::singleShot(400, this, [this] {
            Grab(QStringLiteral("step-1-keyboard-focus.png"));
            FWindow.ClickStep(1);
            PrepareEdit(false);
            QTimer::singleShot(600, this, [this] { Shoot(1); });
        });
    }

    void Grab(const QString &Name)
    {
        QDir().mkpath(FShotDir);
        QScreen *Screen = FWindow.screen();
        const QRect Area = FWindow.frameGeometry();
        // Window id 0 grabs the screen area under the frame, window decorations and anything on
        // top included.
        const QPixmap Shot = Screen->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height());
        Shot.save(QDir(FShotDir).filePath(FShotPrefix + Name));
    }

    // The About dialog (window-modal; it opens at once and shows the version check's answer when
    // it arrives), then the conversion run unless switched off.
    void ShootAbout()
    {
        // With no About handler the chain goes straight to the run or to closing the window.
        if (!FWindow.OnAboutDialog) {
            AfterAbout();
            return;
        }
        // The timer is armed before the dialog opens, so it fires even if opening the dialog does
        // not return until the dialog closes. With no modal widget after 1.5 s, no picture is
        // taken and the chain goes on.
        QTimer::singleShot(1500, this, [this] {
            if (QWidget *Dialog = QApplication::activeModalWidget()) {
                QDir().mkpath(FShotDir);
                const QRect Area = Dialog->frameGeometry();
                Dialog->screen()
                    ->grabWindow(0, Area.x(), Area.y(), Area.width(), Area.height())
                    .save(QDir(FShotDir).filePath(FShotPrefix + QStringLiteral("about.png")));
                Dialog->close();
            }
            QTimer::singleShot(300, this, [this] { AfterAbout(); });
        });
        FWindow.OnAboutDialog();
    }

    void AfterAbout()
    {
        if (FShootRun)
            ShootRun();
        else
            FWindow.close();
    }

    // A run of the listed files: a picture while it converts and one of the completion dialog.
    void ShootRun()
    {
        TConvertRun *Run = FWindow.findChild<TConvertRun *>();
        connect(Run, &TConvertRun::RunEnded, this, [this] {
            // The completion dialog opens right after this signal; it is picked up in its loop.
            QTimer::singleShot(900, this, [this] {
                Grab(QStringLiteral("step-3-complete.png"));
                if (QWidget *Dialog = QApplication::activeModalWidget())
                    Dialog->close();
                // The window is closed 100 ms after the completion dialog.
                QTimer::singleShot(100, &FWindow, [this] { FWindow.close(); });
            });
        });
        Run->ConvertButtonClick(); // as the convert button does
        // The click started no run, for example because the list is empty or the start was
        // refused: there are no run pictures and the window closes.
        if (Run->State() != TConvertRun::TState::Running) {
            FWindow.close();
            return;
        }
        QTimer::singleShot(2500, this, [this] { Grab(QStringLiteral("step-3-converting.png")); });
    }

    TMainForm &FWindow;
    TVideoFileStore &FStore;
    const bool FReport;
    const QString FShotDir;
    const QString FShotPrefix; // put before every picture's name ("de-")
    const bool FShootRun;      // TV_SCREENSHOT_RUN=0: no conversion run
    QTimer FPoll;
    // Measures the 60 s limit on waiting for thumbnails.
    QElapsedTimer FClock;
    bool FShown = false;
};

} // namespace

void StartAutoRun(TMainForm &Window, TVideoFileStore &Store)
{
    // Tests the same two variables the object reads, so no poller is created when neither is set.
    if (qEnvironmentVariableIntValue("TV_REPORT_READY") == 0 && qEnvironmentVariable("TV_SCREENSHOT_DIR").isEmpty())
        return;
    new TAutoRun(Window, Store);
}
