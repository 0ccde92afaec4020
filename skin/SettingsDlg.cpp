/*
 * Builds the settings dialog: an output folder field with a browse button, run options, a
 * files-at-once choice, and a hue bar with a preview of the accent colours. THueBar emits Changed
 * only for changes made by the user. The preview follows every change at once, while the dialog,
 * connected on its first show, applies the theme through a timer after ColorDelayMs. Folder text
 * is taken only when it is an absolute path. done() commits a typed folder and a pending hue
 * before closing, and Retranslate refills every text when the language changes.
 */
#include "skin/SettingsDlg.h"

#include "core/FileUtils.h"
#include "core/Timers.h"
#include "skin/SkinColors.h"
#include "skin/SkinHub.h"
#include "skin/SkinStyle.h"
#include "skin/Texts.h"
#include "skin/dmSkin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {
constexpr int MarkWidth = 8;
constexpr int BarInset = 6; // room for the mark's ends inside the panel
} // namespace

THueBar::THueBar(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("HueBar"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

// Sets the hue without emitting Changed, for values coming from the program; out-of-range input is
// clamped to 0..359.
void THueBar::SetHue(int Hue)
{
    Hue = std::clamp(Hue, 0, 359);
    if (Hue != FHue) {
        FHue = Hue;
        update();
    }
}

// The path for user input (mouse, keys): clamps, then emits Changed only when the hue really
// moves, so repeated clicks on one spot signal once.
void THueBar::UserSet(int Hue)
{
    Hue = std::clamp(Hue, 0, 359);
    if (Hue == FHue)
        return;
    FHue = Hue;
    update();
    emit Changed(FHue);
}

QRect THueBar::BarRect() const
{
    return rect().adjusted(BarInset, BarInset, -BarInset, -BarInset);
}

// Maps a pixel column to a hue across the inset bar. With the 441-wide panel the bar spans X
// 6..434 (width 429): X = 220 gives 214 * 359 / 428 = 179. A bar one pixel wide or less returns 0,
// which also avoids a division by zero.
int THueBar::HueAt(int X) const
{
    const QRect R = BarRect();
    if (R.width() <= 1)
        return 0;
    return std::clamp((X - R.left()) * 359 / (R.width() - 1), 0, 359);
}

// The inverse of HueAt, rounding down: hue 179 gives 6 + 179 * 428 / 359 = 219, so a click and the
// mark it places differ by at most a pixel.
int THueBar::XOf(int Hue) const
{
    const QRect R = BarRect();
    return R.left() + Hue * (R.width() - 1) / 359;
}

void THueBar::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // The cached strip depends on the bar width; dropping it makes the next paint rebuild it.
    FStrip = QImage();
}

void THueBar::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    const QRect R = BarRect();
    // The strip is rebuilt only when its width no longer matches the bar, one pixel per column; at
    // least one column is kept, so QImage always gets a valid size.
    if (FStrip.width() != R.width()) {
        // Each column shows what the accent gold becomes at that hue, so the bar previews the theme.
        FStrip = QImage(std::max(1, R.width()), 1, QImage::Format_RGB32);
        for (int X = 0; X < FStrip.width(); ++X)
            FStrip.setPixel(X, 0, ReplaceHue(TGlobalColors::BaseColor(ListCaption), HueAt(R.left() + X)).rgb());
    }
    QPainterPath Clip;
    Clip.addRoundedRect(QRectF(R), 6, 6);
    P.save();
    P.setClipPath(Clip);
    // The one-row image is stretched over the bar's full height.
    P.drawImage(R, FStrip);
    // A soft light band across the top half gives the strip some depth.
    QLinearGradient Shine(R.topLeft(), R.bottomLeft());
    Shine.setColorAt(0, QColor(255, 255, 255, 70));
    Shine.setColorAt(0.5, QColor(255, 255, 255, 0));
    P.fillRect(R, Shine);
    P.restore();

    const int X = XOf(FHue);
    const QRectF Mark(X - MarkWidth / 2.0, 2.5, MarkWidth, height() - 5);
    P.setBrush(Qt::NoBrush);
    // A wide dark stroke with a narrow white stroke on top gives the mark an outline that shows on
    // both light and dark hues.
    P.setPen(QPen(QColor(30, 30, 30, 200), 4));
    P.drawRoundedRect(Mark, 3, 3);
    P.setPen(QPen(Qt::white, 2));
    P.drawRoundedRect(Mark, 3, 3);
}

