/*
 * Shows the predicted output size and conversion time for the focused row and for the whole list,
 * in two labels below the settings. A timer, the bus message about a newly focused file and the
 * show event all lead to Refresh. Refresh rebuilds the rows with the focused one first and
 * compares them and the settings text with those of the last estimate. Only when they differ does
 * it cancel the running estimate and start another. Answers come back tagged with a generation:
 * stale ones are dropped, the rest are stored by RecNo and written out by ShowTexts. Hiding stops
 * the timer and forgets the last settings and rows, so the next show always estimates again.
 */
#include "Options/EstimateLine.h"

#include "core/BusSubjects.h"
#include "core/MessageBusIntf.h"
#include "files/FileList.h"
#include "formats/UiGlue.h"
#include "project/dmVideo.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"

#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <algorithm>

namespace {

// How often the settings are compared while the line is shown.
constexpr int RefreshMs = 400;

// Known and Unknown are source texts and are translated on each call, so a language change only
// needs ShowTexts again. In the known text, %1 takes the size and %2 the duration.
QString Line(const char *Known, const char *Unknown, const TPrediction &P)
{
    if (!P.Known)
        return TranslateText(Unknown);
    return TranslateText(Known).arg(SizeText(P.Bytes), DurationText(P.Seconds));
}

} // namespace

TEstimateLine::TEstimateLine(TVideoProjectData *Project, QWidget *AParent)
    : QWidget(AParent), FProject(Project), FEstimator(new TEstimator(this)), FTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("pnEstimate"));
    // Both labels sit at the same left edge, 18 px high, one below the other at 3 and 21 px.
    auto MakeLabel = [this](const char *Name, int Top) {
        auto *Label = new QLabel(this);
        Label->setObjectName(QString::fromLatin1(Name));
        Label->setTextFormat(Qt::PlainText);
        Label->setFont(SkinFont(12));
        Label->setGeometry(30, Top, 300, 18);
        return Label;
    };
    FFile = MakeLabel("lbEstimateFile", 3);
    FBatch = MakeLabel("lbEstimateBatch", 21);
    // Hidden until ShowTexts finds settings and rows to show.
    FFile->hide();
    FBatch->hide();
    FTimer->setInterval(RefreshMs);
    // Each way into Refresh, the timer included, goes through EditUi::Guard.
    connect(FTimer, &QTimer::timeout, this, [this] { EditUi::Guard(this, [this] { Refresh(); }); });
    connect(FEstimator, &TEstimator::Estimated, this, &TEstimateLine::FileEstimated);
    connect(FEstimator, &TEstimator::BatchEstimated, this, &TEstimateLine::BatchEstimated);
    // A new language rewrites the lines from the answers already known; no new estimate starts.
    connect(&SkinHub(), &TSkinHub::languageChanged, this, [this] { ShowTexts(); });
    // Subscribing only when a bus exists matches the destructor, which unsubscribes under the same
    // test.
    if (MessageBus)
        MessageBus->Subscribe(BusSubject::ViewFileFocused, TMessageBusClientEvent(this, &TEstimateLine::BusFocused));
}

TEstimateLine::~TEstimateLine()
{
    if (MessageBus)
        MessageBus->Unsubscribe(this);
}

void TEstimateLine::BusFocused(void *, const QString &, const QVariant &Data)
{
    // A null payload sets the focus to 0. While the line is hidden only the number is kept;
    // showEvent refreshes with it later.
    FFocusedRecNo = Data.isNull() ? 0 : Data.toInt();
    if (isVisible())
        EditUi::Guard(this, [this] { Refresh(); });
}

