/*
 * Builds the main window's client by hand at fixed coordinates: a menu bar, a dark step bar with
 * three step buttons, a left page stack (add, edit, convert) and a right detail stack (player and
 * info panel, or options above a favorites bar). The constructor fixes the order: layout, list
 * wiring, file transfer, frames and convert run, then bus subscriptions, so the frames hear each
 * message before the window. FStep is the shown step; ClickStep and SetStep keep the buttons, both
 * stacks, the file area's mode and the title together. Bus file updates are batched into view
 * update brackets, and an application-wide filter handles Return on buttons and wheel scrolling.
 */
#include "main/MainForm.h"

#include "Options/OptionPages.h"
#include "Options/OptionsPanel.h"
#include "core/BusSubjects.h"
#include "core/FileUtils.h"
#include "core/MessageBusIntf.h"
#include "core/Timers.h"
#include "formats/UiGlue.h"
#include "formats/frFormats.h"
#include "main/ConvertRun.h"
#include "main/FileArea.h"
#include "main/FileTransfer.h"
#include "main/InfoPanel.h"
#include "main/StepButton.h"
#include "main/VersionCheck.h"
#include "main/YtDlpLine.h"
#include "project/dmVideo.h"
#include "skin/SettingsDlg.h"
#include "skin/SkinColors.h"
#include "skin/SkinHub.h"
#include "skin/SkinStyle.h"
#include "skin/Texts.h"
#include "skin/WindowStyle.h"
#include "skin/dmSkin.h"
#include "videostore/VideoFileStore.h"
#include "views/FilmView.h"
#include "views/VideoPlayerFrame.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

namespace {

// Geometry of the client (800 x 640).
constexpr int MenuHeight = 22;
// The gradient runs from y 22 to 121, leaving 6 pixels of background above the step pages at y
// 127.
constexpr int HeaderBottom = 127 - 6; // the dark step bar ends above the step pages
// In client coordinates: the left panel spans x 8 to 369 and y 127 to 584, the right panel x 400
// to 761 and y 104 to 585, both above the info button at y 592.
const QRect StepsRect(8, 127, 361, 457);
const QRect DetailRect(400, 104, 361, 481);
// The step buttons are 65 high, so from y 56 they end at 121, the bottom of the step bar.
constexpr int StepButtonTop = 56;
// The favorites bar takes the last 48 pixels of the edit detail page, leaving the options box 481
// - 48 = 433.
constexpr int FavHeight = 48;
// The info panel starts at y 481 - 235 = 246 of the file detail page; the player above it is 481 -
// 235 - 12 = 234 high.
constexpr int InfoHeight = 235;
// With 6 on each side the player is 361 - 12 = 349 wide; the same width is given to the store as
// its frame width.
constexpr int PlayerMargin = 6;

// Scroll amounts: the formats box moves by 68, the options box by 64 per wheel notch.
constexpr int FormatsLargeChange = 68;
// RouteWheel moves the matching scroll bar by these amounts for each 120 units of wheel delta.
constexpr int OptionsLargeChange = 64;

// The inner frame keeps its own size (not resizable) and the box scrolls only vertically.
QScrollArea *MakeScrollBox(QWidget *Parent, const char *Name, const QRect &Geometry)
{
    auto *Box = new QScrollArea(Parent);
    Box->setObjectName(QString::fromLatin1(Name));
    Box->setFrameShape(QFrame::NoFrame);
    Box->setWidgetResizable(false);
    Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Box->verticalScrollBar()->setSingleStep(16);
    // No fill on the viewport, so the panel painted by the client shows through the box.
    Box->viewport()->setAutoFillBackground(false);
    Box->setGeometry(Geometry);
    Box->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls inside
    return Box;
}

// The place of the preview player: an empty dark screen until the player is installed.
class TPlayerHost : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Paints a rounded dark screen of radius 8; an installed player frame covers the whole host.
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath Screen;
        Screen.addRoundedRect(QRectF(rect()), 8, 8);
        P.fillPath(Screen, WindowColors::Chrome);
    }
};

// The window's client: paints the step bar and the panels under the pages.
class TMainClient : public QWidget
{
public:
    // Painting is handed to the callback so the window draws with its own state, such as the step
    // title.
    TMainClient(QWidget *Parent, std::function<void(QPainter &)> Paint) : QWidget(Parent), FPaint(std::move(Paint))
    {
        setObjectName(QStringLiteral("MainClient"));
        setGeometry(0, 0, TMainForm::ClientWidth, TMainForm::ClientHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        FPaint(P);
    }

private:
    std::function<void(QPainter &)> FPaint;
};

} // namespace