void THueBar::mousePressEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton) {
        // Taking focus on click lets the arrow keys act on the bar right away.
        setFocus(Qt::MouseFocusReason);
        UserSet(HueAt(qRound(Event->position().x())));
    }
}

void THueBar::mouseMoveEvent(QMouseEvent *Event)
{
    // buttons() holds the buttons that are down during the move, so only a left-button drag
    // changes the hue.
    if (Event->buttons() & Qt::LeftButton)
        UserSet(HueAt(qRound(Event->position().x())));
}

void THueBar::keyPressEvent(QKeyEvent *Event)
{
    switch (Event->key()) {
    // Steps are clamped, not wrapped: Left at 0 stays at 0, and since UserSet sees no change,
    // nothing is emitted.
    case Qt::Key_Left:
        UserSet(FHue - 1);
        break;
    case Qt::Key_Right:
        UserSet(FHue + 1);
        break;
    case Qt::Key_PageDown:
        UserSet(FHue - 15);
        break;
    case Qt::Key_PageUp:
        UserSet(FHue + 15);
        break;
    case Qt::Key_Home:
        UserSet(0);
        break;
    case Qt::Key_End:
        UserSet(359);
        break;
    default:
        // Keys the bar does not use go to the base class unaccepted, so the dialog still gets Tab,
        // Escape and Enter.
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

// ---------------------------------------------------------------------------------------------

namespace {

// The lowered panel around the hue bar.
class TLoweredPanel : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing);
        const QRectF R = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        P.setPen(QColor(34, 33, 31));
        P.setBrush(QColor(44, 42, 39));
        P.drawRoundedRect(R, 10, 10);
        // The light edge at the bottom makes the panel read as sunk into the dialog.
        P.setPen(QColor(255, 255, 255, 28));
        P.drawLine(QPointF(10, R.bottom()), QPointF(R.right() - 10, R.bottom()));
    }
};

// The accent colours the bar's hue gives, shown at once while the theme itself follows after
// the delay: gold, light gold and the cream of the lists.
class THuePreview : public QWidget
{
public:
    explicit THuePreview(QWidget *Parent) : QWidget(Parent) { setObjectName(QStringLiteral("HuePreview")); }
    void SetHue(int Hue)
    {
        FHue = Hue;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter P(this);
        P.setRenderHint(QPainter::Antialiasing);
        const QColor Base[] = {TGlobalColors::BaseColor(ListCaption), TGlobalColors::BaseColor(OptionsBkgnd),
                               QColor::fromRgba(TGlobalColors::BaseWindowColor)};
        constexpr int Gap = 8;
        // Three equal swatches with two gaps: at width 441 each is (441 - 16) / 3 = 141 wide,
        // starting at 0.5, 149.5 and 298.5.
        const int W = (width() - 2 * Gap) / 3;
        for (int I = 0; I < 3; ++I) {
            const QRectF R(I * (W + Gap) + 0.5, 0.5, W - 1, height() - 1);
            P.setPen(QColor(34, 33, 31));
            // Each swatch is its base colour with only the hue replaced, the same transform the
            // bar's strip uses for the gold.
            P.setBrush(ReplaceHue(Base[I], FHue));
            P.drawRoundedRect(R, 8, 8);
        }
    }

private:
    int FHue = 0;
};

} // namespace

