/*
 * Lays out the file list pages. One panel, holding the film view, the round add button and the
 * help frame, moves between the add page's scroll box and the convert page's. EnterAddMode and
 * EnterConvertMode set the view's flags, move the panel with PlaceInto and reload the view. Layout
 * then sizes the panel, turns the scroll bar on when the panel outgrows its box, and places the
 * button and the help. UnreadableReason checks one record's file on disk, and MarkUnreadableRows
 * hands the reasons to the view.
 */
#include "main/FileArea.h"

#include "core/FileUtils.h"
#include "main/AddFileHelp.h"
#include "main/WebAddress.h"
#include "skin/SkinHub.h"
#include "skin/SkinStyle.h"
#include "skin/Texts.h"
#include "skin/WindowStyle.h"
#include "videostore/VideoFileStore.h"
#include "views/FilmView.h"
#include "views/PaintUtils.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <unistd.h>

namespace {

constexpr int AddButtonWidth = 109;
constexpr int AddButtonHeight = 110;
constexpr int HelpTop = 24;

QScrollArea *MakeBox(QWidget *Page, const char *Name, int Height)
{
    auto *Box = new QScrollArea(Page);
    Box->setObjectName(QString::fromLatin1(Name));
    Box->setFrameShape(QFrame::NoFrame);
    // The panel keeps the size Layout gives it; the box only scrolls it, and its bar stays off
    // until Layout finds the panel too tall.
    Box->setWidgetResizable(false);
    Box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Box->verticalScrollBar()->setSingleStep(16);
    Box->viewport()->setAutoFillBackground(false);
    Box->setGeometry(0, TFileArea::ListTop, TFileArea::PageWidth, Height);
    Box->setFocusPolicy(Qt::NoFocus); // Tab goes to the list inside
    return Box;
}

} // namespace

// ---- add button ----

