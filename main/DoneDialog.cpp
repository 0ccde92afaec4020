/*
 * Builds the completion dialog on a fixed 527 x 207 client area and fills it from a run's summary.
 * The constructor places every widget once and hides the error line and the file list. SetResult
 * sets the texts, shows the list only when it has lines, and grows the client area by FailuresH to
 * hold it. The folder button closes the dialog and then calls OpenConvertedFolder, which checks
 * the folder and xdg-open before ShellOpen and shows one warning for whichever step fails.
 */
#include "main/DoneDialog.h"

#include "core/FileUtils.h"
#include "main/Languages.h"
#include "skin/SkinHub.h"
#include "skin/SkinStyle.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

constexpr int ClientW = 527;
constexpr int ClientH = 207;
// The list of failed files below the panel, when there are any.
constexpr int FailuresH = 140;

// The rounded panel the texts sit on.
class TRoundPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath Path;
        Path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        P.fillPath(Path, SkinChrome::Panel);
        P.setPen(SkinChrome::Line);
        P.drawPath(Path);
    }
};

} // namespace

TCompleteDialog::TCompleteDialog(QWidget *Parent, const QString &Folder)
    : TSkinDialog(Parent, QSize(ClientW, ClientH)), FFolder(Folder)
{
    setObjectName(QStringLiteral("CompleteDlg"));
    setWindowTitle(TranslateText("Complete"));
    // About 94 percent opaque.
    setWindowOpacity(240 / 255.0);
    QWidget *C = ClientArea();

    pnBkgnd = new TRoundPanel(C);
    pnBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    // Inset 12 on each side, so 503 wide; the texts and the folder button below are placed inside
    // it.
    pnBkgnd->setGeometry(12, 12, ClientW - 24, 128);

    lblComplete = new QLabel(pnBkgnd);
    lblComplete->setObjectName(QStringLiteral("lblComplete"));
    lblComplete->setTextFormat(Qt::PlainText);
    lblComplete->setAlignment(Qt::AlignCenter);
    lblComplete->setFont(SkinFont(16, true));
    lblComplete->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    lblComplete->setGeometry(8, 10, pnBkgnd->width() - 16, 30);

    lblError = new QLabel(pnBkgnd);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setTextFormat(Qt::PlainText);
    lblError->setAlignment(Qt::AlignCenter);
    lblError->setWordWrap(true);
    lblError->setFont(SkinFont(13));
    lblError->setStyleSheet(QStringLiteral("color: #f0a080; background: transparent;"));
    // Room for two lines: the sentence takes two in most languages.
    lblError->setGeometry(8, 40, pnBkgnd->width() - 16, 40);
    lblError->hide();

    bnOpenFolder = new QPushButton(TranslateText("&Open folder with converted files"), pnBkgnd);
    bnOpenFolder->setObjectName(QStringLiteral("bnOpenFolder"));
    bnOpenFolder->setCursor(Qt::PointingHandCursor);
    bnOpenFolder->setAutoDefault(false);
    // Centred: (503 - 300) / 2 = 101.
    bnOpenFolder->setGeometry((pnBkgnd->width() - 300) / 2, 86, 300, 30);
    connect(bnOpenFolder, &QPushButton::clicked, this, [this] { bnOpenFolderClick(); });

    lstFailures = new QPlainTextEdit(C);
    lstFailures->setObjectName(QStringLiteral("lstFailures"));
    lstFailures->setReadOnly(true);
    lstFailures->setLineWrapMode(QPlainTextEdit::NoWrap);
    lstFailures->setAccessibleName(TranslateText("Files that were not converted"));
    // Starts 8 below the panel (12 + 128 + 8 = 148) and takes the added FailuresH less that gap,
    // 132 pixels.
    lstFailures->setGeometry(12, 12 + 128 + 8, ClientW - 24, FailuresH - 8);
    lstFailures->hide();

    bnOk = new QPushButton(TranslateText("&OK"), C);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->setDefault(true);
    // Bottom-right with a 12 margin, at (415, 165) for the base height; SetResult moves it when
    // the area grows.
    bnOk->setGeometry(ClientW - 12 - 100, ClientH - 12 - 30, 100, 30);
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void OpenConvertedFolder(QWidget *Parent, const QString &Folder)
{
    const QString Shown = QDir::toNativeSeparators(Folder);
    QString Problem;
    // Checked in order: a missing folder, then a missing xdg-open, then a failing ShellOpen; the
    // first problem found is the only one reported.
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        Problem = TranslateText("The folder for converted files \"%1\" does not exist.").arg(Shown);
    else if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        Problem = TranslateText("No file manager can be opened: the program \"xdg-open\" is not installed.\n"
                                "The converted files are in \"%1\".")
                      .arg(Shown);
    else {
        // Any exception ShellOpen throws becomes the warning below instead of leaving this
        // function.
        try {
            ShellOpen(Folder);
        } catch (...) {
            Problem = TranslateText("No file manager could be started for \"%1\".").arg(Shown);
        }
    }
    if (!Problem.isEmpty())
        SkinMessage(Parent, Problem, mkWarning);
}

QString TFileReport::Cause() const
{
    // Example: "\n  Cannot read\ncommand" gives "Cannot read"; a Message of only blank lines gives
    // an empty string.
    for (const QString &Line : Message.split(u'\n'))
        if (!Line.trimmed().isEmpty())
            return Line.trimmed();
    return QString();
}

void TCompleteDialog::SetResult(int Count, bool StoppedOnError)
{
    TRunSummary Summary;
    // Converted equals Files here, so the count line always takes the plural form, and with no
    // failures or notes no file list is shown.
    Summary.Converted = Summary.Files = Count;
    Summary.StoppedOnError = StoppedOnError;
    SetResult(Summary);
}

void TCompleteDialog::SetResult(const TRunSummary &Summary)
{
    const int Count = Summary.Converted;
    // Example: 3 converted of 5 gives "3 of 5 files converted"; 5 of 5 gives the plural sentence.
    if (Summary.Files > Count)
        lblComplete->setText(TranslateText("%1 of %2 files converted").arg(Count).arg(Summary.Files));
    else
        lblComplete->setText(TranslateCount("%1 file is converted", "%1 files are converted", Count));
    // The text is set every time; only its visibility follows StoppedOnError.
    lblError->setText(TranslateText("The run stopped on an error; the other files were not converted."));
    lblError->setVisible(Summary.StoppedOnError);
    QStringList Lines;
    // Failures come first, then notes, each as "name: cause" with the path reduced to its file
    // name.
    for (const TFileReport &F : Summary.Failures)
        Lines << ExtractFileName(F.File) + QStringLiteral(": ") + F.Cause();
    for (const TFileReport &N : Summary.Notes)
        Lines << ExtractFileName(N.File) + QStringLiteral(": ") + N.Cause();
    // Any note renames the list, since it then holds more than failures.
    lstFailures->setAccessibleName(Summary.Notes.isEmpty() ? TranslateText("Files that were not converted")
                                                           : TranslateText("Notes on the files of this run"));
    lstFailures->setPlainText(Lines.join(u'\n'));
    lstFailures->setVisible(!Lines.isEmpty());
    // 207 without lines, 347 with them; OK then moves down to 347 - 42 = 305.
    const int Height = ClientH + (Lines.isEmpty() ? 0 : FailuresH);
    ClientArea()->setFixedSize(ClientW, Height);
    bnOk->move(ClientW - 12 - 100, Height - 12 - 30);
}

int TCompleteDialog::Open(const TRunSummary &Summary)
{
    SetResult(Summary);
    return exec();
}

void TCompleteDialog::bnOpenFolderClick()
{
    // Closes with OK first: an opener that fails must not leave the dialog behind.
    accept();
    // The closed dialog's parent carries any warning box.
    OpenConvertedFolder(parentWidget(), FFolder);
}
