#include "skin/dmSkin.h"

#include "skin/SkinColors.h"
#include "skin/SkinFonts.h"
#include "skin/SkinForm.h"
#include "skin/SkinHub.h"
#include "skin/Texts.h"

#include <QApplication>
#include <QGuiApplication>

#include <QBoxLayout>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

TSkinData *SkinData = nullptr;

TSkinData::TSkinData(QObject *Parent) : QObject(Parent)
{
    RegisterSkinFonts();
    // Every window and popup of the program writes in the built-in font unless it asks otherwise.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setFont(SkinFont(13));
    delete GlobalColors;
    GlobalColors = new TGlobalColors();
    SkinData = this;
}

TSkinData::~TSkinData()
{
    if (SkinData == this)
        SkinData = nullptr;
    delete GlobalColors;
    GlobalColors = nullptr;
}

bool TSkinData::ChangeColors(int Hue, int Sat)
{
    if (!IsValidHue(Hue))
        return false;
    // The whole change is painted once: the window stays frozen until every subscriber has
    // recoloured, and is thawed whatever fails on the way.
    struct TFreeze
    {
        QPointer<QWidget> Form;
        bool WasEnabled = false;
        explicit TFreeze(QWidget *W) : Form(W)
        {
            if (Form) {
                WasEnabled = Form->updatesEnabled();
                Form->setUpdatesEnabled(false);
            }
        }
        ~TFreeze()
        {
            if (Form && WasEnabled) {
                Form->setUpdatesEnabled(true);
                Form->update();
            }
        }
    } Freeze(FMainForm);

    FHue = Hue;
    FSat = Sat;
    ++FGeneration; // tinted pictures are made again from the untinted artwork
    if (GlobalColors)
        GlobalColors->SetColors(Hue, Sat);
    SkinHub().AnnounceColors();
    return true;
}

void TSkinData::ChangePngColor(QImage &Png) const
{
    if (FHue < 0 || Png.isNull())
        return;
    // Scan lines are walked as 32-bit pixels, so every format is brought to non-premultiplied
    // ARGB first (a premultiplied pixel recoloured as if it were plain would change its colour).
    if (Png.format() != QImage::Format_ARGB32)
        Png = Png.convertToFormat(QImage::Format_ARGB32);
    for (int Y = 0; Y < Png.height(); ++Y) {
        auto *Line = reinterpret_cast<QRgb *>(Png.scanLine(Y));
        for (int X = 0; X < Png.width(); ++X)
            Line[X] = ReplaceHueRgb(Line[X], FHue);
    }
}

void PaintDialogCaption(QWidget *Form, const QRect &R, QPainter &Cnv)
{
    if (!Form)
        return;
    const int Bottom = R.y() + R.height();
    int X = R.x() + 10;
    const QIcon Icon = Form->windowIcon();
    if (!Icon.isNull()) {
        constexpr int IconSize = 16;
        const QPixmap Pm =
            Icon.pixmap(QSize(IconSize, IconSize), Cnv.device() ? Cnv.device()->devicePixelRatioF() : 1.0);
        Cnv.drawPixmap(QRect(X, Bottom - IconSize / 2 - 12, IconSize, IconSize), Pm);
        X += IconSize + 8;
    }
    // A cell height of 22 pixels: Open Sans at 16 pixels.
    const QFont Font = SkinFont(16);
    const int TextHeight = QFontMetrics(Font).height();
    Cnv.save();
    Cnv.setFont(Font);
    Cnv.setPen(QColor(240, 240, 240));
    const QRect TextRect(X, Bottom - TextHeight, std::max(0, R.right() - X), TextHeight);
    Cnv.drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 QFontMetrics(Font).elidedText(Form->windowTitle(), Qt::ElideRight, TextRect.width()));
    Cnv.restore();
}

void TSkinData::DialogPaintCaption(QWidget *Form, const QRect &R, QPainter &Cnv) const
{
    PaintDialogCaption(Form, R, Cnv);
}

// ---------------------------------------------------------------------------------------------
// The message box

QString SkinMessageCaption(TMsgKind Kind)
{
    switch (Kind) {
    case mkWarning:
        return TranslateText(QStringLiteral("Warning"));
    case mkError:
        return TranslateText(QStringLiteral("Error"));
    case mkInformation:
        break;
    }
    return TranslateText(QStringLiteral("Information"));
}

