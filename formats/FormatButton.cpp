/*
 * Implements the picture button of the formats frame: it keeps three picture names, picks one from
 * its selected, pressed and hover state, and paints it centred from a shared SVG picture set, then
 * a focus outline and whatever OnPaint adds. FormatPictures gives that shared set.
 */
#include "formats/FormatButton.h"

#include "skin/SvgPictures.h"

#include <QEvent>
#include <QPainter>

TFormatButton::TFormatButton(QWidget *AParent) : QAbstractButton(AParent)
{
    // WA_Hover makes Qt send HoverEnter and HoverLeave, which event() turns into repaints so the
    // hot picture follows the mouse.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void TFormatButton::SetImages(const TSvgPictures *Pictures, const QString &Normal, const QString &Hot,
                              const QString &Pressed)
{
    FPictures = Pictures;
    FImages[iiNormal] = Normal;
    FImages[iiHot] = Hot;
    FImages[iiPressed] = Pressed;
    update();
}

QString TFormatButton::CurrentImageName() const
{
    // Selection outranks hover: a chosen button shows its pressed picture even under the mouse.
    if (FSelected || isDown())
        return FImages[iiPressed];
    if (underMouse())
        return FImages[iiHot];
    return FImages[iiNormal];
}

void TFormatButton::SetSelected(bool Value)
{
    if (FSelected == Value)
        return;
    FSelected = Value;
    update();
}

bool TFormatButton::event(QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        update();
        break;
    default:
        break;
    }
    return QAbstractButton::event(Event);
}

void TFormatButton::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    if (FPictures) {
        const QPixmap Picture = FPictures->Pixmap(CurrentImageName(), devicePixelRatioF());
        if (!Picture.isNull()) {
            // Centring uses the device-independent size, so a high-DPI pixmap is placed by its
            // logical size; a 68-pixel picture in a 68-pixel button lands at 0,0.
            const QSize Size = Picture.deviceIndependentSize().toSize();
            P.drawPixmap((width() - Size.width()) / 2, (height() - Size.height()) / 2, Picture);
        }
    }
    if (hasFocus()) {
        P.setPen(QPen(QColor(192, 136, 1), 1, Qt::DotLine));
        P.setBrush(Qt::NoBrush);
        P.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
    if (OnPaint)
        OnPaint(this, P);
}

static void InitFormatArt()
{
    Q_INIT_RESOURCE(formats_art);
}

const TSvgPictures &FormatPictures()
{
    // The function-local static loads the resources and the picture set on the first call only;
    // every button shares it after that.
    static const TSvgPictures Pictures = [] {
        InitFormatArt();
        return TSvgPictures(QStringLiteral(":/formats/art"));
    }();
    return Pictures;
}
