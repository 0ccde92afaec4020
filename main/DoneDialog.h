#pragma once

#include "main/SkinForm.h"

#include <QString>

class QLabel;
class QPushButton;

// The dialog at the end of a run: how many files were converted, whether the run stopped on an
// error, and a button that opens the folder of the converted files. UI thread.
class TCompleteDialog : public TSkinDialog
{
    Q_OBJECT

public:
    TCompleteDialog(QWidget *Parent, const QString &Folder);

    // Fills the texts for Count converted files; StoppedOnError adds the line saying so.
    void SetResult(int Count, bool StoppedOnError);
    // SetResult, then shows the dialog modally.
    int Open(int Count, bool StoppedOnError);

    QLabel *CompleteLabel() const { return lblComplete; }
    QLabel *ErrorLabel() const { return lblError; }
    QPushButton *OpenFolderButton() const { return bnOpenFolder; }
    QPushButton *OkButton() const { return bnOk; }

private:
    void bnOpenFolderClick();

    QString FFolder;
    QWidget *pnBkgnd = nullptr;
    QLabel *lblComplete = nullptr;
    QLabel *lblError = nullptr;
    QPushButton *bnOpenFolder = nullptr;
    QPushButton *bnOk = nullptr;
};