TMainForm::TMainForm(TVideoProjectData *Project, QWidget *Parent) : TSkinForm(Parent), FProject(Project)
{
    // The timer is shared into the lambda so Clock keeps working for the window's life; it gives
    // milliseconds since construction, which FilesUpdate compares with FBracketStart.
    auto Elapsed = std::make_shared<QElapsedTimer>();
    Elapsed->start();
    Clock = [Elapsed] { return Elapsed->elapsed(); };

    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Tarsier Video Converter"));
    // The client must exist before the Build methods, which all parent their widgets to it.
    FClient = new TMainClient(ClientArea(), [this](QPainter &P) { PaintClient(P); });

    // Creation order: layout, list, frames of the other parts, then the bus subscriptions, so
    // that the frames hear every message before the window does.
    BuildMenu();
    BuildHeader();
    BuildStepPages();
    BuildDetailPages();

    TFilmView *V = View();
    // Each reload of the list reruns UpdateFileArea, which recomputes the step buttons and the
    // convert button.
    V->OnLoadData = [this](TFilmView *) { UpdateFileArea(); };
    connect(V, &TFilmView::FocusChanged, this, &TMainForm::ViewFocusChanged);
    // Only a real record (RecNo above zero) asks for playback, and only when a bus exists.
    connect(V, &TFilmView::RowDoubleClicked, this, [](int RecNo) {
        if (RecNo > 0 && MessageBus)
            MessageBus->Publish(BusSubject::ViewFilePlay, RecNo);
    });
    connect(V, &TFilmView::EnsureVisibleRequested, this, [this](const QRect &R) { FFileArea->EnsureVisible(R); });
    // Adding files by dialog and drop, dragging them out; owned by the window.
    FFileTransfer = new TFileTransfer(this, FProject, FFileArea, MainMenuBar);
    // A changed list reloads the view, which in turn calls OnLoadData and so UpdateFileArea.
    connect(FFileTransfer, &TFileTransfer::ListChanged, this, [this] { View()->LoadData(); });

    // CreateFrames needs FPlayerHost and bnAddFavorite from BuildDetailPages, and the convert run
    // needs the player frame it creates.
    CreateFrames();
    FConvertRun =
        new TConvertRun(this, FProject, {V, btnConvert, FPlayerHost, FVideoFrame, FFileTransfer->WebAddresses()});
    new TYtDlpOffer(FConvertRun, this);
    // Any state other than Idle counts as running and locks the steps and settings.
    connect(FConvertRun, &TConvertRun::StateChanged, this,
            [this] { SetRunning(FConvertRun->State() != TConvertRun::TState::Idle); });
    FProject->Store()->SetFrameWidth(DetailRect.width() - 2 * PlayerMargin);
    // Shortcuts and tab order come after the frames, since both refer to the formats, options and
    // player frames.
    BuildShortcuts();
    SetTabOrder();

    if (MessageBus) {
        MessageBus->Subscribe(BusSubject::FilesFileUpdate, TMessageBusClientEvent(this, &TMainForm::FilesUpdate));
        MessageBus->Subscribe(QStringList{BusSubject::VideoRequestNext, BusSubject::VideoRequestPrev},
                              TMessageBusClientEvent(this, &TMainForm::RequestNextPrev));
    }
    connect(&SkinHub(), &TSkinHub::colorsChanged, this, &TMainForm::ApplyColors);
    connect(&SkinHub(), &TSkinHub::languageChanged, this, &TMainForm::Retranslate);

    // The Build methods leave every text empty; Retranslate fills them before the window is shown.
    Retranslate();
    ShowFileInfo(0);
    FDesktop = FProject->LoadDesktopSettings();
    // A negative stored hue means no colours were stored, so the skin keeps its own.
    if (SkinData) {
        SkinData->SetMainForm(this);
        if (FDesktop.Hue >= 0)
            SkinData->ChangeColors(FDesktop.Hue, FDesktop.Sat); // every part recolours itself
    }
    ApplyColors();
    // The start state is set directly: add mode, step 0 checked, first page of each stack.
    FFileArea->EnterAddMode();
    FStepButtons[0]->setChecked(true);
    pgSteps->setCurrentIndex(0);
    pgDetail->setCurrentIndex(0);
    UpdateStepTitle();
    // Installed on the whole application so eventFilter sees key and wheel events of every child;
    // the destructor removes it.
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm()
{
    // Set first so that UpdateFileArea returns at once while the run and the frames are torn down.
    FDestroying = true;
    delete FConvertRun; // waits for a run still going
    qApp->removeEventFilter(this);
    if (MessageBus)
        MessageBus->Unsubscribe(static_cast<void *>(this));
    if (Timers)
        Timers->DelTimers(this);
    // Cleared so a later reload of the list no longer calls into this window.
    View()->OnLoadData = nullptr;
}

// Valid only after BuildStepPages has created the file area.
TFilmView *TMainForm::View() const
{
    return FFileArea->View();
}

// ---- building ----

void TMainForm::BuildMenu()
{
    // Not native, so the menu stays inside the client as the top 22-pixel strip.
    MainMenuBar = new QMenuBar(FClient);
    MainMenuBar->setObjectName(QStringLiteral("MainMenuBar"));
    MainMenuBar->setNativeMenuBar(false);
    MainMenuBar->setGeometry(0, 0, ClientWidth, MenuHeight);

    // Menu texts are set by Retranslate.
    miSettings = MainMenuBar->addAction(QString());
    miSettings->setObjectName(QStringLiteral("miSettings"));
    connect(miSettings, &QAction::triggered, this, [this] { OpenSettings(false); });
    miLanguage = MainMenuBar->addMenu(QString());
    miLanguage->setObjectName(QStringLiteral("miLanguage"));
    miTheme = MainMenuBar->addAction(QString());
    miTheme->setObjectName(QStringLiteral("miTheme"));
    // A theme dialog hook takes precedence; otherwise the settings dialog opens on its theme part.
    connect(miTheme, &QAction::triggered, this, [this] {
        if (OnThemeDialog)
            OnThemeDialog();
        else
            OpenSettings(true);
    });
    miHowToUse = MainMenuBar->addAction(QString());
    miHowToUse->setObjectName(QStringLiteral("miHowToUse"));
    // A hook takes precedence; otherwise the vendor site's support page for "en" opens, and
    // nothing happens when the site is empty.
    connect(miHowToUse, &QAction::triggered, this, [this] {
        if (OnHowToUse) {
            OnHowToUse();
            return;
        }
        const QString Language = QStringLiteral("en");
        if (!VendorSite().isEmpty())
            FProject->FireURL(VendorSite() + QStringLiteral("/") + Language + QStringLiteral("/support/"));
    });
    miAbout = MainMenuBar->addMenu(QString());
    miAbout->setObjectName(QStringLiteral("Item31"));
    miHome = miAbout->addAction(QString());
    // The vendor's address is a build setting (empty: no home page to open).
    miHome->setEnabled(!VendorSite().isEmpty());
    connect(miHome, &QAction::triggered, this, [] {
        if (!VendorSite().isEmpty())
            ShellOpen(VendorSite());
    });
    miCheckNewVersion = miAbout->addAction(QString());
    // A hook takes precedence, else the vendor site opens; with neither the item does nothing.
    connect(miCheckNewVersion, &QAction::triggered, this, [this] {
        if (OnCheckNewVersion)
            OnCheckNewVersion();
        else if (!VendorSite().isEmpty())
            FProject->FireURL(VendorSite());
    });
    miAbout->addSeparator();
    miAboutTVC = miAbout->addAction(QString());
    connect(miAboutTVC, &QAction::triggered, this, [this] {
        if (OnAboutDialog)
            OnAboutDialog();
    });
}

void TMainForm::BuildHeader()
{
    // Both tables are indexed by step number, the same index used for the page stacks.
    const char *const Names[3] = {"btnFirst", "btnSecond", "btnThird"};
    const TStepButton::TSymbol Symbols[3] = {TStepButton::TSymbol::Add, TStepButton::TSymbol::Edit,
                                             TStepButton::TSymbol::Convert};
    // No button group: a group lets Tab reach only its checked button. The window keeps one
    // step checked itself, and a click on the shown step changes nothing.
    for (int I = 0; I < 3; ++I) {
        FStepButtons[I] = new TStepButton(FClient, Symbols[I]);
        FStepButtons[I]->setObjectName(QString::fromLatin1(Names[I]));
        // x is 8, 64 and 120: 49 wide with 7 pixels between buttons.
        FStepButtons[I]->setGeometry(8 + 56 * I, StepButtonTop, 49, 65);
        // A click toggles the button's check itself, so after ClickStep (which may refuse) the
        // loop checks only FStep's button again.
        connect(FStepButtons[I], &QAbstractButton::clicked, this, [this, I] {
            ClickStep(I);
            for (int J = 0; J < 3; ++J)
                FStepButtons[J]->setChecked(J == FStep);
        });
    }

    InfoButton = new QPushButton(FClient);
    InfoButton->setObjectName(QStringLiteral("InfoButton"));
    // 129 is the minimum width; Retranslate widens the button for longer texts.
    InfoButton->setGeometry(8, 592, 129, 33);
    InfoButton->setCursor(Qt::PointingHandCursor);
}

void TMainForm::BuildStepPages()
{
    pgSteps = new QStackedWidget(FClient);
    pgSteps->setObjectName(QStringLiteral("pgSteps"));
    pgSteps->setGeometry(StepsRect);
    // The pages are added in step order, so setCurrentIndex(FStep) shows the step's page.
    auto *AddPage = new QWidget;
    AddPage->setObjectName(QStringLiteral("AddFileTabSheet"));
    auto *EditPage = new QWidget;
    EditPage->setObjectName(QStringLiteral("EditTabSheet"));
    auto *ConvertPage = new QWidget;
    ConvertPage->setObjectName(QStringLiteral("ConvertTabSheet"));
    pgSteps->addWidget(AddPage);
    pgSteps->addWidget(EditPage);
    pgSteps->addWidget(ConvertPage);

    // The file area spans the add and convert pages; EnterAddMode and EnterConvertMode move it
    // between them.
    FFileArea = new TFileArea(AddPage, ConvertPage, FProject->Store());

    sbFormats = MakeScrollBox(EditPage, "sbFormats", QRect(0, 0, StepsRect.width(), StepsRect.height()));

    btnConvert = new QPushButton(ConvertPage);
    btnConvert->setObjectName(QStringLiteral("btnConvert"));
    // At the bottom of the convert page: y is 457 minus the button height, 359 wide from x 1.
    btnConvert->setGeometry(1, StepsRect.height() - TFileArea::ConvertButtonHeight, 359,
                            TFileArea::ConvertButtonHeight);
    btnConvert->setCursor(Qt::PointingHandCursor);
    btnConvert->setDefault(true);
}

void TMainForm::BuildDetailPages()
{
    pgDetail = new QStackedWidget(FClient);
    pgDetail->setObjectName(QStringLiteral("pgDetail"));
    pgDetail->setGeometry(DetailRect);

    // Detail index 0 (player and info) serves steps 0 and 2, index 1 (options) serves step 1.
    auto *FilePage = new QWidget;
    FilePage->setObjectName(QStringLiteral("tsDetailFile"));
    auto *EditPage = new QWidget;
    EditPage->setObjectName(QStringLiteral("tsEdit"));
    pgDetail->addWidget(FilePage);
    pgDetail->addWidget(EditPage);

    FPlayerHost = new TPlayerHost(FilePage);
    FPlayerHost->setObjectName(QStringLiteral("VideoFrameHost"));
    // The player host is placed at 6,6 and is 349 by 234.
    FPlayerHost->setGeometry(PlayerMargin, PlayerMargin, DetailRect.width() - 2 * PlayerMargin,
                             DetailRect.height() - InfoHeight - 2 * PlayerMargin);
    pnlInfo = new TInfoPanel(FilePage, FProject->Store());
    // The info panel starts at y 246, under the player.
    pnlInfo->move(1, DetailRect.height() - InfoHeight);
    connect(pnlInfo, &TInfoPanel::OpenFolderClicked, this,
            [this] { OpenConvertedFolder(this, FProject->ConvertPath()); });

    sbOptions = MakeScrollBox(EditPage, "sbOptions", QRect(0, 0, DetailRect.width(), DetailRect.height() - FavHeight));
    pnFav = new QWidget(EditPage);
    pnFav->setObjectName(QStringLiteral("pnFav"));
    pnFav->setGeometry(0, DetailRect.height() - FavHeight, DetailRect.width(), FavHeight);
    bnAddFavorite = new QPushButton(pnFav);
    bnAddFavorite->setObjectName(QStringLiteral("bnAddFavorite"));
    // Centred in the bar: x = (361 - 221) / 2 = 70, y = (48 - 25) / 2 = 11 with integer division.
    bnAddFavorite->setGeometry((DetailRect.width() - 221) / 2, (FavHeight - 25) / 2, 221, 25);
    bnAddFavorite->setCursor(Qt::PointingHandCursor);
}

void TMainForm::CreateFrames()
{
    // The player, the formats frame and the options frame are created here, before the window
    // subscribes on the bus: construct each and hand it to its Install method.
    InstallPlayerFrame(FVideoFrame = new TVideoPlayerFrame(nullptr, FProject->Store()));
    // The "Edit" step: a format, device or favorite click rebuilds the option pages. Both check
    // their sections of the description document here, so a bad one ends the start-up.
    auto *Formats = FFormats = new TFormatsFrame(FProject);
    auto *Options = new TOptionsPanel(FProject);
    // Each format change rebuilds the option pages.
    connect(Formats, &TFormatsFrame::FormatChange, Options, &TOptionsPanel::BuildOptions);
    connect(bnAddFavorite, &QPushButton::clicked, Formats,
            [Formats] { EditUi::Guard(Formats, [Formats] { Formats->AddFavoriteClick(); }); });
    // Both are built before they are installed, so adjustSize in the Install methods sees their
    // content.
    Formats->Build();
    Options->BuildOptions();
    InstallFormatsFrame(Formats);
    InstallOptionsFrame(Options);
}

void TMainForm::InstallPlayerFrame(QWidget *Frame)
{
    Frame->setParent(FPlayerHost);
    Frame->setGeometry(FPlayerHost->rect());
    Frame->show();
}

void TMainForm::InstallFormatsFrame(QWidget *Frame)
{
    // A fixed width of 340 inside the 361-wide box keeps the frame within the box, which scrolls
    // only vertically.
    Frame->setFixedWidth(340);
    if (Frame->height() <= 0 || Frame->height() == 480) // never sized: take its own wish
        Frame->adjustSize();
    sbFormats->setWidget(Frame);
}

void TMainForm::InstallOptionsFrame(QWidget *Frame)
{
    Frame->setFixedWidth(340);
    if (Frame->height() <= 0 || Frame->height() == 480)
        Frame->adjustSize();
    sbOptions->setWidget(Frame);
}

// The keys of the window. Each works from anywhere in the window; a focused text field keeps
// its own keys, and the list takes Delete and Return for its rows.
void TMainForm::BuildShortcuts()
{
    // Each shortcut works anywhere in the window and is returned so the Escape key can be kept.
    auto Key = [this](const QKeySequence &Keys, auto Slot) {
        auto *Shortcut = new QShortcut(Keys, this);
        Shortcut->setContext(Qt::WindowShortcut);
        connect(Shortcut, &QShortcut::activated, this, Slot);
        return Shortcut;
    };
    // Adding files is refused during a run.
    Key(QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (!FRunning)
            FFileTransfer->AddWithDialog();
    });
    for (int I = 0; I < 3; ++I)
        Key(QKeySequence(Qt::CTRL | (Qt::Key_1 + I)), [this, I] { ClickStep(I); });
    // Clicks convert only when the switch to step 2 took effect and the button is enabled; with no
    // usable rows the convert step stays disabled and nothing happens.
    const auto Start = [this] {
        if (FRunning)
            return;
        ClickStep(2);
        if (FStep == 2 && btnConvert->isEnabled())
            btnConvert->click();
    };
    // Both the main Return key and the keypad Enter start the conversion.
    Key(QKeySequence(Qt::CTRL | Qt::Key_Return), Start);
    Key(QKeySequence(Qt::CTRL | Qt::Key_Enter), Start);
    // Only during a run, so that Escape still ends a removal gesture and closes boxes.
    FCancelKey = Key(QKeySequence(Qt::Key_Escape), [this] { FConvertRun->CancelClick(); });
    // SetRunning enables it for the duration of a run.
    FCancelKey->setEnabled(false);
}

