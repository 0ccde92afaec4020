#pragma once

#include "skin/SkinForm.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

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

// What the Settings dialog edits. The window reads the values from its settings file before the
// dialog opens and stores what the dialog gives back.
struct TSettingsValues
{
    QString OutputFolder;             // absolute; converted files go there
    bool ContinueAfterFailure = true; // a file that fails does not end the run
    bool Notifications = true;        // a desktop notice when a run ends behind other windows
    int FilesAtOnce = 0;              // files a run converts at once (0: chosen for the machine)
};

// The "Settings" dialog: the output folder, how a run goes on after a failed file, the desktop
// notice at the end of a run, how many files a run converts at once, and the colour theme. There is no OK or Cancel:
// the theme follows the hue bar half a second after the user stops moving it ("ColorTimer"), a change still waiting is
// applied when the dialog closes, and the theme stays after it; the other values are read back
// with Values() when the dialog has closed. An output folder that is not absolute is not taken:
// the field returns to the folder before and a hint says why.
class TSettingsDialog : public TSkinDialog
{
    Q_OBJECT
public:
    static constexpr int ColorDelayMs = 500;
    static constexpr int MaxFilesAtOnce = 8;

    explicit TSettingsDialog(QWidget *Parent = nullptr);
    ~TSettingsDialog() override;

    void SetValues(const TSettingsValues &Values);
    TSettingsValues Values() const;
    // Adds Line under the settings (the window adds what lives outside the skin, such as the state
    // of its download helper); the dialog owns it.
    void AddLine(QWidget *Line);

    THueBar *HuePicker() const { return FColors; }
    QFrame *ColorPanel() const { return pnlColor; }
    QLineEdit *OutputFolderEdit() const { return edOutputFolder; }
    QCheckBox *ContinueBox() const { return cbContinue; }
    QCheckBox *NotificationsBox() const { return cbNotify; }
    // "Automatic", then 1 to MaxFilesAtOnce.
    QComboBox *FilesAtOnceBox() const { return cbFilesAtOnce; }
    // The hue the dialog last applied (or found applied when it opened; -1: no theme).
    int LastHue() const { return FLastHue; }
    // Whether a chosen hue waits for the timer.
    bool ChangePending() const { return FTimerHandle != 0; }

    // The hue bar takes the focus when the dialog shows (opened for the theme); otherwise the
    // output folder does.
    bool StartAtHue = false;
    // The folder chooser of the "Browse" button (returns the folder chosen; empty: cancelled);
    // tests replace it.
    std::function<QString(const QString &Current)> OnChooseFolder;

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;

private:
    void ColorsChange(int Hue);
    void ColorTimer(void *Sender);
    void ApplyHue(int Hue);
    void TakeFolder(const QString &Text);
    void Retranslate();

    QLabel *lbOutputFolder = nullptr;
    QLineEdit *edOutputFolder = nullptr;
    QPushButton *bnBrowse = nullptr;
    QLabel *lbFolderHint = nullptr;
    QCheckBox *cbContinue = nullptr;
    QCheckBox *cbNotify = nullptr;
    QLabel *lbFilesAtOnce = nullptr;
    QComboBox *cbFilesAtOnce = nullptr;
    QLabel *lbHue = nullptr;
    QLabel *lbHueNote = nullptr;
    QPushButton *bnClose = nullptr;
    QVBoxLayout *FLines = nullptr;
    QFrame *pnlColor = nullptr;
    THueBar *FColors = nullptr;
    QString FFolder;    // the last folder taken
    int FLastSat = 240; // kept from the saturation picker of old; the dialog applies Sat -1
    int FLastHue = -1;
    quint32 FTimerHandle = 0;
    bool FBound = false;
};