TSettingsDialog::TSettingsDialog(QWidget *Parent) : TSkinDialog(Parent)
{
    setObjectName(QStringLiteral("SettingsDialog"));
    setWindowIcon(SkinIcon(QStringLiteral("program"), QSize(16, 16), QColor(), false));
    setModal(true);
    auto *Column = new QVBoxLayout(ClientArea());
    Column->setContentsMargins(16, 10, 16, 12);
    Column->setSpacing(6);

    // Where converted files go.
    lbOutputFolder = new QLabel(ClientArea());
    lbOutputFolder->setTextFormat(Qt::PlainText);
    Column->addWidget(lbOutputFolder);
    auto *FolderRow = new QHBoxLayout;
    edOutputFolder = new QLineEdit(ClientArea());
    edOutputFolder->setObjectName(QStringLiteral("edOutputFolder"));
    lbOutputFolder->setBuddy(edOutputFolder);
    bnBrowse = new QPushButton(ClientArea());
    bnBrowse->setObjectName(QStringLiteral("bnBrowseOutputFolder"));
    FolderRow->addWidget(edOutputFolder, 1);
    FolderRow->addWidget(bnBrowse);
    Column->addLayout(FolderRow);
    lbFolderHint = new QLabel(ClientArea());
    lbFolderHint->setObjectName(QStringLiteral("lbFolderHint"));
    lbFolderHint->setTextFormat(Qt::PlainText);
    lbFolderHint->setWordWrap(true);
    lbFolderHint->hide();
    Column->addWidget(lbFolderHint);
    // Any text the user leaves goes through TakeFolder, which either takes it or restores the last
    // accepted folder.
    connect(edOutputFolder, &QLineEdit::editingFinished, this, [this] { TakeFolder(edOutputFolder->text()); });
    // The chooser is a replaceable function; this default opens a folder dialog started at the
    // current folder.
    OnChooseFolder = [this](const QString &Current) {
        return QFileDialog::getExistingDirectory(this, TranslateText("Output folder:"), Current);
    };
    connect(bnBrowse, &QPushButton::clicked, this, [this] {
        if (!OnChooseFolder)
            return;
        const QString Chosen = OnChooseFolder(FFolder);
        // An empty result (the chooser was cancelled) leaves the folder as it was.
        if (!Chosen.isEmpty())
            TakeFolder(Chosen);
    });

    // How a run goes.
    Column->addSpacing(6);
    cbContinue = new QCheckBox(ClientArea());
    cbContinue->setObjectName(QStringLiteral("cbContinueAfterFailure"));
    Column->addWidget(cbContinue);
    cbNotify = new QCheckBox(ClientArea());
    cbNotify->setObjectName(QStringLiteral("cbNotifications"));
    Column->addWidget(cbNotify);
    auto *FilesRow = new QHBoxLayout;
    lbFilesAtOnce = new QLabel(ClientArea());
    lbFilesAtOnce->setTextFormat(Qt::PlainText);
    cbFilesAtOnce = new QComboBox(ClientArea());
    cbFilesAtOnce->setObjectName(QStringLiteral("cbFilesAtOnce"));
    lbFilesAtOnce->setBuddy(cbFilesAtOnce);
    FilesRow->addWidget(lbFilesAtOnce);
    FilesRow->addWidget(cbFilesAtOnce);
    FilesRow->addStretch();
    Column->addLayout(FilesRow);

    // The colour theme.
    Column->addSpacing(6);
    lbHue = new QLabel(ClientArea());
    lbHue->setTextFormat(Qt::PlainText);
    Column->addWidget(lbHue);
    pnlColor = new TLoweredPanel(ClientArea());
    pnlColor->setObjectName(QStringLiteral("pnlColor"));
    pnlColor->setFixedSize(441, 65);
    Column->addWidget(pnlColor);
    FColors = new THueBar(pnlColor);
    // The bar fills the whole panel; its own inset keeps the strip and the mark's ends inside the
    // panel's rounded edge.
    FColors->setGeometry(pnlColor->rect());
    lbHue->setBuddy(FColors);
    // No theme yet: the mark stands on the hue of the untinted gold.
    int Hue = SkinData ? SkinData->Hue() : -1;
    if (Hue < 0) {
        int S, V;
        ColorToHsv(TGlobalColors::BaseColor(ListCaption), Hue, S, V);
    }
    // SetHue emits nothing, so this start value neither reaches the preview nor applies a theme.
    FColors->SetHue(Hue);
    auto *Preview = new THuePreview(ClientArea());
    Preview->setFixedSize(441, 44);
    Column->addWidget(Preview);
    Preview->SetHue(FColors->Hue());
    // The preview follows at once; the dialog's own reaction is connected only in showEvent.
    connect(FColors, &THueBar::Changed, Preview, &THuePreview::SetHue);
    lbHueNote = new QLabel(ClientArea());
    lbHueNote->setTextFormat(Qt::PlainText);
    lbHueNote->setWordWrap(true);
    Column->addWidget(lbHueNote);
    // Compared with the hue really applied, so that every other hue, 0 included, can be chosen.
    FLastHue = SkinData ? SkinData->Hue() : -1;

    // Lines the window adds, then the button that closes.
    FLines = new QVBoxLayout;
    FLines->setSpacing(6);
    Column->addLayout(FLines);
    auto *Buttons = new QHBoxLayout;
    Buttons->addStretch();
    bnClose = new QPushButton(ClientArea());
    bnClose->setObjectName(QStringLiteral("bnClose"));
    connect(bnClose, &QPushButton::clicked, this, &QDialog::accept);
    Buttons->addWidget(bnClose);
    Column->addSpacing(6);
    Column->addLayout(Buttons);
    ClientArea()->setMinimumWidth(473);

    // Retranslate also runs once here to give every widget its first text.
    connect(&SkinHub(), &TSkinHub::languageChanged, this, &TSettingsDialog::Retranslate);
    Retranslate();
}

