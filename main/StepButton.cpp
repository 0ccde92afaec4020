#include "main/StepButton.h"

#include "main/SkinStyle.h"
#include "main/WindowStyle.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

TStepButton::TStepButton(QWidget *Parent, TSymbol Symbol) : QAbstractButton(Parent), FSymbol(Symbol)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TStepButton::enterEvent(QEnterEvent *Event)
{
    FHot = true;
    update();
    QAbstractButton::enterEvent(Event);
}

void TStepButton::leaveEvent(QEvent *Event)
{
    FHot = false;
    update();
    QAbstractButton::leaveEvent(Event);
}

void TStepButton::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing, true);
    const QColor Gold = ThemeColor(0);
    QColor Tile = isChecked() ? Gold : WindowColors::ChromeLight;
    QColor Ink = isChecked() ? QColor(255, 255, 255) : WindowColors::ChromeText;
    if (!isEnabled()) {
        Tile = QColor(58, 56, 52);
        Ink = QColor(110, 108, 104);
    } else if (isDown()) {
        Tile = Tile.darker(110);
    } else if (FHot && !isChecked()) {
        Tile = Tile.lighter(125);
        Ink = QColor(230, 230, 230);
    }
    const QRectF R = QRectF(rect()).adjusted(0.5, 0.5 + (isDown() ? 1 : 0), -0.5, -0.5);
    P.setPen(Qt::NoPen);
    P.setBrush(Tile);
    P.drawRoundedRect(R, 4, 4);

    DrawSymbol(P, QRectF(R.center().x() - 12, R.top() + 9, 24, 24), Ink);

    P.setPen(Ink);
    P.setFont(WindowFont(11, true));
    P.drawText(QRectF(R.left() + 1, R.top() + 38, R.width() - 2, 20),
               Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text());
}

void TStepButton::DrawSymbol(QPainter &P, const QRectF &B, const QColor &Ink) const
{
    static const char *const Names[3] = {"step_add", "step_edit", "step_convert"};
    const QPixmap Picture = SkinPixmap(QString::fromLatin1(Names[int(FSymbol)]), B.size().toSize(), TArtState::Normal,
                                       Ink, devicePixelRatioF(), false);
    P.drawPixmap(B.topLeft(), Picture);
}
