/*
 * Shows which yt-dlp is in use and whether a newer one exists, and offers an update after a
 * conversion fails because of an old yt-dlp. Checks and updates run on a helper pool owned by the
 * application object, and their answers are sent back to the UI thread. TYtDlpLine queues its
 * first check from its constructor, so a caller can replace OnCheck before it runs. Check and
 * Update first show a busy text, then ShowState or ShowUpdate set the label, tooltip and button
 * and emit a signal. TYtDlpOffer watches one TConvertRun and asks about an update only once the
 * run's own report has been shown.
 */
#include "main/YtDlpLine.h"

#include "main/ConvertRun.h"
#include "main/DoneDialog.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"
#include "webvideo/YtDlp.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThreadPool>

namespace {

// Runs Work on a pool thread and hands its answer to Done on the UI thread, unless Receiver is
// gone by then. An exception of Work is no answer.
template <class T> void InBackground(QObject *Receiver, std::function<T()> Work, std::function<void(const T &)> Done)
{
    // Guard becomes null when Receiver is destroyed; it is tested on the UI thread just before
    // Done would run.
    QPointer<QObject> Guard(Receiver);
    HelperPool()->start([Guard, Work = std::move(Work), Done = std::move(Done)] {
        // T must be default-constructible: when Work throws, Done still gets T(), the same as an
        // empty answer.
        T Answer;
        try {
            Answer = Work();
        } catch (...) {
            Answer = T();
        }
        // At application exit there may be no application object left to post to; the answer is
        // then dropped.
        if (!QCoreApplication::instance())
            return;
        // The answer is queued to the application object, which lives on the UI thread, so Done
        // runs there whatever thread finished the work.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [Guard, Done, Answer] {
                if (Guard)
                    Done(Answer);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

QThreadPool *HelperPool()
{
    // Owned by the application object, so that its end waits for the runs still going while the
    // application still exists (a static pool outlived it: a run finishing then reached a
    // destroyed application and corrupted the heap at exit).
    static QPointer<QThreadPool> Pool;
    // Made on first call and parented to the application object, which deletes it together with
    // itself.
    if (!Pool)
        Pool = new QThreadPool(QCoreApplication::instance());
    return Pool;
}

QString WindowYtDlpReleases()
{
    return YtDlpReleaseFolder(YtDlpReleasesSetting());
}

TYtDlpLine::TYtDlpLine(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("YtDlpLine"));
    auto *Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    FLabel = new QLabel(this);
    FLabel->setObjectName(QStringLiteral("lblYtDlp"));
    FLabel->setTextFormat(Qt::PlainText);
    FButton = new QPushButton(this);
    FButton->setObjectName(QStringLiteral("btnUpdateYtDlp"));
    FButton->setAccessibleName(TranslateText("Update yt-dlp"));
    // Stays hidden until a check reports that an install or update can be offered.
    FButton->hide();
    Layout->addWidget(FLabel);
    Layout->addWidget(FButton);
    Layout->addStretch();
    connect(FButton, &QPushButton::clicked, this, &TYtDlpLine::Update);

    // The default check and update read the releases setting each time they run, not once here.
    OnCheck = [] { return CheckYtDlp(WindowYtDlpReleases()); };
    OnUpdate = [] { return UpdateYtDlp(WindowYtDlpReleases()); };
    // Started once the caller may have replaced the check.
    QMetaObject::invokeMethod(this, &TYtDlpLine::Check, Qt::QueuedConnection);
}

void TYtDlpLine::SetBusy(const QString &Text)
{
    FLabel->setText(Text);
    FLabel->setToolTip(QString());
    FButton->hide();
}

void TYtDlpLine::Check()
{
    if (!OnCheck)
        return;
    // Hiding the button here means no second update can be clicked while this check or update is
    // still running.
    SetBusy(TranslateText("Checking yt-dlp..."));
    // Done captures this; if the line is destroyed first, InBackground's guard drops the answer.
    InBackground<TYtDlpState>(this, OnCheck, [this](const TYtDlpState &State) { ShowState(State); });
}

void TYtDlpLine::Update()
{
    if (!OnUpdate)
        return;
    SetBusy(TranslateText("Updating yt-dlp..."));
    InBackground<TYtDlpUpdate>(this, OnUpdate, [this](const TYtDlpUpdate &Result) { ShowUpdate(Result); });
}

void TYtDlpLine::ShowState(const TYtDlpState &State)
{
    // None when either the program or the version is empty; an empty version then reads "yt-dlp is
    // not installed" and the button offers "install".
    const bool None = State.Program.isEmpty() || State.Version.isEmpty();
    const QString Version =
        None ? TranslateText("yt-dlp is not installed") : TranslateText("yt-dlp %1").arg(State.Version);
    switch (State.Release) {
    case TYtDlpState::TRelease::UpToDate:
        FLabel->setText(TranslateText("yt-dlp %1 - up to date").arg(State.Version));
        FButton->hide();
        break;
    case TYtDlpState::TRelease::Newer:
        FLabel->setText(Version + QStringLiteral(" -"));
        FButton->setText(None ? TranslateText("install") : TranslateText("update"));
        FButton->show();
        break;
    case TYtDlpState::TRelease::Unknown:
        // The release could not be read: what is in use is still worth showing, and an update
        // can still be tried (it says why it fails).
        FLabel->setText(Version + QStringLiteral(" -"));
        FButton->setText(None ? TranslateText("install") : TranslateText("update"));
        FButton->show();
        break;
    }
    // The check's error becomes the tooltip in every case, and an empty error clears an old
    // tooltip.
    FLabel->setToolTip(State.Error);
    emit Checked();
}

void TYtDlpLine::ShowUpdate(const TYtDlpUpdate &Result)
{
    // Every outcome except Failed counts as done, but Updated passes true only for Installed.
    const bool Done = Result.Outcome != TYtDlpUpdate::TOutcome::Failed;
    if (Done) {
        FLabel->setText(TranslateText("yt-dlp %1 - up to date").arg(Result.Version));
        FLabel->setToolTip(QString());
        FButton->hide();
    } else {
        // A failed update with no message of its own still gets a fixed text, and the button
        // offers the update again.
        FLabel->setText(Result.Message.isEmpty() ? TranslateText("yt-dlp was not updated") : Result.Message);
        FLabel->setToolTip(Result.Message);
        FButton->setText(TranslateText("update"));
        FButton->show();
    }
    emit Updated(Result.Outcome == TYtDlpUpdate::TOutcome::Installed);
}

// ---------------------------------------------------------------------------------------------

TYtDlpOffer::TYtDlpOffer(TConvertRun *Run, QWidget *Window) : QObject(Run), FRun(Run), FWindow(Window)
{
    setObjectName(QStringLiteral("YtDlpOffer"));
    // True only when the first button, "Update yt-dlp", is chosen.
    OnAsk = [this](const QString &Text) {
        return SkinMessage(FWindow, Text, mkInformation,
                           {TranslateText("Update yt-dlp"), TranslateText(QStringLiteral("Cancel"))}, 0, 1) == 0;
    };
    OnMessage = [this](const QString &Text, bool Error) {
        SkinMessage(FWindow, Text, Error ? mkError : mkInformation);
    };
    OnUpdate = [] { return UpdateYtDlp(WindowYtDlpReleases()); };
    // As a child of Run, the offer is deleted together with the run it watches.
    connect(Run, &TConvertRun::RunEnded, this, &TYtDlpOffer::RunEnded);
}

void TYtDlpOffer::RunEnded()
{
    bool Outdated = false;
    // A single failure whose message points to an outdated yt-dlp is enough for the offer.
    for (const TFileReport &Failure : FRun->Summary().Failures)
        Outdated = Outdated || IsYtDlpOutdatedError(Failure.Message);
    if (!Outdated)
        return;
    // After the run's own report, which the run shows once this signal has been handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // When OnAsk is unset, nothing is asked and no update is started.
            if (!OnAsk || !OnAsk(TranslateText("A newer yt-dlp may be able to download this web video. Update "
                                               "yt-dlp now?")))
                return;
            InBackground<TYtDlpUpdate>(this, OnUpdate, [this](const TYtDlpUpdate &Result) {
                // This follows the same rule as ShowUpdate: any outcome but Failed is reported
                // with the version, and a failure is reported with the update's message as an
                // error.
                const bool Installed = Result.Outcome != TYtDlpUpdate::TOutcome::Failed;
                if (OnMessage)
                    OnMessage(Installed ? TranslateText("yt-dlp %1 is installed. Convert the web video again to "
                                                        "use it.")
                                              .arg(Result.Version)
                                        : Result.Message,
                              !Installed);
                emit Updated(Result.Outcome == TYtDlpUpdate::TOutcome::Installed);
            });
        },
        Qt::QueuedConnection);
}