void TSettingsDialog::Retranslate()
{
    setWindowTitle(TranslateText("Settings"));
    lbOutputFolder->setText(TranslateText("Output folder:"));
    bnBrowse->setText(TranslateText("Browse..."));
    bnBrowse->setAccessibleName(TranslateText("Choose the output folder"));
    lbFolderHint->setText(TranslateText("Enter a full path starting with \"/\"."));
    cbContinue->setText(TranslateText("Go on with the next file when a file fails"));
    cbNotify->setText(TranslateText("Notify me when converting ends while the window is in the background"));
    lbFilesAtOnce->setText(TranslateText("Files at once:"));
    cbFilesAtOnce->setAccessibleName(TranslateText("Files at once"));
    {
        // The index is read before the list is refilled, so the choice survives a language change;
        // on the first call the box is empty and currentIndex() is -1, hence the max with 0.
        const int Chosen = std::max(0, cbFilesAtOnce->currentIndex());
        // Blocking signals keeps clear() and the refill from reporting index changes that the user
        // never made.
        const QSignalBlocker Block(cbFilesAtOnce);
        cbFilesAtOnce->clear();
        // Index 0 means automatic and index N means N files, so the index itself is the stored
        // FilesAtOnce value.
        cbFilesAtOnce->addItem(TranslateText("Automatic"));
        for (int N = 1; N <= MaxFilesAtOnce; ++N)
            cbFilesAtOnce->addItem(QString::number(N));
        cbFilesAtOnce->setCurrentIndex(Chosen);
    }
    lbHue->setText(TranslateText("Hue"));
    FColors->setAccessibleName(TranslateText("Hue"));
    lbHueNote->setText(TranslateText("A new colour applies at once."));
    bnClose->setText(TranslateText("Close"));
}

void TSettingsDialog::SetValues(const TSettingsValues &Values)
{
    FFolder = Values.OutputFolder;
    edOutputFolder->setText(QDir::toNativeSeparators(FFolder));
    lbFolderHint->hide();
    cbContinue->setChecked(Values.ContinueAfterFailure);
    cbNotify->setChecked(Values.Notifications);
    // Clamped to the item range 0..MaxFilesAtOnce, so an out-of-range stored value still selects
    // an existing item.
    cbFilesAtOnce->setCurrentIndex(std::clamp(Values.FilesAtOnce, 0, int(MaxFilesAtOnce)));
}