// Tab walks the window in reading order: the steps, then the step's page (add buttons and the
// list, or the formats and devices, or the list and the convert button), then the right half.
void TMainForm::SetTabOrder()
{
    // The web address button is found by object name and skipped when absent, as are the formats
    // and options frames.
    QList<QWidget *> Chain{FStepButtons[0], FStepButtons[1], FStepButtons[2], FFileArea->AddButton()};
    if (QWidget *Web = FFileArea->FilesPanel()->findChild<QWidget *>(QStringLiteral("btnAddWebAddress")))
        Chain << Web;
    Chain << View();
    if (FFormats)
        Chain << FFormats;
    Chain << btnConvert;
    if (QWidget *Options = sbOptions->widget())
        Chain << Options;
    Chain << bnAddFavorite << FVideoFrame << pnlInfo << InfoButton;
    // Each widget is linked to the next, giving one chain from the step buttons to the info
    // button.
    for (int I = 1; I < Chain.size(); ++I)
        QWidget::setTabOrder(Chain[I - 1], Chain[I]);
}

// ---- settings ----

void TMainForm::OpenSettings(bool ThemeFirst)
{
    TSettingsDialog Dialog(this);
    Dialog.StartAtHue = ThemeFirst;
    // The dialog shows "continue after failure", the opposite of the run's flag; it is inverted
    // again when read back.
    TSettingsValues Start{FProject->ConvertPath(), !FConvertRun->StopAtFirstFailure(), FConvertRun->Notifications()};
    Start.FilesAtOnce = FConvertRun->FilesAtOnce();
    Dialog.SetValues(Start);
    auto *YtDlp = new TYtDlpLine;
    if (OnYtDlpLine)
        OnYtDlpLine(*YtDlp);
    Dialog.AddLine(YtDlp);
    // A hook replaces the modal exec; the values are read back in either case.
    if (OnSettingsDialog)
        OnSettingsDialog(Dialog);
    else
        Dialog.exec();
    const TSettingsValues Values = Dialog.Values();
    // An empty folder or the current one changes nothing; a new one is stored and the path pages
    // reload it.
    if (!Values.OutputFolder.isEmpty() && Values.OutputFolder != FProject->ConvertPath()) {
        FProject->SetConvertPath(Values.OutputFolder);
        DefaultConvertFolder = Values.OutputFolder;
        // The "Convert to" page shows the new folder.
        for (TOptionsPathFrame *Page : findChildren<TOptionsPathFrame *>())
            Page->Load();
    }
    FConvertRun->SetStopAtFirstFailure(!Values.ContinueAfterFailure);
    FConvertRun->SetNotifications(Values.Notifications);
    FConvertRun->SetFilesAtOnce(Values.FilesAtOnce);
    // Stores the colours too, since the dialog may have changed them.
    SaveDesktop();
}

