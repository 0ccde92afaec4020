/*
 * Draws the conversion progress into an off-screen image that the paint event only copies to the
 * screen. BuildBackground paints a dark radial backdrop at the widget's size and device pixel
 * ratio. Render copies that backdrop and draws either the waiting ring or the current file's
 * percent and name, plus the footer once a file count is set. Init, DoProgress and SetOverall
 * store their values and call Render. A resize rebuilds the backdrop, and DoProgress builds it if
 * it is missing, so progress shows even without Init.
 */
#include "main/ProgressFrame.h"

#include "skin/SkinHub.h"
#include "skin/SkinStyle.h"
#include "skin/Texts.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// Fills the corners outside the lit ellipse, and the whole widget until the first image exists.
const QColor Surround(46, 46, 46);
const QColor Centre(98, 98, 98);
constexpr int WaitSize = 128;
constexpr int FooterHeight = 46;

QFont FrameFont(int PixelSize, bool Bold)
{
    QFont F = SkinFont(PixelSize, true);
    if (Bold)
        F.setWeight(QFont::Bold);
    return F;
}

// The waiting picture: a ring of twelve dots fading round, drawn at 128 x 128.
void PaintWaiting(QPainter &P, const QRect &R)
{
    P.save();
    P.setRenderHint(QPainter::Antialiasing, true);
    P.translate(R.center() + QPointF(0.5, 0.5));
    P.setPen(Qt::NoPen);
    for (int I = 0; I < 12; ++I) {
        QColor C = SkinChrome::Text;
        // Alpha rises from 0.15 on dot 0 to 1.0 on dot 11, so the ring brightens in drawing order.
        C.setAlphaF(0.15 + 0.85 * I / 11.0);
        P.setBrush(C);
        // Dot 0 sits at -90 degrees, the top; each next dot is 30 degrees on, and with y growing
        // downward this goes clockwise.
        const double A = (I * 30.0 - 90.0) * M_PI / 180.0;
        // At 128 px the dots lie about 43.5 px from the centre.
        const double Radius = R.width() * 0.34;
        P.drawEllipse(QPointF(Radius * std::cos(A), Radius * std::sin(A)), 6.0, 6.0);
    }
    P.restore();
}

} // namespace

TProgressFrame::TProgressFrame(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("ProgressFrame"));
    // The paint event covers every pixel, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TProgressFrame::BuildBackground()
{
    // At least 1 x 1, so the image is never null and Render still draws before the widget has a
    // size.
    const QSize S = size().expandedTo(QSize(1, 1));
    const qreal Dpr = devicePixelRatioF();
    FBkgnd = QImage(S * Dpr, QImage::Format_ARGB32_Premultiplied);
    FBkgnd.setDevicePixelRatio(Dpr);
    FBkgnd.fill(Surround);
    QPainter P(&FBkgnd);
    P.setRenderHint(QPainter::Antialiasing, true);
    // An ellipse over the whole picture, lit from a focus of 2 % of its size at the centre.
    const QRectF R(0, 0, S.width(), S.height());
    // In ObjectMode, 0.5 means the centre and half the ellipse's bounding rectangle; the focal
    // radius 0.01 gives the 2 % focus.
    QRadialGradient G(0.5, 0.5, 0.5, 0.5, 0.5, 0.5 * 0.02);
    G.setCoordinateMode(QGradient::ObjectMode);
    G.setColorAt(0, Centre);
    G.setColorAt(1, Surround);
    P.setPen(Qt::NoPen);
    P.setBrush(G);
    P.drawEllipse(R);
}

void TProgressFrame::Init()
{
    BuildBackground();
    FWaiting = true;
    FProgress = 0;
    FFileName.clear();
    // repaint draws at once rather than queueing the paint.
    Render();
    repaint();
}

void TProgressFrame::DoProgress(const QString &FileName, int Progress)
{
    if (FBkgnd.isNull())
        BuildBackground();
    FWaiting = false;
    FFileName = FileName;
    FProgress = std::clamp(Progress, 0, 100);
    Render();
    update();
}

