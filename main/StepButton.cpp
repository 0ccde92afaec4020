/*
 * Draws the wizard's step buttons and fits each caption into the strip below the symbol.
 * paintEvent picks tile and ink colours from the checked, disabled, pressed and hover states,
 * draws the symbol from skin art, and then draws the lines that Caption returns; FHot is kept by
 * enterEvent and leaveEvent. Caption runs LayoutCaption on CaptionBox, with FLargest as the
 * largest size tried. MatchCaptionSizes first resets every button to 11 and takes the smallest
 * size any of them needs. It then caps all of them at that size, so one bar shows one caption
 * size.
 */
#include "main/StepButton.h"

#include "skin/SkinStyle.h"
#include "skin/WindowStyle.h"
#include "views/PaintUtils.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

TStepButton::TStepButton(QWidget *Parent, TSymbol Symbol) : QAbstractButton(Parent), FSymbol(Symbol)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it (Space or Return presses it); a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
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
    const QColor Gold = ThemeColor(ListCaption);
    QColor Tile = isChecked() ? Gold : WindowColors::ChromeLight;
    QColor Ink = isChecked() ? QColor(255, 255, 255) : WindowColors::ChromeText;
    // Disabled takes precedence over pressed and hover. Hover only lightens an unchecked tile, so
    // the gold of the chosen step stays as it is.
    if (!isEnabled()) {
        Tile = QColor(58, 56, 52);
        Ink = QColor(110, 108, 104);
    } else if (isDown()) {
        Tile = Tile.darker(110);
    } else if (FHot && !isChecked()) {
        Tile = Tile.lighter(125);
        Ink = QColor(230, 230, 230);
    }
    // Pressing moves the tile's top edge, and further down the caption, one pixel lower. The
    // half-pixel inset keeps antialiased edges inside the widget.
    const QRectF R = QRectF(rect()).adjusted(0.5, 0.5 + (isDown() ? 1 : 0), -0.5, -0.5);
    P.setPen(Qt::NoPen);
    P.setBrush(Tile);
    P.drawRoundedRect(R, 4, 4);

    // The symbol is a 24 by 24 square, centred across the tile and 9 px below its top, ending
    // above CaptionBox, which starts at 37.5.
    DrawSymbol(P, QRectF(R.center().x() - 12, R.top() + 9, 24, 24), Ink);

    P.setPen(Ink);
    const QRectF TextBox = CaptionBox().translated(0, isDown() ? 1 : 0);
    const TCaptionLayout Layout = Caption();
    P.setFont(SkinFont(Layout.PixelSize, true));
    const qreal Line = QFontMetricsF(P.font()).lineSpacing();
    // A single line is set one pixel lower than the first of two lines. Each line gets one line
    // spacing of height.
    qreal Top = TextBox.top() + (Layout.Lines.size() == 1 ? 1 : 0);
    for (const QString &Text : Layout.Lines) {
        P.drawText(QRectF(TextBox.left(), Top, TextBox.width(), Line),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, Text);
        Top += Line;
    }
    if (hasFocus())
        DrawFocusRing(P, R, isChecked() ? QColor(255, 255, 255) : Gold, 4);
}

QRectF TStepButton::CaptionBox() const
{
    // For the 49 by 65 size hint this gives a box of 46 by 26 px, starting below the symbol.
    return QRectF(1.5, 37.5, width() - 3, height() - 39);
}

TStepButton::TCaptionLayout TStepButton::Caption() const
{
    const QRectF Box = CaptionBox();
    // Width and height are truncated to whole pixels before the caption is fitted.
    return LayoutCaption(text(), int(Box.width()), int(Box.height()), FLargest);
}

void TStepButton::SetLargestCaptionSize(int Size)
{
    if (FLargest == Size)
        return;
    FLargest = Size;
    update();
}

void TStepButton::MatchCaptionSizes(const QList<TStepButton *> &Buttons)
{
    // Each button is first reset to 11, so that its own need is measured rather than a cap left by
    // an earlier match. An empty list changes nothing.
    int Size = 11;
    for (TStepButton *B : Buttons) {
        B->SetLargestCaptionSize(11);
        Size = qMin(Size, B->Caption().PixelSize);
    }
    for (TStepButton *B : Buttons)
        B->SetLargestCaptionSize(Size);
}

TStepButton::TCaptionLayout TStepButton::LayoutCaption(const QString &Text, int Width, int Height, int Largest)
{
    TCaptionLayout Layout;
    constexpr int Smallest = 8;
    // First pass: the whole text on one line, shrinking one pixel at a time from Largest down to
    // 8.
    for (int Size = Largest; Size >= Smallest; --Size) {
        const QFontMetricsF M(SkinFont(Size, true));
        if (M.horizontalAdvance(Text) <= Width) {
            Layout.PixelSize = Size;
            Layout.Lines = QStringList{Text};
            return Layout;
        }
    }
    // Two lines, broken at the space that gives the narrower wider line.
    const QStringList Words = Text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Second pass, only for text of two or more words: two lines at 10 px or less, and only at
    // sizes whose two line spacings fit Height. At each size the break with the narrowest wider
    // line wins. For example, "Add new files" may split as "Add / new files" or "Add new / files";
    // on a tie the earlier break is kept.
    for (int Size = qMin(Largest, 10); Size >= Smallest && Words.size() > 1; --Size) {
        const QFontMetricsF M(SkinFont(Size, true));
        if (2 * M.lineSpacing() > Height)
            continue;
        QStringList Best;
        qreal BestWidth = 0;
        for (int Break = 1; Break < Words.size(); ++Break) {
            const QString First = Words.mid(0, Break).join(QLatin1Char(' '));
            const QString Second = Words.mid(Break).join(QLatin1Char(' '));
            const qreal Wider = qMax(M.horizontalAdvance(First), M.horizontalAdvance(Second));
            if (Best.isEmpty() || Wider < BestWidth) {
                Best = QStringList{First, Second};
                BestWidth = Wider;
            }
        }
        if (BestWidth <= Width) {
            Layout.PixelSize = Size;
            Layout.Lines = Best;
            return Layout;
        }
    }
    // When neither pass fits, the text is drawn on one line at 8 px, cut at the right with an
    // ellipsis to fit Width.
    Layout.PixelSize = Smallest;
    Layout.Lines = QStringList{QFontMetricsF(SkinFont(Smallest, true)).elidedText(Text, Qt::ElideRight, Width)};
    Layout.Elided = true;
    return Layout;
}

void TStepButton::DrawSymbol(QPainter &P, const QRectF &B, const QColor &Ink) const
{
    // Names is indexed by FSymbol, so its order must follow TSymbol: Add, Edit, Convert.
    static const char *const Names[3] = {"step_add", "step_edit", "step_convert"};
    const QPixmap Picture = SkinPixmap(QString::fromLatin1(Names[int(FSymbol)]), B.size().toSize(), TArtState::Normal,
                                       Ink, devicePixelRatioF(), false);
    P.drawPixmap(B.topLeft(), Picture);
}
