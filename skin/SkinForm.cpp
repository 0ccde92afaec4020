/*
 * Builds the frameless skinned windows: a main form of fixed size and a dialog base class, each
 * stacking its own caption bar above a client widget. TSkinCaption paints the title, holds the
 * caption buttons and moves the window when it is dragged. The main form restyles itself whenever
 * the skin hub signals new colours, and it can hide behind a tray icon. Both window kinds centre
 * themselves on their first show through CenterWindow, which keeps the caption on the usable
 * screen area.
 */
#include "skin/SkinForm.h"

#include "skin/SkinColors.h"
#include "skin/SkinHub.h"
#include "skin/SkinStyle.h"
#include "skin/dmSkin.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <algorithm>

namespace {
constexpr int CaptionIconSize = 20;
constexpr int CaptionSymbolSize = 16;
} // namespace

// ---------------------------------------------------------------------------------------------

TCaptionButton::TCaptionButton(const QString &ArtName, bool IsClose, QWidget *Parent)
    : QAbstractButton(Parent), FArtName(ArtName), FIsClose(IsClose)
{
    // With no focus policy, clicking a caption button leaves keyboard focus where it was in the
    // window.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

void TCaptionButton::enterEvent(QEnterEvent *Event)
{
    QAbstractButton::enterEvent(Event);
    // The paint code reads underMouse, so entering and leaving must repaint to show or drop the
    // hot plate.
    update();
}

void TCaptionButton::leaveEvent(QEvent *Event)
{
    QAbstractButton::leaveEvent(Event);
    update();
}

void TCaptionButton::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    const bool Down = isDown();
    // A held button counts as hot, so its plate stays while pressed.
    const bool Hot = underMouse() || Down;
    if (Hot) {
        QColor Plate = FIsClose ? SkinChrome::CloseHot : SkinChrome::Panel;
        if (Down)
            Plate = Plate.darker(112);
        P.setPen(Qt::NoPen);
        P.setBrush(Plate);
        // The plate is inset 3 pixels on each side with 4-pixel corners, and a pressed plate is
        // drawn 12% darker.
        P.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 4, 4);
    }
    const TArtState State = Down ? TArtState::Pressed : Hot ? TArtState::Hot : TArtState::Normal;
    const QColor Ink = Hot ? SkinChrome::Text : SkinChrome::DimText;
    const QPixmap Pm =
        SkinPixmap(FArtName, QSize(CaptionSymbolSize, CaptionSymbolSize), State, Ink, devicePixelRatioF(), false);
    P.drawPixmap((width() - CaptionSymbolSize) / 2, (height() - CaptionSymbolSize) / 2, Pm);
}

// ---------------------------------------------------------------------------------------------

TSkinCaption::TSkinCaption(TKind Kind, QWidget *Window) : QWidget(Window), FKind(Kind), FWindow(Window)
{
    setObjectName(QStringLiteral("SkinCaption"));
    setFixedHeight(Kind == ckMain ? TSkinForm::CaptionHeight : TSkinDialog::CaptionHeight);
    auto *Row = new QHBoxLayout(this);
    Row->setContentsMargins(0, 0, 4, 0);
    Row->setSpacing(0);
    Row->addStretch(1);
    if (Kind == ckMain) {
        FMinimize = new TCaptionButton(QStringLiteral("caption_minimize"), false, this);
        FMinimize->setObjectName(QStringLiteral("btnMinimize"));
        FTray = new TCaptionButton(QStringLiteral("caption_tray"), false, this);
        FTray->setObjectName(QStringLiteral("btnTray"));
        // Only a desktop with a tray can hold the hidden window.
        FTray->setVisible(QSystemTrayIcon::isSystemTrayAvailable());
        Row->addWidget(FMinimize);
        Row->addWidget(FTray);
    }
    FClose = new TCaptionButton(QStringLiteral("caption_close"), true, this);
    FClose->setObjectName(QStringLiteral("btnClose"));
    Row->addWidget(FClose);
    // Only the close button exists on a dialog caption, so the null entries are skipped. Buttons
    // keep their natural width and are 4 pixels shorter than the caption.
    for (TCaptionButton *B : {FMinimize, FTray, FClose})
        if (B)
            B->setFixedSize(B->sizeHint().width(), height() - 4);
    connect(FClose, &QAbstractButton::clicked, Window, &QWidget::close);
    if (FMinimize)
        connect(FMinimize, &QAbstractButton::clicked, Window, &QWidget::showMinimized);
}