void TMainForm::SaveDesktop()
{
    // The skin's current colours replace the loaded ones; without a skin the loaded values are
    // written back unchanged.
    if (SkinData) {
        FDesktop.Hue = SkinData->Hue();
        FDesktop.Sat = SkinData->Sat();
    }
    FProject->SaveDesktopSettings(FDesktop.Hue, FDesktop.Sat, FDesktop.Language);
}

// ---- texts and colours ----

void TMainForm::Retranslate()
{
    miSettings->setText(TranslateText("Settings"));
    miLanguage->setTitle(TranslateText("Language"));
    miTheme->setText(TranslateText("Theme"));
    miHowToUse->setText(TranslateText("&How to use"));
    miAbout->setTitle(TranslateText("&About"));
    miHome->setText(TranslateText("Home"));
    miCheckNewVersion->setText(TranslateText("Check new version"));
    miAboutTVC->setText(TranslateText("Tarsier Video Converter"));
    FStepButtons[0]->setText(TranslateText("Add file"));
    FStepButtons[1]->setText(TranslateText("Edit"));
    FStepButtons[2]->setText(TranslateText("Convert"));
    // Caption sizes are matched only after all three texts are set.
    TStepButton::MatchCaptionSizes({FStepButtons[0], FStepButtons[1], FStepButtons[2]});
    btnConvert->setText(TranslateText("Press to convert"));
    // The keys are shown in the tool tips of what they press.
    const auto WithKey = [](const QString &Text, const QKeySequence &Keys) {
        // Gives, for example, "Convert (Ctrl+3)" with the platform's key names.
        return QStringLiteral("%1 (%2)").arg(Text, Keys.toString(QKeySequence::NativeText));
    };
    for (int I = 0; I < 3; ++I)
        FStepButtons[I]->setToolTip(WithKey(FStepButtons[I]->text(), QKeySequence(Qt::CTRL | (Qt::Key_1 + I))));
    FFileArea->AddButton()->setToolTip(WithKey(TranslateText("Add video files"), QKeySequence(Qt::CTRL | Qt::Key_O)));
    FFileArea->AddButton()->setAccessibleName(TranslateText("Add video files"));
    FVideoFrame->setAccessibleName(TranslateText("Preview"));
    btnConvert->setToolTip(WithKey(btnConvert->text(), QKeySequence(Qt::CTRL | Qt::Key_Return)));
    InfoButton->setText(TranslateText("Information, tips"));
    // The button grows with a longer text (padding of the skin's buttons included) rather than cut it.
    InfoButton->setFixedWidth(std::max(129, InfoButton->fontMetrics().horizontalAdvance(InfoButton->text()) + 36));
    bnAddFavorite->setText(TranslateText("Add to Favorites"));
    UpdateStepTitle();
    UpdateFileArea();
}

