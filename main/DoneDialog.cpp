#include "main/DoneDialog.h"

#include "core/FileUtils.h"
#include "main/Languages.h"
#include "main/SkinFonts.h"
#include "main/SkinStyle.h"
#include "main/Texts.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

constexpr int ClientW = 527;
constexpr int ClientH = 207;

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
    setWindowOpacity(240 / 255.0);
    QWidget *C = ClientArea();

    pnBkgnd = new TRoundPanel(C);
    pnBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    pnBkgnd->setGeometry(12, 12, ClientW - 24, 128);

    lblComplete = new QLabel(pnBkgnd);
    lblComplete->setObjectName(QStringLiteral("lblComplete"));
    lblComplete->setTextFormat(Qt::PlainText);
    lblComplete->setAlignment(Qt::AlignCenter);
    lblComplete->setFont(SkinFont(QStringLiteral("Myriad Pro Semibold"), 16));
    lblComplete->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    lblComplete->setGeometry(8, 14, pnBkgnd->width() - 16, 30);

    lblError = new QLabel(pnBkgnd);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setTextFormat(Qt::PlainText);
    lblError->setAlignment(Qt::AlignCenter);
    lblError->setWordWrap(true);
    lblError->setFont(SkinFont(QStringLiteral("Myriad Pro"), 13));
    lblError->setStyleSheet(QStringLiteral("color: #f0a080; background: transparent;"));
    lblError->setGeometry(8, 44, pnBkgnd->width() - 16, 26);
    lblError->hide();

    bnOpenFolder = new QPushButton(TranslateText("&Open folder with converted files"), pnBkgnd);
    bnOpenFolder->setObjectName(QStringLiteral("bnOpenFolder"));
    bnOpenFolder->setCursor(Qt::PointingHandCursor);
    bnOpenFolder->setAutoDefault(false);
    bnOpenFolder->setGeometry((pnBkgnd->width() - 300) / 2, 80, 300, 30);
    connect(bnOpenFolder, &QPushButton::clicked, this, [this] { bnOpenFolderClick(); });

    bnOk = new QPushButton(TranslateText("&OK"), C);
    bnOk->setObjectName(QStringLiteral("bnOk"));
    bnOk->setDefault(true);
    bnOk->setGeometry(ClientW - 12 - 100, ClientH - 12 - 30, 100, 30);
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TCompleteDialog::SetResult(int Count, bool StoppedOnError)
{
    lblComplete->setText(TranslateCount("%1 file is converted", "%1 files are converted", Count));
    lblError->setText(TranslateText("The run stopped on an error; the other files were not converted."));
    lblError->setVisible(StoppedOnError);
}

int TCompleteDialog::Open(int Count, bool StoppedOnError)
{
    SetResult(Count, StoppedOnError);
    return exec();
}

void TCompleteDialog::bnOpenFolderClick()
{
    // Closes with OK first: an opener that fails must not leave the dialog behind.
    accept();
    ShellOpen(FFolder);
}