int TSkinCaption::ButtonsWidth() const
{
    // Adds an 8-pixel margin to the widths of the visible buttons, so hidden tray buttons free
    // their space. For example, a 30-pixel close button alone gives 38.
    int W = 8;
    for (TCaptionButton *B : {FMinimize, FTray, FClose})
        if (B && !B->isHidden())
            W += B->width();
    return W;
}

void TSkinCaption::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.fillRect(rect(), SkinChrome::Caption);
    if (FKind == ckDialog) {
        // The text cell of 22 pixels sits on R's bottom: 5 pixels of air below it.
        const QRect R(0, 0, width() - ButtonsWidth(), height() / 2 + 11);
        // The skin data module paints dialog titles when it exists; otherwise a standalone painter
        // does.
        if (SkinData)
            SkinData->DialogPaintCaption(FWindow, R, P);
        else
            PaintDialogCaption(FWindow, R, P);
        return;
    }
    P.setRenderHint(QPainter::Antialiasing);
    P.setRenderHint(QPainter::SmoothPixmapTransform);
    int X = 10;
    const QPixmap Icon = SkinPixmap(QStringLiteral("program"), QSize(CaptionIconSize, CaptionIconSize),
                                    TArtState::Normal, QColor(), devicePixelRatioF(), false);
    P.drawPixmap(X, (height() - CaptionIconSize) / 2, Icon);
    // The title starts after the 10-pixel margin, the 20-pixel icon and an 8-pixel gap, at x = 38.
    X += CaptionIconSize + 8;
    const QFont Font = SkinFont(15, true);
    P.setFont(Font);
    P.setPen(SkinChrome::ProductName);
    const QRect TextRect(X, 0, width() - ButtonsWidth() - X, height());
    // The title is cut with an ellipsis so it never runs under the caption buttons.
    P.drawText(TextRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetrics(Font).elidedText(FWindow->windowTitle(), Qt::ElideRight, TextRect.width()));
    // A hairline between the caption and the menu bar below.
    P.fillRect(QRect(0, height() - 1, width(), 1), QColor(24, 24, 24));
}

void TSkinCaption::mousePressEvent(QMouseEvent *Event)
{
    // Only the left button drags; other buttons go to the default handling.
    if (Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    // The window system moves the window (and docks it to screen edges where it does so);
    // platforms that cannot get the mouse-follow fallback.
    QWindow *Handle = FWindow->windowHandle();
    if (Handle && Handle->startSystemMove()) {
        Event->accept();
        return;
    }
    FDragging = true;
    // The offset from the frame's top-left keeps the grab point under the cursor, so the window
    // does not jump when the drag starts.
    FDragOffset = Event->globalPosition().toPoint() - FWindow->frameGeometry().topLeft();
    Event->accept();
}

void TSkinCaption::mouseMoveEvent(QMouseEvent *Event)
{
    // The button must still be held. A release outside the widget could otherwise leave the window
    // following the mouse.
    if (FDragging && (Event->buttons() & Qt::LeftButton)) {
        FWindow->move(Event->globalPosition().toPoint() - FDragOffset);
        Event->accept();
        return;
    }
    QWidget::mouseMoveEvent(Event);
}

void TSkinCaption::mouseReleaseEvent(QMouseEvent *Event)
{
    FDragging = false;
    QWidget::mouseReleaseEvent(Event);
}

// ---------------------------------------------------------------------------------------------

void CenterWindow(QWidget *Window, QWidget *Over)
{
    QRect Area;
    // A visible Over centres the window on Over's whole window. Otherwise the window's own screen
    // is used, or the primary screen if it has none. An empty area leaves the window where it is.
    if (Over && Over->isVisible())
        Area = Over->window()->frameGeometry();
    else if (QScreen *S = Window->screen() ? Window->screen() : QGuiApplication::primaryScreen())
        Area = S->availableGeometry();
    if (Area.isEmpty())
        return;
    // Before the first show there may be no frame geometry yet, so the plain size is used instead.
    const QSize Size = Window->frameGeometry().size().isEmpty() ? Window->size() : Window->frameGeometry().size();
    // On a 1920 x 1040 area at the origin, the centre is (959, 519), so an 800 x 600 window goes
    // to (559, 219).
    QPoint Pos = Area.center() - QPoint(Size.width() / 2, Size.height() / 2);
    // Never past the screen's usable area: the caption bar (with the close button) stays
    // reachable even when the window or its parent is taller than the screen.
    if (QScreen *S = Over && Over->isVisible() ? Over->window()->screen() : Window->screen()) {
        const QRect Free = S->availableGeometry();
        // The max is applied last. A window wider or taller than the free area therefore aligns to
        // its left or top edge, which keeps the caption on screen.
        Pos.setX(std::max(Free.left(), std::min(Pos.x(), Free.right() + 1 - Size.width())));
        Pos.setY(std::max(Free.top(), std::min(Pos.y(), Free.bottom() + 1 - Size.height())));
    }
    Window->move(Pos);
}

TSkinForm::TSkinForm(QWidget *Parent) : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SkinForm"));
    // The fixed height includes the caption above the client area.
    setFixedSize(ClientWidth, CaptionHeight + ClientHeight);
    setWindowIcon(SkinIcon(QStringLiteral("program"), QSize(32, 32), QColor(), false));
    // The main skin writes its controls in the semibold face.
    setFont(SkinFont(13, true));
    auto *Column = new QVBoxLayout(this);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    FCaption = new TSkinCaption(TSkinCaption::ckMain, this);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("SkinClient"));
    FClient->setFixedSize(ClientWidth, ClientHeight);
    Column->addWidget(FCaption);
    Column->addWidget(FClient);
    connect(FCaption->TrayButton(), &QAbstractButton::clicked, this, &TSkinForm::MinimizeToTray);
    // The form restyles on every colour change of the skin hub and is styled once here for the
    // colours already in place.
    connect(&SkinHub(), &TSkinHub::colorsChanged, this, &TSkinForm::ApplySkin);
    ApplySkin();
}