void TProgressFrame::SetOverall(int Index, int Count, int Percent, qint64 ElapsedMs, qint64 LeftMs)
{
    FIndex = Index;
    FCount = Count;
    FOverall = std::clamp(Percent, 0, 100);
    FElapsedMs = std::max<qint64>(0, ElapsedMs);
    // Left unclamped: a negative value means unknown, and TimeText then leaves out the remaining
    // part.
    FLeftMs = LeftMs;
    Render();
    update();
}

QString TProgressFrame::FormatDuration(qint64 Ms)
{
    // Example: 3 725 000 ms is 3725 s, giving "1:02:05"; 65 000 ms gives "1:05".
    const qint64 Sec = std::max<qint64>(0, Ms) / 1000;
    if (Sec >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(Sec / 3600)
            .arg(Sec / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(Sec % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(Sec / 60).arg(Sec % 60, 2, 10, QLatin1Char('0'));
}

QString TProgressFrame::OverallText() const
{
    if (FCount <= 0)
        return QString();
    return TranslateText("File %1 of %2, %3% of all").arg(FIndex).arg(FCount).arg(FOverall);
}

QString TProgressFrame::TimeText() const
{
    if (FCount <= 0)
        return QString();
    QString Text = TranslateText("Elapsed %1").arg(FormatDuration(FElapsedMs));
    if (FLeftMs >= 0)
        Text += TranslateText(", about %1 left").arg(FormatDuration(FLeftMs));
    return Text;
}

void TProgressFrame::Render()
{
    if (FBkgnd.isNull())
        return;
    // Each render starts from a fresh copy, so the background stays unpainted for the next one.
    FImage = FBkgnd.copy();
    FImage.setDevicePixelRatio(FBkgnd.devicePixelRatio());
    const int W = width(), H = height();
    QPainter P(&FImage);
    P.setRenderHint(QPainter::TextAntialiasing, true);
    if (FWaiting) {
        PaintWaiting(P, QRect((W - WaitSize) / 2, (H - WaitSize) / 2, WaitSize, WaitSize));
    } else {
        P.setPen(SkinChrome::Text);
        P.setFont(FrameFont(48, true));
        P.drawText(QRect(2, H / 2 - 60, W - 4, H - (H / 2 - 60)), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   QString::number(FProgress) + u'%');
        const QFont NameFont = FrameFont(16, false);
        P.setFont(NameFont);
        P.setPen(SkinChrome::DimText);
        const QString Name =
            QFontMetrics(NameFont).elidedText(QFileInfo(FFileName).fileName(), Qt::ElideMiddle, W - 16);
        P.drawText(QRect(2, H / 2 + 20, W - 4, H - (H / 2 + 20)), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                   Name);
    }
    if (FCount > 0) {
        // The footer: a thin bar of the whole run and two short lines.
        const QRect Bar(16, H - FooterHeight, W - 32, 3);
        P.fillRect(Bar, QColor(255, 255, 255, 40));
        // Example: W = 400 gives a 368 px bar, and 50 % fills 184 px of it.
        P.fillRect(QRect(Bar.left(), Bar.top(), Bar.width() * FOverall / 100, Bar.height()), SkinChrome::ProductName);
        P.setFont(FrameFont(12, false));
        P.setPen(SkinChrome::DimText);
        const QFontMetrics FM(P.font());
        P.drawText(QRect(16, H - FooterHeight + 8, W - 32, 16), Qt::AlignHCenter | Qt::TextSingleLine,
                   FM.elidedText(OverallText(), Qt::ElideRight, W - 32));
        P.drawText(QRect(16, H - FooterHeight + 25, W - 32, 16), Qt::AlignHCenter | Qt::TextSingleLine,
                   FM.elidedText(TimeText(), Qt::ElideRight, W - 32));
    }
}

void TProgressFrame::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    if (FImage.isNull())
        P.fillRect(rect(), Surround);
    else
        P.drawImage(QPoint(0, 0), FImage);
}

void TProgressFrame::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // The backdrop depends on the size, so both images are rebuilt; Qt paints after a resize.
    BuildBackground();
    Render();
}
