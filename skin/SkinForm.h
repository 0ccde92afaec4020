#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QWidget>

class QSystemTrayIcon;

// The skinned window chrome: frameless windows with our own painted caption bar. Moving works
// through the window system (QWindow::startSystemMove, so X11 and Wayland both move the window
// themselves), with a plain mouse-follow fallback where the platform cannot.

// A caption bar button (minimise, minimise to tray, close): a white symbol on the dark bar, a
// lighter plate when hot, the close button red when hot.
class TCaptionButton : public QAbstractButton
{
    Q_OBJECT
public:
    TCaptionButton(const QString &ArtName, bool IsClose, QWidget *Parent);
    QSize sizeHint() const override { return {40, 30}; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

private:
    QString FArtName;
    bool FIsClose;
};

// The caption bar of a skinned window. Main windows show the program icon and the title in the
// product colour; dialogs paint the caption with TSkinData::DialogPaintCaption.
class TSkinCaption : public QWidget
{
    Q_OBJECT
public:
    enum TKind { ckMain, ckDialog };
    TSkinCaption(TKind Kind, QWidget *Window);

    TCaptionButton *MinimizeButton() const { return FMinimize; }
    TCaptionButton *TrayButton() const { return FTray; }
    TCaptionButton *CloseButton() const { return FClose; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

private:
    int ButtonsWidth() const;

    TKind FKind;
    QWidget *FWindow;
    TCaptionButton *FMinimize = nullptr;
    TCaptionButton *FTray = nullptr;
    TCaptionButton *FClose = nullptr;
    bool FDragging = false; // the fallback move is under way
    QPoint FDragOffset;     // mouse position within the window at the press
};

// The main window's frame: a fixed window of the caption bar over an 800 x 640 client area that
// the window lays out at fixed coordinates. Minimise; minimise to the tray only where the desktop
// has a tray (the button is not shown otherwise); close. The style sheet of the skinned controls
// is made from the colour table and made again on every theme change.
class TSkinForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ClientWidth = 800;
    static constexpr int ClientHeight = 640;
    static constexpr int CaptionHeight = 34;

    explicit TSkinForm(QWidget *Parent = nullptr);
    ~TSkinForm() override;

    // The 800 x 640 area for the window's own controls.
    QWidget *ClientArea() const { return FClient; }
    TSkinCaption *Caption() const { return FCaption; }

    // Hides the window behind a tray icon; a click on the icon brings it back. Does nothing
    // where the desktop has no tray.
    void MinimizeToTray();
    void RestoreFromTray();
    bool IsInTray() const;

protected:
    // Applies the style sheet of the current theme; runs at creation and after every theme change.
    virtual void ApplySkin();
    void showEvent(QShowEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    TSkinCaption *FCaption = nullptr;
    QWidget *FClient = nullptr;
    QSystemTrayIcon *FTrayIcon = nullptr;
    bool FPlaced = false;
};

// A skinned dialog: the same caption bar (title painted by TSkinData::DialogPaintCaption, close
// button only) over a client area, on the dark dialog chrome. Dialogs are never tinted by the
// colour theme. With a valid ClientSize the client area has that fixed size; otherwise it
// follows its layout. Centred over its parent window, or on the screen without one.
class TSkinDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CaptionHeight = 32;

    explicit TSkinDialog(QWidget *Parent = nullptr, const QSize &ClientSize = QSize());

    QWidget *ClientArea() const { return FClient; }
    TSkinCaption *Caption() const { return FCaption; }
    // Shows or hides the close button of the caption (Escape closes the dialog either way).
    void SetCloseButtonVisible(bool Visible);

protected:
    void showEvent(QShowEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    TSkinCaption *FCaption = nullptr;
    QWidget *FClient = nullptr;
    bool FPlaced = false;
};

// Moves Window so that it is centred over Over (a window), or on Window's screen when Over is null.
void CenterWindow(QWidget *Window, QWidget *Over);