TSkinForm::~TSkinForm() = default;

void TSkinForm::ApplySkin()
{
    setStyleSheet(SkinStyleSheet(true));
    update();
}

void TSkinForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // The form is centred on its first show only, so showing it again from the tray keeps the
    // place the user moved it to.
    if (!FPlaced) {
        FPlaced = true;
        CenterWindow(this, nullptr);
    }
}

void TSkinForm::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    // The background follows the theme's window colour, which SetColors tints.
    P.fillRect(rect(), SkinWindowColor());
}

void TSkinForm::MinimizeToTray()
{
    // Without a tray the window stays visible, since there would be no way to bring it back.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    // The tray icon is created on first use and owned by the form. A click or double-click on it
    // restores the window.
    if (!FTrayIcon) {
        FTrayIcon = new QSystemTrayIcon(windowIcon(), this);
        connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
            if (Reason == QSystemTrayIcon::Trigger || Reason == QSystemTrayIcon::DoubleClick)
                RestoreFromTray();
        });
    }
    // The tooltip is set on every use so it shows the current window title.
    FTrayIcon->setToolTip(windowTitle());
    FTrayIcon->show();
    hide();
}

void TSkinForm::RestoreFromTray()
{
    if (FTrayIcon)
        FTrayIcon->hide();
    // showNormal also clears a minimized state the window had before it was hidden.
    showNormal();
    raise();
    activateWindow();
}

bool TSkinForm::IsInTray() const
{
    // True only while the icon is showing and the window is hidden.
    return FTrayIcon && FTrayIcon->isVisible() && !isVisible();
}

// ---------------------------------------------------------------------------------------------

TSkinDialog::TSkinDialog(QWidget *Parent, const QSize &ClientSize)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SkinDialog"));
    auto *Column = new QVBoxLayout(this);
    // One pixel of frame line around the caption and the client.
    Column->setContentsMargins(1, 1, 1, 1);
    Column->setSpacing(0);
    // The dialog takes the size of its layout and cannot be resized.
    Column->setSizeConstraint(QLayout::SetFixedSize);
    FCaption = new TSkinCaption(TSkinCaption::ckDialog, this);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("SkinClient"));
    // An invalid ClientSize leaves the client to be sized by its contents.
    if (ClientSize.isValid())
        FClient->setFixedSize(ClientSize);
    Column->addWidget(FCaption);
    Column->addWidget(FClient);
    // The style sheet is set once here. The dialog, unlike the main form, is not connected to
    // colour changes.
    setStyleSheet(SkinStyleSheet(false));
}

void TSkinDialog::SetCloseButtonVisible(bool Visible)
{
    FCaption->CloseButton()->setVisible(Visible);
}

void TSkinDialog::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    if (!FPlaced) {
        FPlaced = true;
        // Centred over the parent window on the first show only, or on the screen if there is no
        // visible parent.
        CenterWindow(this, parentWidget());
    }
}

void TSkinDialog::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.fillRect(rect(), SkinChrome::Dialog);
    P.setPen(SkinChrome::Line);
    // Shrinking the rectangle by one keeps the 1-pixel line inside the widget, on the margin the
    // layout leaves free.
    P.drawRect(rect().adjusted(0, 0, -1, -1));
}