void TMainForm::ApplyColors()
{
    // The list, the info panel and the file area take their theme colours and icons themselves. The boxes,
    // the files panel and the favorites panel are transparent: the window colour of the pages is
    // painted by the client under them.
    UpdatePictures();
    pnFav->update();
    FClient->update();
}

void TMainForm::UpdateStepTitle()
{
    // Stored as source texts and translated on every call, so a language switch changes the title.
    static const char *const Titles[3] = {SourceText("Step 1 of 3: add your video files"),
                                          SourceText("Step 2 of 3: choose a format"),
                                          SourceText("Step 3 of 3: convert")};
    // The clamp keeps the index inside the three titles.
    FStepTitle = TranslateText(Titles[std::clamp(FStep, 0, 2)]);
    // Repaints only the title strip: x 400, y 22, 361 wide and 104 - 22 = 82 high.
    FClient->update(QRect(DetailRect.left(), MenuHeight, DetailRect.width(), DetailRect.top() - MenuHeight));
}

void TMainForm::PaintClient(QPainter &P)
{
    P.fillRect(FClient->rect(), WindowColors::Background);
    // The dark step bar under the menu, with the product name and the step's title.
    QLinearGradient Bar(0, MenuHeight, 0, HeaderBottom);
    Bar.setColorAt(0, WindowColors::ChromeLight);
    Bar.setColorAt(1, WindowColors::Chrome);
    P.fillRect(QRect(0, MenuHeight, ClientWidth, HeaderBottom - MenuHeight), Bar);
    P.setPen(WindowColors::ChromeText);
    P.setFont(SkinFont(15, true));
    // The title sits at y 56, 40 high, left-aligned with the right panel.
    P.drawText(QRect(DetailRect.left(), MenuHeight + 34, DetailRect.width(), 40),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FStepTitle);
    // The step pages sit on panels of the window colour.
    P.setRenderHint(QPainter::Antialiasing, true);
    for (const QRect &R : {StepsRect, DetailRect}) {
        QPainterPath Panel;
        // Widened by half a pixel so the 1-pixel antialiased outline falls on the panel's edge.
        Panel.addRoundedRect(QRectF(R).adjusted(-0.5, -0.5, 0.5, 0.5), 8, 8);
        P.fillPath(Panel, SkinWindowColor());
        P.setPen(QPen(WindowColors::Hairline, 1));
        P.drawPath(Panel);
    }
}

