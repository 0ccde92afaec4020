#pragma once

#include "project/dmVideo.h"
#include "skin/SkinForm.h"

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedWidget;
class TFileArea;
class TFileTransfer;
class TFormatsFrame;
class TFilmView;
class TConvertRun;
class TInfoPanel;
class TSettingsDialog;
class TStepButton;
class TVideoPlayerFrame;
class TVideoProjectData;
class TYtDlpLine;

// The program's main window: a three-step wizard ("Add file", "Edit", "Convert") on a fixed
// 800 x 640 client under the skinned caption. The left half shows the step's content (the file list on steps 0 and 2,
// the formats frame on step 1), the right half either the preview player above the information panel or the option
// panels above the favorites panel.
//
// The window's parts live in their own units: the file area (list, add button, help) in
// FileArea, the information panel in InfoPanel, the step buttons in StepButton, files in and
// out in FileTransfer, the conversion run in ConvertRun. Each part receives what it uses when
// it is made and answers by signals; the window keeps its parts to itself. UI thread.
class TMainForm : public TSkinForm
{
    Q_OBJECT

public:
    static constexpr int ClientWidth = 800;
    static constexpr int ClientHeight = 640;

    explicit TMainForm(TVideoProjectData *Project, QWidget *Parent = nullptr);
    ~TMainForm() override;

    // ---- steps ----
    int Step() const noexcept { return FStep; }
    // A click on step button Index: nothing when that step is already shown or not enabled.
    void ClickStep(int Index);
    bool StepEnabled(int Index) const;
    // A conversion run: while it exists steps 0 and 1 and the settings menu are disabled and
    // step 2 stays shown.
    bool Running() const noexcept { return FRunning; }
    void SetRunning(bool Value);

    // Lays the file area out for the current step and enables the steps by the list's rows.
    void UpdateFileArea();
    // Fills the information panel from row RecNo (below 1: clears it).
    void ShowFileInfo(int RecNo);
    // Takes the theme's colours for the window's own pictures (at creation and on every theme
    // change; the parts recolour themselves).
    void ApplyColors();
    // Retranslates the window's texts and lays the file area out again (on every language change,
    // after the parts retranslated themselves).
    void Retranslate();

    // Adds files and folders as a drop adds them (the file list's one rule) and reloads the
    // list; what could not be added is shown and returned.
    QStringList AddFiles(const QStringList &Paths);

    // Routes a wheel turn at Pos (coordinates of the 800 x 640 client, "MainClient") by the
    // rules of the window: the list or
    // the formats on the step pages, the options on the options page. Deltas smaller than a
    // notch (touchpads) are added up. True when the turn was used.
    bool RouteWheel(const QPoint &Pos, int AngleDeltaY);

    // How often the list was repainted after a burst of row updates.
    int BurstRepaints() const noexcept { return FBurstRepaints; }
    // The clock of the update bracket, in ms (tests replace it).
    std::function<qint64()> Clock;

    // The desktop settings read at creation; the theme and the language keep them current,
    // and they are written when the window closes.
    TDesktopSettings &Desktop() noexcept { return FDesktop; }

    // The Settings dialog (ThemeFirst: opened by "Theme", with the hue bar in focus), with the
    // yt-dlp line under its settings; what it gives back is stored in "desktop.xml" at once.
    void OpenSettings(bool ThemeFirst);
    // Puts the Settings' sound and size rules into the conversion properties.
    void ApplyRunSettings();
    // Tests answer the open Settings dialog here instead of the user (empty: it runs modally),
    // and replace the check of its yt-dlp line.
    std::function<void(TSettingsDialog &Dialog)> OnSettingsDialog;
    std::function<void(TYtDlpLine &Line)> OnYtDlpLine;

    // Called with the user's choices of the Theme and About menu entries; empty: nothing.
    std::function<void()> OnThemeDialog;
    std::function<void()> OnAboutDialog;
    std::function<void()> OnCheckNewVersion;
    // "How to use"; empty: the vendor's support page.
    std::function<void()> OnHowToUse;

    // The session ends (SIGTERM, SIGINT): closes without asking. Open boxes are answered with
    // Cancel, a run is stopped and cleaned up, and the window closes once it has ended.
    void CloseForSession();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    TFilmView *View() const;
    // Places where the frames of other units are installed (the window takes ownership).
    void InstallPlayerFrame(QWidget *Frame);
    void InstallFormatsFrame(QWidget *Frame);
    void InstallOptionsFrame(QWidget *Frame);

    void BuildMenu();
    void BuildShortcuts();
    void SetTabOrder();
    void BuildHeader();
    void BuildStepPages();
    void BuildDetailPages();
    void CreateFrames();
    void UpdateStepButtons();
    void SetStep(int Index);
    void UpdateStepTitle();
    void PaintClient(QPainter &P);
    void UpdatePictures();
    void SaveDesktop();

    // Bus and timer callbacks.
    void FilesUpdate(void *Sender, const QString &Subject, const QVariant &Data);
    void RequestNextPrev(void *Sender, const QString &Subject, const QVariant &Data);
    void FilesUpdateTimer(void *Sender);
    void CloseUpdateBracket();

    void ViewFocusChanged(int RecNo);

    TVideoProjectData *FProject;
    QWidget *FClient = nullptr;
    QMenuBar *MainMenuBar = nullptr;
    QAction *miSettings = nullptr;
    QMenu *miLanguage = nullptr;
    QMenu *miAbout = nullptr;
    QAction *miTheme = nullptr;
    QAction *miHowToUse = nullptr;
    QAction *miHome = nullptr;
    QAction *miCheckNewVersion = nullptr;
    QAction *miAboutTVC = nullptr;
    QShortcut *FCancelKey = nullptr; // Escape during a run
    TStepButton *FStepButtons[3] = {};
    QStackedWidget *pgSteps = nullptr;
    QScrollArea *sbFormats = nullptr;
    QPushButton *btnConvert = nullptr;
    QPushButton *InfoButton = nullptr;
    QStackedWidget *pgDetail = nullptr;
    QWidget *FPlayerHost = nullptr;
    TVideoPlayerFrame *FVideoFrame = nullptr;
    TInfoPanel *pnlInfo = nullptr;
    QScrollArea *sbOptions = nullptr;
    QWidget *pnFav = nullptr;
    QPushButton *bnAddFavorite = nullptr;
    TFileArea *FFileArea = nullptr;
    TConvertRun *FConvertRun = nullptr;     // conversion runs of the "Convert" step
    TFileTransfer *FFileTransfer = nullptr; // files in and out of the list
    TFormatsFrame *FFormats = nullptr;      // the "Edit" step's formats, in sbFormats

    TDesktopSettings FDesktop;
    int FStep = 0;
    bool FRunning = false;
    QString FStepTitle;
    qint64 FBracketStart = 0;
    int FBurstRepaints = 0;
    int FWheelRest = 0; // part of a notch not used yet
    bool FDestroying = false;
};
