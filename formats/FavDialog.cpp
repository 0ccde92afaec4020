/*
 * Builds the skinned "Save to favorites" dialog: a rounded panel holding a label and a name field,
 * with OK and Cancel below it. Open fills the field with the name ProposedName derives from the
 * conversion properties and hands over to Edit. Edit runs the dialog modally and writes the text
 * back only when it is accepted.
 */
#include "formats/FavDialog.h"

#include "engine/VideoProp.h"
#include "formats/UiGlue.h"
#include "skin/SkinForm.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

// The rounded panel behind the name, in the theme's window colour.
class TNamePanel : public QWidget
{
public:
    explicit TNamePanel(QWidget *Parent) : QWidget(Parent)
    {
        // paintEvent reads the window colour afresh each time, so a repaint on every colour change
        // is all the panel needs.
        connect(&SkinHub(), &TSkinHub::colorsChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing);
        P.setPen(Qt::NoPen);
        P.setBrush(SkinWindowColor());
        P.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

TFavDialog::TFavDialog(QWidget *AParent) : TSkinDialog(AParent, QSize(555, 213))
{
    setWindowTitle(TranslateText("Save to favorites"));
    SetCloseButtonVisible(false);
    QWidget *Client = ClientArea();
    Client->setFont(SkinFont(13));

    FBkgnd = new TNamePanel(Client);
    FBkgnd->setObjectName(QStringLiteral("pnBkgnd"));
    FBkgnd->setGeometry(35, 8, 485, 97); // centred in the client area
    FLabel = new QLabel(TranslateText("Save as:"), FBkgnd);
    FLabel->setObjectName(QStringLiteral("lblName"));
    // The label as wide as its text in the language shown; the name field takes the rest.
    const int LabelWidth = qMax(84, FLabel->fontMetrics().horizontalAdvance(FLabel->text()) + 2);
    FLabel->setGeometry(32, 36, LabelWidth, 24);
    FLabel->setStyleSheet(QStringLiteral("color: #45423D;"));
    FName = new QLineEdit(FBkgnd);
    FName->setObjectName(QStringLiteral("edName"));
    // The field starts 4 pixels after the label and ends at x 453; with an 84-pixel label it
    // starts at 120 and is 333 wide.
    FName->setGeometry(32 + LabelWidth + 4, 36, 453 - (32 + LabelWidth + 4), 24);
    FName->setMaxLength(200);

    FOk = new QPushButton(TranslateText("&OK"), Client);
    FOk->setObjectName(QStringLiteral("bnOk"));
    FOk->setGeometry(176, 122, 96, 25);
    FOk->setDefault(true);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    FCancel = new QPushButton(TranslateText("&Cancel"), Client);
    FCancel->setObjectName(QStringLiteral("bnCancel"));
    FCancel->setGeometry(283, 122, 96, 25);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Escape rejects through QDialog.
}

QString TFavDialog::ProposedName(TCustomProperties *Props)
{
    // A device target is named from the device table at the properties' device ID; any other
    // target, or other property classes, fall back to the command name, and null properties to an
    // empty string.
    if (auto *Video = qobject_cast<TVideoConvertProperties *>(Props); Video && Video->ConvertType() == vctDevice)
        return QString::fromLatin1(TVideoConvertProperties::Devices[Video->DeviceID()].Name);
    return Props ? Props->GetConvertTypeCmd() : QString();
}

bool TFavDialog::Open(TCustomProperties *Props, QString &FavName)
{
    // FavName is overwritten before editing, so on Cancel it holds the proposed name, not the
    // caller's earlier value.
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
