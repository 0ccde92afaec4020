#pragma once

#include "skin/SkinForm.h"

#include <QImage>
#include <QWidget>

class QFrame;

// A horizontal hue bar: the theme colours of every hue from 0 to 359 degrees left to right,
// with a rectangular mark on the chosen hue. Mouse (click or drag) and keys (arrows one degree,
// Page Up/Down fifteen, Home/End the ends) choose the hue.
class THueBar : public QWidget
{
    Q_OBJECT
public:
    explicit THueBar(QWidget *Parent = nullptr);

    int Hue() const { return FHue; }
    // Sets the hue (clamped to 0..359) without emitting Changed.
    void SetHue(int Hue);
    // The hue under x (widget coordinates), clamped to the bar.
    int HueAt(int X) const;

signals:
    // The user moved the mark.
    void Changed(int Hue);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void UserSet(int Hue);
    QRect BarRect() const;
    int XOf(int Hue) const;

    int FHue = 0;
    QImage FStrip; // the hue strip for the current size
};

// The "Color theme" dialog. There is no OK or Cancel: the theme follows the bar half a second
// after the user stops moving it ("ColorTimer"), a change still waiting is applied when the
// dialog closes, and the theme stays after it.
class TSettingsDialog : public TSkinDialog
{
    Q_OBJECT
public:
    static constexpr int ColorDelayMs = 500;

    explicit TSettingsDialog(QWidget *Parent = nullptr);
    ~TSettingsDialog() override;

    THueBar *HuePicker() const { return FColors; }
    QFrame *ColorPanel() const { return pnlColor; }
    // The hue the dialog last applied (or found applied when it opened; -1: no theme).
    int LastHue() const { return FLastHue; }
    // Whether a chosen hue waits for the timer.
    bool ChangePending() const { return FTimerHandle != 0; }

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    void ColorsChange(int Hue);
    void ColorTimer(void *Sender);
    void ApplyHue(int Hue);

    QFrame *pnlColor = nullptr;
    THueBar *FColors = nullptr;
    int FLastSat = 240; // kept from the saturation picker of old; the dialog applies Sat -1
    int FLastHue = -1;
    quint32 FTimerHandle = 0;
    bool FBound = false;
};
