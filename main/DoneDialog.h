#pragma once

#include "skin/SkinForm.h"

#include <QList>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// What the report of a run says of one file: its row, its source and the error (or the note)
// shown for it.
struct TFileReport
{
    int RecNo = 0;
    QString File;
    QString Message; // its first line is the cause, then the command line and the tool's words
    // The first non-empty line of Message.
    QString Cause() const;
};

// Opens Folder in the desktop's file manager. Where none can be started (no "xdg-open" on the
// PATH) or the folder is gone, the user is told so plainly in a box over Parent. UI thread.
void OpenConvertedFolder(QWidget *Parent, const QString &Folder);

// What a run did, for its completion report.
struct TRunSummary
{
    int Converted = 0;           // files written
    int Files = 0;               // files the run set out to convert
    bool StoppedOnError = false; // a failure ended the run (the stop-at-the-first-failure setting)
    QList<TFileReport> Failures; // in the order they failed
    // Notes on files that went well ("copied, not re-encoded"), in the order of the list.
    QList<TFileReport> Notes;
};

// The dialog at the end of a run: how many files were converted ("3 of 5 files converted" when
// some were not), whether the run stopped on an error, each failed file with its cause and then
// each note on a converted file in a scrollable list, and a button that opens the folder of the converted files. UI
// thread.
class TCompleteDialog : public TSkinDialog
{
    Q_OBJECT

public:
    TCompleteDialog(QWidget *Parent, const QString &Folder);

    // Fills the texts for Count converted files; StoppedOnError adds the line saying so.
    void SetResult(int Count, bool StoppedOnError);
    void SetResult(const TRunSummary &Summary);
    // SetResult, then shows the dialog modally.
    int Open(const TRunSummary &Summary);

    QLabel *CompleteLabel() const { return lblComplete; }
    QLabel *ErrorLabel() const { return lblError; }
    // The failed files, one a line ("name: cause"); hidden when none failed.
    QPlainTextEdit *FailureList() const { return lstFailures; }
    QPushButton *OpenFolderButton() const { return bnOpenFolder; }
    QPushButton *OkButton() const { return bnOk; }

private:
    void bnOpenFolderClick();

    QString FFolder;
    QWidget *pnBkgnd = nullptr;
    QLabel *lblComplete = nullptr;
    QLabel *lblError = nullptr;
    QPlainTextEdit *lstFailures = nullptr;
    QPushButton *bnOpenFolder = nullptr;
    QPushButton *bnOk = nullptr;
};
