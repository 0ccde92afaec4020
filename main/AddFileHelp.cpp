/*
 * Shows the help for an empty list: a plain-text label with three translated lines, a drawn
 * picture of two file sheets above it and a drawn arrow below it. Translate sets the text and then
 * calls AdjustImages, which sizes and places the label, takes the picture and arrow rectangles
 * from the label's centre and resizes the frame around them. paintEvent then draws into those two
 * rectangles. The frame lets mouse events through to the widget behind it.
 */
#include "main/AddFileHelp.h"

#include "skin/Texts.h"
#include "skin/WindowStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int TextLeft = 16;
constexpr int PictureSize = 56;
// The text starts 12 px below the 56 px picture, at y = 68.
constexpr int TextTop = PictureSize + 12;
constexpr int ArrowHeight = 40;
} // namespace

TAddFileHelpFrame::TAddFileHelpFrame(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("AddFileHelpFrame"));
    lblDrop = new QLabel(this);
    lblDrop->setObjectName(QStringLiteral("lblDrop"));
    lblDrop->setTextFormat(Qt::PlainText);
    lblDrop->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblDrop->setFont(SkinFont(16, true));
    QPalette Pal = lblDrop->palette();
    Pal.setColor(QPalette::WindowText, WindowColors::Text);
    lblDrop->setPalette(Pal);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Translate();
}

void TAddFileHelpFrame::Translate()
{
    lblDrop->setText(TranslateText("1. Drop files here to add") + QStringLiteral("\n\n") + TranslateText("or") +
                     QStringLiteral("\n\n") + TranslateText("2. Press button to add files"));
    AdjustImages();
}

void TAddFileHelpFrame::AdjustImages()
{
    // One line per sentence where the list is wide enough; else the sentences wrap to its width.
    const int Room = parentWidget() ? parentWidget()->width() - 4 * TextLeft : QWIDGETSIZE_MAX;
    // Wrapping is turned off first so that adjustSize measures the text's one-line width.
    lblDrop->setWordWrap(false);
    lblDrop->adjustSize();
    // Room > 0 keeps a parent narrower than 64 px from wrapping the text to a zero or negative
    // width; the text then stays unwrapped.
    if (lblDrop->width() > Room && Room > 0) {
        lblDrop->setWordWrap(true);
        // heightForWidth gives the height of the wrapped text at the width Room.
        lblDrop->resize(Room, lblDrop->heightForWidth(Room));
    }
    lblDrop->move(TextLeft, TextTop);
    const int Centre = lblDrop->x() + lblDrop->width() / 2;
    // With the label at x 16 and 300 px wide, Centre is 166, so the picture spans x 138 to 194
    // along the top edge.
    FFilesRect = QRect(Centre - PictureSize / 2, 0, PictureSize, PictureSize);
    FArrowRect = QRect(Centre - 12, lblDrop->geometry().bottom() + 10, 24, ArrowHeight);
    // The frame's width gives equal margins on both sides, 2 × 16 plus the label width, and its
    // height ends at the arrow's last row.
    resize(2 * lblDrop->x() + lblDrop->width(), FArrowRect.bottom() + 1);
    update();
}

void TAddFileHelpFrame::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing, true);
    const QColor Ink = ThemeColor(ListCaption);
    // Two sheets of a film file, the front one with a play mark.
    const QRectF F = FFilesRect;
    // Both sheets are 34 × 44 and fit the 56 px box: the front one ends at x 50 and y 54.
    const QRectF Back(F.left() + 6, F.top() + 2, 34, 44);
    const QRectF Front(F.left() + 16, F.top() + 10, 34, 44);
    P.setPen(QPen(WindowColors::Hairline, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(QColor(255, 255, 255));
    P.drawRoundedRect(Back, 4, 4);
    // The white brush from above still applies, so the front sheet, drawn second, covers part of
    // the back one.
    P.setPen(QPen(Ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawRoundedRect(Front, 4, 4);
    QPainterPath Play;
    const QPointF C = Front.center();
    // A right-pointing triangle 15 px wide and 16 px tall, set around the front sheet's centre.
    Play.moveTo(C.x() - 6, C.y() - 8);
    Play.lineTo(C.x() + 9, C.y());
    Play.lineTo(C.x() - 6, C.y() + 8);
    Play.closeSubpath();
    P.setBrush(Ink);
    P.drawPath(Play);
    // The arrow down to the add button.
    const QRectF A = FArrowRect;
    P.setPen(QPen(Ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.setBrush(Qt::NoBrush);
    // The shaft, then two strokes that meet it at the tip, 2 px above the rectangle's bottom.
    P.drawLine(QPointF(A.center().x(), A.top() + 2), QPointF(A.center().x(), A.bottom() - 2));
    P.drawLine(QPointF(A.center().x() - 9, A.bottom() - 11), QPointF(A.center().x(), A.bottom() - 2));
    P.drawLine(QPointF(A.center().x() + 9, A.bottom() - 11), QPointF(A.center().x(), A.bottom() - 2));
}