TSettingsValues TSettingsDialog::Values() const
{
    TSettingsValues V;
    V.OutputFolder = FFolder;
    V.ContinueAfterFailure = cbContinue->isChecked();
    V.Notifications = cbNotify->isChecked();
    V.FilesAtOnce = std::max(0, cbFilesAtOnce->currentIndex());
    return V;
}

void TSettingsDialog::TakeFolder(const QString &Text)
{
    // Example: "  /home/x/../out  " is trimmed and cleaned to "/home/out", then stored as
    // "/home/out/". Empty or relative text is rejected, the hint shows, and the field returns to
    // the previous folder.
    const QString Folder = QDir::fromNativeSeparators(Text.trimmed());
    // A relative folder would follow whatever the current folder is: the one before stays.
    const bool Taken = !Folder.isEmpty() && QDir::isAbsolutePath(Folder);
    if (Taken)
        FFolder = IncludeTrailingSlash(QDir::cleanPath(Folder));
    lbFolderHint->setVisible(!Taken);
    // Blocked so that rewriting the field with the stored folder sends no signal to the field's
    // listeners.
    const QSignalBlocker Block(edOutputFolder);
    edOutputFolder->setText(QDir::toNativeSeparators(FFolder));
}

// Extra lines go into the client area below the colour note and above the Close button, in the
// order they are added.
void TSettingsDialog::AddLine(QWidget *Line)
{
    Line->setParent(ClientArea());
    FLines->addWidget(Line);
}

TSettingsDialog::~TSettingsDialog()
{
    // Removes the timers registered for this dialog, the pending colour timer among them.
    if (Timers)
        Timers->DelTimers(this);
}

void TSettingsDialog::showEvent(QShowEvent *Event)
{
    TSkinDialog::showEvent(Event);
    // Connected once only, however often the dialog is shown again.
    if (!FBound) {
        FBound = true;
        connect(FColors, &THueBar::Changed, this, &TSettingsDialog::ColorsChange);
    }
    if (StartAtHue)
        FColors->setFocus();
    else
        edOutputFolder->setFocus();
}

void TSettingsDialog::ColorsChange(int Hue)
{
    // A hue equal to the one already applied schedules nothing.
    if (Hue == FLastHue)
        return;
    // Without the shared timer service the hue is applied at once.
    if (!Timers) {
        ApplyHue(Hue);
        return;
    }
    // The handle is kept so that done() can see a colour change still waiting and cancel it.
    FTimerHandle = Timers->AddTimer(ColorDelayMs, TNotifyEvent(this, &TSettingsDialog::ColorTimer),
                                    QStringLiteral("ColorTimer"), toReset);
}

void TSettingsDialog::ColorTimer(void *)
{
    // Cleared first, so that done() no longer treats this change as pending.
    FTimerHandle = 0;
    // Applies the bar's hue at the time the timer fires, which may be newer than the hue that
    // started it.
    ApplyHue(FColors->Hue());
    // After the recolour the dialog is brought back to the front and made active.
    raise();
    activateWindow();
}

void TSettingsDialog::ApplyHue(int Hue)
{
    try {
        // FLastHue moves only when ChangeColors reports success, so a hue that failed is tried
        // again when it is chosen next.
        if (SkinData && SkinData->ChangeColors(Hue, -1))
            FLastHue = Hue;
    } catch (const std::exception &E) {
        // A timer callback: the error is shown here, it must not reach the event loop.
        SkinMessage(this, QString::fromUtf8(E.what()), mkError);
    }
}

void TSettingsDialog::done(int Result)
{
    // A folder typed but not yet left counts too.
    if (edOutputFolder->text() != QDir::toNativeSeparators(FFolder))
        TakeFolder(edOutputFolder->text());
    // A hue chosen less than half a second before closing is applied now, not lost.
    if (FTimerHandle != 0) {
        if (Timers)
            Timers->DelTimer(FTimerHandle);
        FTimerHandle = 0;
        // Applied only when it still differs from the hue last applied.
        if (FColors->Hue() != FLastHue)
            ApplyHue(FColors->Hue());
    }
    TSkinDialog::done(Result);
}