namespace {

// The sign at the left of the box: a gold triangle, a red disc or a gold disc.
class TMsgIcon : public QWidget
{
public:
    TMsgIcon(TMsgKind Kind, QWidget *Parent) : QWidget(Parent), FKind(Kind) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing);
        const QRectF R(4, 4, 32, 32);
        QColor Fill = FKind == mkError ? QColor(204, 62, 48) : QColor(192, 136, 1);
        P.setPen(Qt::NoPen);
        P.setBrush(Fill);
        if (FKind == mkWarning) {
            QPainterPath Tri;
            Tri.moveTo(20, 5);
            Tri.lineTo(36, 34);
            Tri.lineTo(4, 34);
            Tri.closeSubpath();
            P.setPen(QPen(Fill, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            P.drawPath(Tri);
        } else {
            P.drawEllipse(R);
        }
        QPen Mark(Qt::white, 3, Qt::SolidLine, Qt::RoundCap);
        P.setPen(Mark);
        switch (FKind) {
        case mkWarning:
            P.drawLine(QPointF(20, 15), QPointF(20, 24));
            P.drawPoint(QPointF(20, 30));
            break;
        case mkError:
            P.drawLine(QPointF(14, 14), QPointF(26, 26));
            P.drawLine(QPointF(26, 14), QPointF(14, 26));
            break;
        case mkInformation:
            P.drawPoint(QPointF(20, 12.5));
            P.drawLine(QPointF(20, 18), QPointF(20, 28));
            break;
        }
    }

private:
    TMsgKind FKind;
};

// Texts longer than this, or with this many lines, show their first line and keep the whole in
// a "Details" area.
constexpr qsizetype LongTextChars = 600;
constexpr int LongTextLines = 8;

class TSkinMessageBox : public TSkinDialog
{
public:
    TSkinMessageBox(QWidget *Parent, const QString &Text, TMsgKind Kind, const QStringList &Buttons, int DefaultButton,
                    int EscapeButton)
        : TSkinDialog(Parent), FEscapeButton(EscapeButton), FResult(EscapeButton)
    {
        setObjectName(QStringLiteral("SkinMessageBox"));
        setWindowTitle(SkinMessageCaption(Kind));
        setModal(true);
        QWidget *Client = ClientArea();
        auto *Outer = new QVBoxLayout(Client);
        Outer->setContentsMargins(20, 18, 16, 16);
        Outer->setSpacing(16);
        auto *Row = new QHBoxLayout();
        Row->setSpacing(16);
        Row->addWidget(new TMsgIcon(Kind, Client), 0, Qt::AlignTop);
        auto *Label = new QLabel(Client);
        Label->setObjectName(QStringLiteral("MessageText"));
        Label->setTextFormat(Qt::PlainText);
        // "\r" separates sentences in the program's texts.
        QString Shown = Text;
        Shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // A long text (an encoder's error with its command line and last words) shows its cause
        // in the box and the rest in a collapsed, scrollable "Details" area, so the box and its
        // buttons always fit on the screen.
        QString Details;
        if (Shown.size() > LongTextChars || Shown.count(QLatin1Char('\n')) >= LongTextLines) {
            const qsizetype Break = Shown.indexOf(QLatin1Char('\n'));
            QString Cause = Break < 0 ? Shown : Shown.left(Break);
            if (Cause.size() > LongTextChars)
                Cause = Cause.left(LongTextChars) + QStringLiteral("...");
            Details = Shown;
            Shown = Cause;
        }
        Label->setText(Shown);
        Label->setWordWrap(true);
        Label->setFont(SkinFont(14));
        Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Short texts stay on one line; long ones wrap at a comfortable width.
        const QFontMetrics Fm(Label->font());
        int Widest = 0;
        for (const QString &Line : Shown.split(QLatin1Char('\n')))
            Widest = std::max(Widest, Fm.horizontalAdvance(Line));
        Label->setFixedWidth(std::clamp(Widest + 4, 240, 440));
        Row->addWidget(Label, 1);
        Outer->addLayout(Row);
        QPlainTextEdit *DetailsView = nullptr;
        if (!Details.isEmpty()) {
            DetailsView = new QPlainTextEdit(Client);
            DetailsView->setObjectName(QStringLiteral("MessageDetails"));
            DetailsView->setReadOnly(true);
            DetailsView->setLineWrapMode(QPlainTextEdit::NoWrap);
            DetailsView->setPlainText(Details);
            DetailsView->setAccessibleName(TranslateText(QStringLiteral("Details")));
            // The details take at most what the screen leaves beside the rest of the box.
            const QScreen *Screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen();
            const int ScreenH = Screen ? Screen->availableGeometry().height() : 600;
            DetailsView->setFixedSize(Label->width() + 56, std::clamp(ScreenH - 260, 60, 240));
            DetailsView->hide();
            Outer->addWidget(DetailsView);
        }
        auto *Bar = new QHBoxLayout();
        Bar->setSpacing(8);
        if (DetailsView) {
            auto *Toggle = new QPushButton(TranslateText(QStringLiteral("&Details")), Client);
            Toggle->setObjectName(QStringLiteral("msgDetails"));
            Toggle->setCheckable(true);
            Toggle->setAutoDefault(false);
            Toggle->setMinimumSize(96, 25);
            Toggle->setFont(SkinFont(13, true));
            connect(Toggle, &QPushButton::toggled, DetailsView, &QWidget::setVisible);
            Bar->addWidget(Toggle);
        }
        Bar->addStretch(1);
        for (int I = 0; I < Buttons.size(); ++I) {
            auto *B = new QPushButton(Buttons[I], Client);
            B->setObjectName(QStringLiteral("msgButton%1").arg(I));
            B->setMinimumSize(96, 25);
            B->setFont(SkinFont(13, true));
            if (I == DefaultButton) {
                B->setDefault(true);
                B->setFocus();
            }
            connect(B, &QPushButton::clicked, this, [this, I] {
                FResult = I;
                accept();
            });
            Bar->addWidget(B);
        }
        Outer->addLayout(Bar);
    }

    int Result() const { return FResult; }

protected:
    void reject() override
    {
        FResult = FEscapeButton;
        TSkinDialog::reject();
    }

private:
    int FEscapeButton;
    int FResult;
};

} // namespace

int SkinMessage(QWidget *Parent, const QString &Text, TMsgKind Kind, const QStringList &Buttons, int DefaultButton,
                int EscapeButton)
{
    TSkinMessageBox Box(Parent, Text, Kind, Buttons, DefaultButton, EscapeButton);
    Box.exec();
    return Box.Result();
}

int SkinMessage(QWidget *Parent, const QString &Text, TMsgKind Kind, TMsgButtons Buttons)
{
    if (Buttons == mbOKCancel) {
        const int Pressed = SkinMessage(
            Parent, Text, Kind, {TranslateText(QStringLiteral("&OK")), TranslateText(QStringLiteral("&Cancel"))}, 0, 1);
        return Pressed == 0 ? mrOk : mrCancel;
    }
    SkinMessage(Parent, Text, Kind, {TranslateText(QStringLiteral("&OK"))}, 0, 0);
    return mrOk;
}