void TMainForm::CloseForSession()
{
    // The run is told to stop before open boxes are rejected; the window closes here only when the
    // run is already idle.
    FConvertRun->StopForClose();
    // A box still open would keep the run's end (and the close) waiting.
    for (QWidget *W : QApplication::topLevelWidgets())
        if (auto *Box = qobject_cast<QDialog *>(W); Box && Box->isVisible())
            Box->reject();
    if (FConvertRun->State() == TConvertRun::TState::Idle)
        close();
}

void TMainForm::closeEvent(QCloseEvent *Event)
{
    // A refused close keeps the window open and saves nothing.
    if (!FConvertRun->QueryClose()) {
        Event->ignore();
        return;
    }
    SaveDesktop();
    TSkinForm::closeEvent(Event);
}

// The favorites icon in the theme.
void TMainForm::UpdatePictures()
{
    // A 16 by 16 icon in the list caption's base colour.
    bnAddFavorite->setIcon(
        SkinIcon(QStringLiteral("favorites"), QSize(16, 16), TGlobalColors::BaseColor(ListCaption), true));
}

// ---- steps ----

bool TMainForm::StepEnabled(int Index) const
{
    // The range check comes before the button array is read.
    return Index >= 0 && Index < 3 && FStepButtons[Index]->isEnabled();
}

