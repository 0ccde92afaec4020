#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

// The skin data module: the colour theme, the program's fonts and the theme colour table.
// Created before every other module and window and destroyed after them (it creates and frees
// GlobalColors). UI thread only.
class TSkinData : public QObject
{
    Q_OBJECT
public:
    explicit TSkinData(QObject *Parent = nullptr);
    ~TSkinData() override;
    TSkinData(const TSkinData &) = delete;
    TSkinData &operator=(const TSkinData &) = delete;

    // Applies the theme hue (0..359) to the whole interface: the colour table, the skin's window
    // colour and the tinted artwork, always starting from the untinted colours, so applying a
    // hue twice equals applying it once. Painting of the main window is frozen for the change and
    // always resumed. Everyone learns of the change from the hub (TSkinHub::colorsChanged, then
    // "color.changed" on the bus). A hue outside 0..359 is refused: returns false and nothing
    // changes. Sat is stored only.
    bool ChangeColors(int Hue, int Sat);

    // Replaces the hue of every pixel of Png with the theme hue; nothing when no theme is set.
    // The picture becomes Format_ARGB32 whatever its format was; alpha is kept.
    void ChangePngColor(QImage &Png) const;

    // Paints a dialog's caption into R of Cnv: the window icon, then the window title, both
    // aligned to the bottom of R.
    void DialogPaintCaption(QWidget *Form, const QRect &R, QPainter &Cnv) const;

    // The theme hue in degrees, -1 when no theme was chosen; the saturation as passed, -1 none.
    int Hue() const { return FHue; }
    int Sat() const { return FSat; }
    // Counts theme changes; caches of tinted pictures key on it.
    int Generation() const { return FGeneration; }

    // The window whose painting is frozen while the theme changes (null: none).
    void SetMainForm(QWidget *Form) { FMainForm = Form; }
    QWidget *MainForm() const { return FMainForm; }

private:
    int FHue = -1;
    int FSat = -1;
    int FGeneration = 0;
    QPointer<QWidget> FMainForm;
};

// The program's skin data module; null before it is created and after it is destroyed.
extern TSkinData *SkinData;

// The caption painter of TSkinData::DialogPaintCaption, usable before the skin data module
// exists and after it is gone (an error box of start-up or shutdown still has its caption).
void PaintDialogCaption(QWidget *Form, const QRect &R, QPainter &Cnv);

// The skinned message box.
enum TMsgKind { mkWarning, mkError, mkInformation };
enum TMsgButtons { mbOK, mbOKCancel };
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

// Shows Text (plain text, never rich text) in a modal skinned box with the caption "Warning",
// "Error" or "Information" and the buttons OK or OK and Cancel; returns mrOk or mrCancel.
// Escape and the close button answer Cancel (OK when the box has only OK).
int SkinMessage(QWidget *Parent, const QString &Text, TMsgKind Kind, TMsgButtons Buttons = mbOK);

// The same box with buttons of the caller's texts (already translated, "&" marks the
// accelerator), left to right; returns the index of the pressed button. DefaultButton has the
// focus and answers Enter; Escape and the close button answer EscapeButton.
int SkinMessage(QWidget *Parent, const QString &Text, TMsgKind Kind, const QStringList &Buttons, int DefaultButton = 0,
                int EscapeButton = -1);

// The caption of the box for a kind of message.
QString SkinMessageCaption(TMsgKind Kind);
