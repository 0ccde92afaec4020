#include "formats/FavDialog.h"

#include "engine/VideoProp.h"
#include "formats/UiGlue.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

TFavDialog::TFavDialog(QWidget *AParent) : QDialog(AParent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(EditUi::Tr("Save to favorites"));
    setFixedSize(555, 213);
    setFont(EditUi::Font(13));

    FBkgnd = new QWidget(this);
    FBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    FBkgnd->setGeometry(20, 8, 485, 97);
    FLabel = new QLabel(EditUi::Tr("Save as:"), FBkgnd);
    FLabel->setObjectName(QStringLiteral("lblName"));
    FLabel->setGeometry(32, 32, 84, 24);
    FName = new QLineEdit(FBkgnd);
    FName->setObjectName(QStringLiteral("edName"));
    FName->setGeometry(120, 32, 289, 24);
    FName->setMaxLength(200);

    FOk = new QPushButton(EditUi::Tr("&OK"), this);
    FOk->setObjectName(QStringLiteral("bnOk"));
    FOk->setGeometry(154, 122, 96, 25);
    FOk->setDefault(true);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    FCancel = new QPushButton(EditUi::Tr("&Cancel"), this);
    FCancel->setObjectName(QStringLiteral("bnCancel"));
    FCancel->setGeometry(261, 122, 96, 25);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Escape rejects through QDialog.
}

QString TFavDialog::ProposedName(TCustomProperties *Props)
{
    if (auto *Video = qobject_cast<TVideoConvertProperties *>(Props); Video && Video->ConvertType() == vctDevice)
        return QString::fromLatin1(TVideoConvertProperties::Devices[Video->DeviceID()].Name);
    return Props ? Props->GetConvertTypeCmd() : QString();
}

bool TFavDialog::Open(TCustomProperties *Props, QString &FavName)
{
    return Edit(FavName = ProposedName(Props));
}

bool TFavDialog::Edit(QString &FavName)
{
    FName->setText(FavName);
    FName->selectAll();
    FName->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    FavName = FName->text();
    return true;
}

void TFavDialog::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    P.fillRect(rect(), QColor(74, 70, 64));
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(255, 243, 212));
    P.drawRoundedRect(QRectF(FBkgnd->geometry()), 10, 10);
}