void TMainForm::UpdateStepButtons()
{
    // The list of the add step leaves converted rows out; they still count for the convert
    // step, which holds their drag-out and the button that opens their folder.
    bool Open = false, Any = false;
    if (TVideoFileStore *Store = FProject->Store()) {
        TMemData *Data = Store->Data();
        const int Deleted = Store->fieldIsDeleted()->Index();
        const int Converted = Store->fieldIsConverted()->Index();
        for (int RecNo = 1; RecNo <= Data->RecordCount() && !Open; ++RecNo) {
            if (Data->CellValue(RecNo, Deleted).toBool())
                continue;
            Any = true;
            Open = !Data->CellValue(RecNo, Converted).toBool();
        }
    }
    // During a run only the convert step stays enabled, and the settings item is disabled.
    FStepButtons[0]->setEnabled(!FRunning);
    FStepButtons[1]->setEnabled(Open && !FRunning);
    FStepButtons[2]->setEnabled(Any || FRunning);
    miSettings->setEnabled(!FRunning);
}

void TMainForm::SetRunning(bool Value)
{
    FRunning = Value;
    // FCancelKey is null until BuildShortcuts has run.
    if (FCancelKey)
        FCancelKey->setEnabled(Value);
    UpdateStepButtons();
}

void TMainForm::ClickStep(int Index)
{
    // The shown step and disabled steps are ignored.
    if (Index == FStep || !StepEnabled(Index))
        return;
    switch (Index) {
    case 0:
        // The info panel is in convert mode for step 2 only.
        pnlInfo->SetConvertMode(false);
        SetStep(0);
        pgDetail->setCurrentIndex(0);
        break;
    case 1:
        SetStep(1);
        pgDetail->setCurrentIndex(1);
        break;
    case 2:
        pnlInfo->SetConvertMode(true);
        SetStep(2);
        pgDetail->setCurrentIndex(0);
        break;
    }
    for (int I = 0; I < 3; ++I)
        FStepButtons[I]->setChecked(I == FStep);
}

void TMainForm::SetStep(int Index)
{
    const int Old = FStep;
    FStep = Index;
    // Step 2 puts the file area in convert mode; leaving step 2 or going to step 0 puts it back in
    // add mode; going from 0 to 1 leaves it as it is.
    if (Index == 2)
        FFileArea->EnterConvertMode();
    else if (Old == 2 || Index == 0)
        FFileArea->EnterAddMode();
    pgSteps->setCurrentIndex(Index);
    UpdateStepTitle();
    UpdateFileArea();
}

void TMainForm::UpdateFileArea()
{
    // Skipped during destruction, when the store, view and run may already be gone.
    if (FDestroying)
        return;
    MarkUnreadableRows(*FProject->Store(), *View());
    FFileArea->Layout();
    UpdateStepButtons();
    if (FFormats)
        FFormats->UpdateWebTargets();
    // FFormats and FConvertRun are checked because this can run before they are created.
    if (FConvertRun)
        FConvertRun->UpdateConvertButton();
}

// ---- files ----

QStringList TMainForm::AddFiles(const QStringList &Paths)
{
    return FFileTransfer->AddPaths(Paths);
}

void TMainForm::ShowFileInfo(int RecNo)
{
    pnlInfo->ShowFileInfo(RecNo);
}