void TEstimateLine::Refresh()
{
    // Without properties or a project nothing is compared, and the lines keep what they show.
    if (!ConvertProperties || !FProject)
        return;
    TFileList List;
    FProject->FillList(List);
    QList<TRow> Rows;
    for (int I = 0; I < List.Count(); ++I) {
        TRow Row{List.RecNo(I), List.FullPath(I)};
        // The focused row first: its line is the one looked at.
        if (Row.RecNo == FFocusedRecNo)
            Rows.prepend(Row);
        else
            Rows.append(Row);
    }
    // When nothing can be estimated, Settings is empty; ShowTexts then hides both lines, because
    // FSettings is empty.
    const bool Shown = !Rows.isEmpty() && CanEstimate(*ConvertProperties);
    const QString Settings = Shown ? EstimateSettingsText(*ConvertProperties) : QString();
    const auto Same = [](const QList<TRow> &A, const QList<TRow> &B) {
        if (A.size() != B.size())
            return false;
        for (int I = 0; I < A.size(); ++I)
            if (A[I].RecNo != B[I].RecNo || A[I].Path != B[I].Path)
                return false;
        return true;
    };
    // Nothing changed, so the running estimate and its answers stay. Focusing another row reorders
    // Rows, so Same fails even for the same files.
    if (Settings == FSettings && Same(Rows, FRows))
        return;
    // The answers for other settings, or for rows whose file changed, are no longer right.
    if (Settings != FSettings)
        FKnown.clear();
    // Only answers for RecNos still listed are kept. For example, rows 3, 4, 5 becoming 3, 5 keep
    // 3 and 5 and drop 4, so a refocused row can show its answer at once.
    for (auto It = FKnown.begin(); It != FKnown.end();) {
        const bool Kept = std::any_of(Rows.cbegin(), Rows.cend(), [&It](const TRow &R) { return R.RecNo == It.key(); });
        It = Kept ? std::next(It) : FKnown.erase(It);
    }
    FSettings = Settings;
    FRows = Rows;
    // The batch answer belonged to the old rows; the new one arrives with BatchEstimated.
    FBatchKnown = false;
    FEstimator->Cancel();
    if (Shown) {
        QStringList Files;
        for (const TRow &Row : Rows)
            Files << Row.Path;
        FEstimator->Estimate(*ConvertProperties, Files);
    }
    // Answers tagged with any other generation are ignored by FileEstimated and BatchEstimated.
    FGeneration = FEstimator->Generation();
    ShowTexts();
}

void TEstimateLine::FileEstimated(int Generation, const QString &File, const TPrediction &Prediction)
{
    if (Generation != FGeneration)
        return;
    // A path listed in several rows fills each of them.
    for (const TRow &Row : FRows)
        if (Row.Path == File)
            FKnown.insert(Row.RecNo, Prediction);
    ShowTexts();
}

void TEstimateLine::BatchEstimated(int Generation, const TPrediction &Batch)
{
    if (Generation != FGeneration)
        return;
    FBatchPrediction = Batch;
    FBatchKnown = true;
    ShowTexts();
}

void TEstimateLine::ShowTexts()
{
    const bool Shown = !FSettings.isEmpty() && !FRows.isEmpty();
    FFile->setVisible(Shown);
    FBatch->setVisible(Shown);
    if (!Shown)
        return;
    // The first row is the focused one, or the first of the list when the focus matches no row.
    const auto File = FKnown.constFind(FRows.first().RecNo);
    FFile->setText(File == FKnown.constEnd()
                       ? TranslateText("This file: estimating...")
                       : Line(SourceText("This file: %1, %2"), SourceText("This file: cannot be estimated"), *File));
    FBatch->setText(!FBatchKnown ? TranslateText("All files: estimating...")
                                 : Line(SourceText("All files: %1, %2"), SourceText("All files: cannot be estimated"),
                                        FBatchPrediction));
    // The error shows as a tooltip only for a file whose estimate is known to have failed.
    if (File != FKnown.constEnd() && !File->Known)
        FFile->setToolTip(File->Error);
    else
        FFile->setToolTip(QString());
}

void TEstimateLine::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // Starting the timer and refreshing at once, so the lines do not wait a whole interval.
    FTimer->start();
    EditUi::Guard(this, [this] { Refresh(); });
}

void TEstimateLine::hideEvent(QHideEvent *Event)
{
    // Away from the step no estimate runs: it would take the processor from a conversion.
    FTimer->stop();
    FEstimator->Cancel();
    // With both cleared, the next Refresh always differs from them and starts a new estimate.
    FSettings.clear();
    FRows.clear();
    QWidget::hideEvent(Event);
}
