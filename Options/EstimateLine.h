#pragma once

#include "engine/Prediction.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class TVideoProjectData;

// The expected output size and conversion time on the "Edit" step: one line for the focused file
// (the first of the list while none is focused) and one for the whole batch. The estimate runs
// in the background (TEstimator); until it is known the lines say "estimating...", a file that
// cannot be sampled says so. A change of the settings, of the rows or of the focused row starts
// it again, and the estimate still running is cancelled. Hidden for a target that cannot be
// estimated and while the list is empty. UI thread.
class TEstimateLine : public QWidget
{
    Q_OBJECT

public:
    TEstimateLine(TVideoProjectData *Project, QWidget *AParent = nullptr);
    ~TEstimateLine() override;

    QLabel *lbFile() const { return FFile; }
    QLabel *lbBatch() const { return FBatch; }
    TEstimator *Estimator() const { return FEstimator; }

    // Compares the settings, the rows and the focused row with those of the last estimate and
    // starts a new one when they differ. Runs on a timer while the line is shown: the option
    // pages, the formats and the favourites all write the settings, and none tells of it.
    void Refresh();

protected:
    void showEvent(QShowEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;

private:
    struct TRow
    {
        int RecNo = 0;
        QString Path;
    };
    void BusFocused(void *Sender, const QString &Subject, const QVariant &Data);
    void FileEstimated(int Generation, const QString &File, const TPrediction &Prediction);
    void BatchEstimated(int Generation, const TPrediction &Batch);
    // Writes both lines from what is known now.
    void ShowTexts();

    TVideoProjectData *FProject;
    TEstimator *FEstimator;
    QTimer *FTimer;
    QLabel *FFile;
    QLabel *FBatch;
    int FFocusedRecNo = 0;          // 0: none
    int FGeneration = 0;            // of the estimate whose answers are shown
    QString FSettings;              // of that estimate
    QList<TRow> FRows;              // its rows, the focused one first
    QHash<int, TPrediction> FKnown; // by RecNo, for FSettings
    TPrediction FBatchPrediction;
    bool FBatchKnown = false;
};
