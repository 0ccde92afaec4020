#include "main/StepButton.h"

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
    P.save();
    P.setPen(QPen(Ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Qt::NoBrush);
    switch (FSymbol) {
    case TSymbol::Add: { // a film sheet with a plus
        P.drawRoundedRect(QRectF(B.left() + 3, B.top() + 2, 14, 19), 2, 2);
        P.drawLine(QPointF(B.left() + 18, B.top() + 14), QPointF(B.left() + 24, B.top() + 14));
        P.drawLine(QPointF(B.left() + 21, B.top() + 11), QPointF(B.left() + 21, B.top() + 17));
        break;
    }
    case TSymbol::Edit: { // three sliders
        for (int I = 0; I < 3; ++I) {
            const double Y = B.top() + 5 + I * 7;
            P.drawLine(QPointF(B.left() + 3, Y), QPointF(B.right() - 3, Y));
            const double Knob = B.left() + 7 + ((I * 7) % 12);
            P.setBrush(Ink);
            P.drawEllipse(QPointF(Knob, Y), 2.2, 2.2);
            P.setBrush(Qt::NoBrush);
        }
        break;
    }
    case TSymbol::Convert: { // two turning arrows
        QPainterPath Top;
        Top.moveTo(B.left() + 4, B.top() + 11);
        Top.arcTo(QRectF(B.left() + 4, B.top() + 3, 16, 16), 180, -180);
        P.drawPath(Top);
        P.drawLine(QPointF(B.left() + 20, B.top() + 11), QPointF(B.left() + 17, B.top() + 8));
        P.drawLine(QPointF(B.left() + 20, B.top() + 11), QPointF(B.left() + 23, B.top() + 8));
        QPainterPath Bottom;
        Bottom.moveTo(B.left() + 20, B.top() + 13);
        Bottom.arcTo(QRectF(B.left() + 4, B.top() + 5, 16, 16), 0, -180);
        P.drawPath(Bottom);
        P.drawLine(QPointF(B.left() + 4, B.top() + 13), QPointF(B.left() + 1, B.top() + 16));
        P.drawLine(QPointF(B.left() + 4, B.top() + 13), QPointF(B.left() + 7, B.top() + 16));
        break;
    }
    }
    P.restore();
}