void TMainForm::ViewFocusChanged(int RecNo)
{
    ShowFileInfo(RecNo);
    if (MessageBus)
        MessageBus->Publish(BusSubject::ViewFileFocused, RecNo > 0 ? QVariant(RecNo) : QVariant());
}

// ---- bus and timers ----

void TMainForm::FilesUpdate(void *, const QString &, const QVariant &Data)
{
    TFilmView *V = View();
    const qint64 Now = Clock();
    // The first message opens a bracket; while messages keep coming it is closed and reopened once
    // a second, so messages at 0, 400 and 800 ms repaint at 1000 ms.
    if (!V->InUpdate()) {
        V->BeginUpdate();
        FBracketStart = Now;
    } else if (Now - FBracketStart >= 1000) {
        // Results keep coming: show what has arrived at least once a second.
        CloseUpdateBracket();
        V->BeginUpdate();
        FBracketStart = Now;
    }
    // The named timer ends the bracket 300 ms after messages stop, through FilesUpdateTimer.
    if (Timers)
        Timers->AddTimer(300, TNotifyEvent(this, &TMainForm::FilesUpdateTimer), QStringLiteral("files.update.timer"),
                         toReset);
    // A RecNo of zero or less skips row marking but still updates the view.
    const int RecNo = Data.toInt();
    if (RecNo > 0)
        MarkUnreadableRows(*FProject->Store(), *V, RecNo);
    V->UpdateRecord(RecNo);
    // The info panel follows only when the updated row is the focused one.
    if (RecNo > 0 && V->FocusedRecNo() == RecNo)
        ShowFileInfo(RecNo);
}

void TMainForm::FilesUpdateTimer(void *)
{
    CloseUpdateBracket();
}

void TMainForm::CloseUpdateBracket()
{
    TFilmView *V = View();
    // Does nothing when no bracket is open; each closed bracket is counted in FBurstRepaints.
    if (!V->InUpdate())
        return;
    V->EndUpdate();
    V->update();
    ++FBurstRepaints;
}

void TMainForm::RequestNextPrev(void *, const QString &Subject, const QVariant &)
{
    TFilmView *V = View();
    // Without a focused row the request is ignored.
    if (V->FocusedIndex() < 0)
        return;
    // A third subject part of "prev" moves back; any other moves forward.
    if (GetSubjectPart(Subject, 3) == QStringLiteral("prev"))
        V->FocusPrevious();
    else
        V->FocusNext();
}

// ---- mouse wheel ----

bool TMainForm::RouteWheel(const QPoint &Pos, int AngleDeltaY)
{
    QScrollBar *Target = nullptr;
    int Step = 0;
    // Steps 0 and 2 scroll the file list by one row per notch; step 1 scrolls the formats box by
    // 68.
    if (pgSteps->geometry().contains(Pos)) {
        if (FStep == 0 || FStep == 2) {
            Target = FFileArea->CurrentBox()->verticalScrollBar();
            Step = TFilmView::RowHeight;
        } else {
            Target = sbFormats->verticalScrollBar();
            Step = FormatsLargeChange;
        }
    } else if (pgDetail->currentIndex() == 1 && pgDetail->geometry().contains(Pos) &&
               sbOptions->verticalScrollBar()->isVisible()) {
        Target = sbOptions->verticalScrollBar();
        Step = OptionsLargeChange;
    }
    if (!Target)
        return false;
    // Partial deltas accumulate: three touchpad deltas of 40 make one notch at the third; -240
    // gives -2 notches and raises the value by twice Step. Integer division keeps the remainder's
    // sign.
    FWheelRest += AngleDeltaY;
    const int Notches = FWheelRest / 120;
    FWheelRest -= Notches * 120;
    if (Notches != 0)
        Target->setValue(Target->value() - Notches * Step);
    // True even with no whole notch, so the partial delta is not handed on to the widget.
    return true;
}

bool TMainForm::eventFilter(QObject *Watched, QEvent *Event)
{
    // Return presses the focused button, as Space does.
    if (Event->type() == QEvent::KeyPress && Watched->isWidgetType()) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        auto *Button = qobject_cast<QAbstractButton *>(Watched);
        if (Button && Button->window() == this && Button->hasFocus() && Button->isEnabled() &&
            (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
            (Key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Button->animateClick();
            return true;
        }
    }
    if (Event->type() == QEvent::Wheel && Watched->isWidgetType()) {
        auto *W = static_cast<QWidget *>(Watched);
        // Only wheels inside the client are routed, by the pointer's position mapped into client
        // coordinates.
        if (W == FClient || FClient->isAncestorOf(W)) {
            auto *Wheel = static_cast<QWheelEvent *>(Event);
            const QPoint Pos = FClient->mapFromGlobal(Wheel->globalPosition().toPoint());
            if (RouteWheel(Pos, Wheel->angleDelta().y())) {
                Event->accept();
                return true;
            }
        }
    }
    return TSkinForm::eventFilter(Watched, Event);
}