TAddFileButton::TAddFileButton(QWidget *Parent) : QAbstractButton(Parent)
{
    setObjectName(QStringLiteral("btnAddFile"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void TAddFileButton::enterEvent(QEnterEvent *Event)
{
    FHot = true;
    update();
    QAbstractButton::enterEvent(Event);
}

void TAddFileButton::leaveEvent(QEvent *Event)
{
    FHot = false;
    update();
    QAbstractButton::leaveEvent(Event);
}

void TAddFileButton::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing, true);
    QColor Fill = ThemeColor(ListCaption);
    // Pressed darkens and hovering lightens by 12 percent; pressed wins when both hold.
    if (isDown())
        Fill = Fill.darker(112);
    else if (FHot)
        Fill = Fill.lighter(112);
    const int D = 88;
    // An 88-pixel circle centred in the button, one pixel lower while pressed.
    QRectF Circle((width() - D) / 2.0, (height() - D) / 2.0 + (isDown() ? 1 : 0), D, D);
    P.setPen(Qt::NoPen);
    P.setBrush(QColor(0, 0, 0, 28));
    // A faint shadow, two pixels lower, under the filled circle.
    P.drawEllipse(Circle.translated(0, 2));
    P.setBrush(Fill);
    P.drawEllipse(Circle);
    const int Side = 44;
    const QPixmap Art = SkinPixmap(QStringLiteral("add_files"), QSize(Side, Side), TArtState::Normal, Qt::white,
                                   devicePixelRatioF(), false);
    P.drawPixmap(QPointF(Circle.center().x() - Side / 2.0, Circle.center().y() - Side / 2.0), Art);
    if (hasFocus())
        DrawFocusRing(P, Circle.adjusted(-4, -4, 4, 4), ThemeColor(ListCaption), D / 2.0 + 4);
}

// ---- file area ----

TFileArea::TFileArea(QWidget *AddPage, QWidget *ConvertPage, TVideoFileStore *Store) : QObject(AddPage)
{
    lblListCaption = new TBevelLabel(AddPage, ThemeColor(TGlobalColorIndex::ListCaption), QString());
    lblListCaption->setGeometry(0, 6, PageWidth, 16);
    lblConvertCaption = new TBevelLabel(ConvertPage, ThemeColor(TGlobalColorIndex::ListCaption), QString());
    lblConvertCaption->setGeometry(0, 6, PageWidth, 16);

    sbAddFiles = MakeBox(AddPage, "sbAddFiles", AddBoxHeight);
    sbConvert = MakeBox(ConvertPage, "sbConvert", ConvertBoxHeight);

    // Made without a parent; PlaceInto gives it to the add box, and from then on it moves between
    // the boxes.
    pnlFiles = new QWidget;
    pnlFiles->setObjectName(QStringLiteral("pnlFiles"));
    pnlFiles->setAutoFillBackground(false); // the page's colour is painted under the box
    FView = new TFilmView(pnlFiles);
    FView->SetStore(Store);
    btnAddFile = new TAddFileButton(pnlFiles);
    FHelp = new TAddFileHelpFrame(pnlFiles);
    PlaceInto(sbAddFiles);
    connect(&SkinHub(), &TSkinHub::languageChanged, this, &TFileArea::Retranslate);
    connect(&SkinHub(), &TSkinHub::colorsChanged, this, &TFileArea::TakeThemeColors);
    Retranslate();
    TakeThemeColors();
}

void TFileArea::Retranslate()
{
    lblListCaption->SetCaption(TranslateText("Manager list"));
    lblConvertCaption->SetCaption(TranslateText("Convert list"));
    FHelp->Translate();
    PlaceHelp();
}

void TFileArea::PlaceHelp()
{
    // A hidden help frame is neither sized nor moved; Layout shows it and calls this again.
    if (!FHelp->isVisibleTo(pnlFiles))
        return;
    FHelp->AdjustImages();
    FHelp->move((pnlFiles->width() - FHelp->width()) / 2, HelpTop);
}

void TFileArea::TakeThemeColors()
{
    for (TBevelLabel *Caption : {lblListCaption, lblConvertCaption}) {
        Caption->SetWindowColor(SkinWindowColor());
        Caption->SetColor(ThemeColor(TGlobalColorIndex::ListCaption));
    }
}

QScrollArea *TFileArea::CurrentBox() const
{
    return FConvertMode ? sbConvert : sbAddFiles;
}

void TFileArea::PlaceInto(QScrollArea *Box)
{
    if (Box->widget() == pnlFiles)
        return;
    QScrollArea *Other = Box == sbAddFiles ? sbConvert : sbAddFiles;
    // The other box gives up the panel first so that only one box holds it; takeWidget does not
    // delete it.
    if (Other->widget() == pnlFiles)
        Other->takeWidget();
    Box->setWidget(pnlFiles);
    pnlFiles->setAutoFillBackground(false); // setWidget turns it on; the page colour shows through
    pnlFiles->show();
}

void TFileArea::EnterAddMode()
{
    FConvertMode = false;
    FView->SetShowButton(true);
    FView->SetMultiSelect(false);
    FView->SetIgnoreConverted(true);
    PlaceInto(sbAddFiles);
    FView->LoadData();
}

void TFileArea::EnterConvertMode()
{
    FConvertMode = true;
    FView->SetShowButton(false);
    FView->SetIgnoreConverted(false);
    PlaceInto(sbConvert);
    FView->LoadData();
    FView->SetMultiSelect(true);
}

void TFileArea::Layout()
{
    FView->setAccessibleName(TranslateText(FConvertMode ? "Convert list" : "Manager list"));
    QScrollArea *Box = CurrentBox();
    const int BoxHeight = FConvertMode ? ConvertBoxHeight : AddBoxHeight;
    const int ViewHeight = FView->ContentHeight();
    const bool Empty = FView->RowCount() == 0;
    int PanelHeight;
    if (FConvertMode)
        PanelHeight = std::max(BoxHeight, ViewHeight);
    else
        PanelHeight = std::max(BoxHeight, ViewHeight + AddButtonHeight - 1 + 10);
    // A bar is shown only when the panel is taller than its box, and then it narrows the panel by
    // its width.
    const bool Bar = PanelHeight > BoxHeight;
    Box->setVerticalScrollBarPolicy(Bar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int PanelWidth = PageWidth - (Bar ? Box->verticalScrollBar()->sizeHint().width() : 0);
    pnlFiles->resize(PanelWidth, PanelHeight);
    FView->setGeometry(0, 0, PanelWidth, ViewHeight);

    btnAddFile->setVisible(!FConvertMode);
    if (!FConvertMode)
        btnAddFile->setGeometry(PanelWidth / 2 - 55, PanelHeight - 5 - 109, AddButtonWidth, AddButtonHeight);

    // The help shows only for an empty list in add mode.
    FHelp->setVisible(Empty && !FConvertMode);
    PlaceHelp();
}

void TFileArea::ScrollRows(int Rows)
{
    QScrollBar *Bar = CurrentBox()->verticalScrollBar();
    // Negative Rows scroll up; the bar keeps its value within its range.
    Bar->setValue(Bar->value() + Rows * TFilmView::RowHeight);
}

void TFileArea::EnsureVisible(const QRect &Rect)
{
    const QRect InPanel = Rect.translated(FView->pos());
    // The rect moves from the view's coordinates to the panel's. Aiming at its centre with half
    // its height as margin brings the whole rect into view; the horizontal margin is 0.
    CurrentBox()->ensureVisible(InPanel.left(), InPanel.center().y(), 0, InPanel.height() / 2);
}

QString UnreadableReason(TVideoFileStore &Store, int RecNo)
{
    TMemData *Data = Store.Data();
    // Records are numbered from 1; a record out of range, and a file with nothing wrong, give an
    // empty reason. Causes are tried in order: gone, no permission, empty, no streams.
    if (RecNo < 1 || RecNo > Data->RecordCount())
        return QString();
    const auto Cell = [&](TField *Field) { return Data->CellValue(RecNo, Field->Index()); };
    const QString Path = Cell(Store.fieldFilePath()).toString();
    // Folder rows and web addresses, judged by the part before the first '>', have no file to
    // check.
    if (Cell(Store.fieldIsFolder()).toBool() || IsWebPageAddress(Path.section(u'>', 0, 0)))
        return QString();
    // By the name's bytes: a name that is not UTF-8 is a file like any other.
    if (!PathExists(Path))
        return TranslateText("the file is gone");
    if (PathIsFolder(Path))
        return QString();
    // access checks read permission for the process's real user.
    if (::access(PathBytes(Path).constData(), R_OK) != 0)
        return TranslateText("no permission to read it");
    if (PathFileSize(Path) == 0)
        return TranslateText("the file is empty");
    // Its information is read: no stream at all means a damaged file or no media file.
    if (Cell(Store.fieldIsLoaded()).toBool() && Cell(Store.FieldVideoCompression()).toString().isEmpty() &&
        Cell(Store.FieldAudioCompression()).toString().isEmpty() && Cell(Store.FieldVideoWidth()).toInt() <= 0)
        return TranslateText("no video or sound found in it");
    return QString();
}

void MarkUnreadableRows(TVideoFileStore &Store, TFilmView &View, int RecNo)
{
    // A positive RecNo updates that row alone.
    if (RecNo > 0) {
        View.SetUnreadable(RecNo, UnreadableReason(Store, RecNo));
        return;
    }
    const int Deleted = Store.fieldIsDeleted()->Index();
    // Otherwise every row not marked deleted is checked again; deleted rows keep whatever mark
    // they had.
    for (int R = 1; R <= Store.Data()->RecordCount(); ++R)
        if (!Store.Data()->CellValue(R, Deleted).toBool())
            View.SetUnreadable(R, UnreadableReason(Store, R));
}
