/*
 * Draws the list of video rows held by a TVideoFileStore and handles its mouse, keyboard,
 * selection and screen reader access. The view keeps only a vector of nodes (RecNo and conversion
 * progress) parallel to a vector of selection flags, plus the indices of the focused, anchor and
 * hot rows; each paint reads the row's cells straight from the store by RecNo. Nodes are rebuilt
 * only by LoadData, so it must run after the store's rows change. TButtonControl turns a press and
 * release inside the right-hand strip of the hot row into a removal. Per-row failure and
 * unreadable messages and decoded thumbnails are kept in hashes keyed by RecNo. TBevelLabel draws
 * a centred caption between two fading rules.
 */
#include "views/FilmView.h"

#include "core/FileUtils.h"
#include "foundation/DayTime.h"
#include "skin/SkinHub.h"
#include "skin/SkinPaint.h"
#include "skin/SkinStyle.h"
#include "skin/Texts.h"
#include "skin/WindowStyle.h"
#include "videostore/VideoFileStore.h"
#include "views/PaintUtils.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Row layout in logical pixels from the row's top-left corner: name at y 10, text from x 80,
// second line at y 40 with its icons at y 42, and the thumbnail box at (8, 6) with corners of
// radius 8.
constexpr int NameTop = 10;
constexpr int TextLeft = 80;
constexpr int SecondLineTop = 40;
// The mark of a failed row.
constexpr int FailureMarkWidth = 5;
// Used both for the mark bar at the row's left edge and for the cause text.
const QColor FailureColor(204, 32, 32);
constexpr int IconTop = 42;
constexpr int ThumbLeft = 8;
constexpr int ThumbTop = 6;
constexpr int ThumbRadius = 8;
// Least space between the items of the second line, so that they never read as one text.
constexpr int ItemGap = 12;

// A pixmap made for a denser screen lays out at its logical size: 32 x 32 device pixels at ratio 2
// take 16 x 16.
QSizeF LogicalSize(const QPixmap &Pixmap)
{
    return Pixmap.deviceIndependentSize();
}

} // namespace

// ---- remove button ----

bool TButtonControl::InBucket() const
{
    // True only when a row is hot, the bucket icon exists, and the mouse lies in the rightmost
    // BucketWidth pixels of that hot row.
    const TFilmView &V = *FOwner;
    if (V.FHot < 0 || V.FColors.Bucket.isNull())
        return false;
    QRect Strip = V.RowRect(V.FHot);
    // QRect's right() is inclusive, so right() + 1 is the row's outer edge.
    Strip.setLeft(Strip.right() + 1 - TFilmView::BucketWidth);
    return Strip.contains(V.FMousePos);
}

// Compares the hot row's RecNo (0 when none) and the in-strip flag with the last ones seen; any
// change drops an armed press, so sliding off the strip before release never removes. Returns true
// when the caller must repaint.
bool TButtonControl::StateChanged()
{
    const int Hot = FOwner->FHot >= 0 ? FOwner->FNodes[size_t(FOwner->FHot)].RecNo : 0;
    const bool In = InBucket();
    if (Hot == FLastRecNo && In == FInBucket)
        return false;
    FLastRecNo = Hot;
    FInBucket = In;
    FWaitClick = false;
    return true;
}

void TButtonControl::MouseDown()
{
    // A press is armed only inside the strip; the repaint shows the pressed shade that DrawBucket
    // uses while WaitClick holds.
    FWaitClick = InBucket();
    if (FWaitClick)
        FOwner->RepaintRow(FOwner->FHot);
}

void TButtonControl::MouseUp()
{
    // Removes only when the press was armed and the release is still inside the strip of the hot
    // row.
    const bool Remove = FWaitClick && InBucket();
    FWaitClick = false;
    if (Remove)
        FOwner->RemoveHotRow();
}

void TButtonControl::CancelClick()
{
    // Repaints only when a press was armed, so calling it freely (theme, layout, Escape) costs
    // nothing otherwise.
    const bool Was = FWaitClick;
    FWaitClick = false;
    if (Was && FOwner->FHot >= 0)
        FOwner->RepaintRow(FOwner->FHot);
}

// ---- the view ----

namespace {

// One row of the list for screen readers, found by its RecNo (rows move when others are
// removed); invalid once the row is gone.
class TFilmRowAccessible : public QAccessibleInterface
{
public:
    // Keeps the RecNo, not the index, because removing rows shifts the indices of those below.
    TFilmRowAccessible(TFilmView *View, int RecNo) : FView(View), FRecNo(RecNo) {}

    int RecNo() const { return FRecNo; }
    // The QPointer is null once the view is destroyed, so a reader holding this interface gets an
    // invalid row instead of a dangling view.
    bool isValid() const override { return FView && FView->FindNode(FRecNo) >= 0; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return FView ? FView->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(FView.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text Kind) const override
    {
        if (Kind != QAccessible::Name || !isValid())
            return QString();
        // Only the name text is given; every other kind is empty.
        return FView->AccessibleRowText(FView->FindNode(FRecNo));
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return QRect();
        // Screen readers want global coordinates, so the row rectangle is mapped from the view.
        const QRect R = FView->RowRect(FView->FindNode(FRecNo));
        return QRect(FView->mapToGlobal(R.topLeft()), R.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State State;
        if (!isValid())
            return State;
        // Focused only while the view itself has keyboard focus and this row is the focused index.
        const int Index = FView->FindNode(FRecNo);
        State.selectable = true;
        State.selected = FView->IsSelected(Index);
        State.focused = FView->hasFocus() && Index == FView->FocusedIndex();
        return State;
    }

private:
    QPointer<TFilmView> FView;
    int FRecNo;
};

// The list for screen readers: a list with one item per row. The rows' interfaces are made
// when asked for and kept by RecNo; they are released with the list's interface.
class TFilmViewAccessible : public QAccessibleWidget
{
public:
    explicit TFilmViewAccessible(TFilmView *View) : QAccessibleWidget(View, QAccessible::List) {}
    // Every row interface registered by child() is deleted with the list's interface.
    ~TFilmViewAccessible() override
    {
        for (const QAccessible::Id Id : std::as_const(FRows))
            QAccessible::deleteAccessibleInterface(Id);
    }

    int childCount() const override { return View()->RowCount(); }
    // A row's interface is made on first request and remembered under its RecNo; a remembered id
    // whose interface is gone gives null, and a new one is registered in its place.
    QAccessibleInterface *child(int Index) const override
    {
        if (Index < 0 || Index >= View()->RowCount())
            return nullptr;
        const int RecNo = View()->Node(Index).RecNo;
        if (QAccessibleInterface *Row = QAccessible::accessibleInterface(FRows.value(RecNo)))
            return Row;
        auto *Row = new TFilmRowAccessible(View(), RecNo);
        FRows.insert(RecNo, QAccessible::registerAccessibleInterface(Row));
        return Row;
    }
    int indexOfChild(const QAccessibleInterface *Child) const override
    {
        const auto *Row = dynamic_cast<const TFilmRowAccessible *>(Child);
        // Answers by RecNo, so the index follows the row after earlier rows are removed; -1 for a
        // row that no longer exists.
        return Row ? View()->FindNode(Row->RecNo()) : -1;
    }
    QAccessibleInterface *focusChild() const override { return child(View()->FocusedIndex()); }
    QAccessibleInterface *childAt(int X, int Y) const override
    {
        // Points above the view give no child; points below the last row are rejected by child()
        // through its RowCount check.
        const QPoint Local = View()->mapFromGlobal(QPoint(X, Y));
        return Local.y() >= 0 ? child(Local.y() / TFilmView::RowHeight) : nullptr;
    }

private:
    TFilmView *View() const { return static_cast<TFilmView *>(widget()); }
    mutable QHash<int, QAccessible::Id> FRows;
};

QAccessibleInterface *FilmViewAccessibleFactory(const QString &Key, QObject *Object)
{
    // The key is the class name of the object asking for an interface; any other class falls
    // through to Qt's own factories.
    if (Key == QLatin1String("TFilmView") && Object && Object->isWidgetType())
        return new TFilmViewAccessible(static_cast<TFilmView *>(Object));
    return nullptr;
}

} // namespace

TFilmView::TFilmView(QWidget *Parent) : QWidget(Parent)
{
    // The function-local static installs the factory once per process, on the first view
    // constructed.
    static const bool Installed = [] {
        QAccessible::installFactory(FilmViewAccessibleFactory);
        return true;
    }();
    Q_UNUSED(Installed);
    setObjectName(QStringLiteral("View"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the whole exposed area itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // Theme changes rebuild the colours and the icon pixmaps.
    connect(&SkinHub(), &TSkinHub::colorsChanged, this, &TFilmView::TakeThemeColors);
    TakeThemeColors();
    // A screen reader follows the focused row.
    connect(this, &TFilmView::FocusChanged, this, [this] {
        // Only sent while a reader is active, the view has focus and a row is focused; the child
        // index is the focused row's index.
        if (!QAccessible::isActive() || !hasFocus() || FFocused < 0)
            return;
        QAccessibleEvent Event(this, QAccessible::Focus);
        Event.setChild(FFocused);
        QAccessible::updateAccessibility(&Event);
    });
}

// Name, duration, size when known, then one status in the painting's order of priority: the
// failure's first line, the unreadable mark, "Converted" at 100 %, or the progress between 1 and
// 99 %.
QString TFilmView::AccessibleRowText(int Index) const
{
    if (Index < 0 || Index >= RowCount())
        return QString();
    const TFilmNode &N = Node(Index);
    const TRowText Row = ReadRow(N.RecNo);
    QStringList Parts{Row.Name, Row.Duration};
    if (!Row.Size.isEmpty())
        Parts << Row.Size;
    const QString Failure = FFailures.value(N.RecNo);
    if (!Failure.isEmpty())
        Parts << TranslateText("Failed") + QStringLiteral(": ") + Failure.section(u'\n', 0, 0);
    else if (!FUnreadable.value(N.RecNo).isEmpty())
        Parts << MarkText(N.RecNo);
    else if (N.Progress >= 100)
        Parts << TranslateText("Converted");
    else if (N.Progress > 0)
        Parts << TranslateText("Converting") + QStringLiteral(" %1 %").arg(N.Progress);
    return Parts.join(QStringLiteral(", "));
}

TFilmView::~TFilmView() = default;

void TFilmView::TakeThemeColors()
{
    FColors.Even = ThemeColor(EvenRowColor);
    FColors.Odd = ThemeColor(OddRowColor);
    FColors.Thumbnail = ThemeColor(ThumbBoxColor);
    FColors.HotTrack = ThemeColor(HotRowColor);
    FColors.Focused = ThemeColor(FocusedRowColor);
    // The row icons, drawn for the screen's pixel density; the hot bucket in the theme's gold.
    const qreal Dpr = devicePixelRatioF();
    const QSize Icon(16, 16);
    const QColor Gold = TGlobalColors::BaseColor(ListCaption);
    FColors.Bucket = SkinPixmap(QStringLiteral("remove"), Icon, TArtState::Normal, WindowColors::Text, Dpr, false);
    FColors.BucketHot = SkinPixmap(QStringLiteral("remove"), Icon, TArtState::Normal, Gold, Dpr, true);
    FColors.Size = SkinPixmap(QStringLiteral("size"), Icon, TArtState::Normal, WindowColors::Text, Dpr, false);
    FColors.Duration = SkinPixmap(QStringLiteral("time"), Icon, TArtState::Normal, WindowColors::Text, Dpr, false);
    update();
}

void TFilmView::SetStore(TVideoFileStore *Value)
{
    // The thumbnail cache is keyed by RecNo of the previous store and must be dropped; the nodes
    // are not rebuilt here, LoadData does that.
    FStore = Value;
    FThumbs.clear();
}

void TFilmView::SetShowButton(bool Value)
{
    if (FShowButton == Value)
        return;
    FShowButton = Value;
    // A press armed on the strip must not survive the strip disappearing.
    FBucketCtrl.CancelClick();
    update();
}

void TFilmView::SetMultiSelect(bool Value)
{
    FMultiSelect = Value;
    // Leaving multi-select collapses any selection to the focused row.
    if (!Value)
        SelectOnly(FFocused);
}

QSize TFilmView::sizeHint() const
{
    return QSize(342, ContentHeight());
}

QRect TFilmView::RowRect(int Index) const
{
    return QRect(0, Index * RowHeight, width(), RowHeight);
}

int TFilmView::IndexAt(const QPoint &Pos) const
{
    // Negative y is refused before dividing, because integer division rounds toward zero and y =
    // -5 would otherwise give row 0.
    if (Pos.y() < 0 || Pos.x() < 0 || Pos.x() >= width())
        return -1;
    const int Index = Pos.y() / RowHeight;
    return Index < RowCount() ? Index : -1;
}

int TFilmView::FindNode(int RecNo) const
{
    // Linear search; every lookup by RecNo costs one pass over the rows.
    for (int I = 0; I < RowCount(); ++I)
        if (FNodes[size_t(I)].RecNo == RecNo)
            return I;
    return -1;
}

int TFilmView::FocusedRecNo() const
{
    // 0 means no focus: LoadData numbers records from 1, so 0 never names a row.
    return FFocused >= 0 ? FNodes[size_t(FFocused)].RecNo : 0;
}

bool TFilmView::IsSelected(int Index) const
{
    return Index >= 0 && Index < RowCount() && FSelected[size_t(Index)];
}

QList<int> TFilmView::SelectedRecNos() const
{
    QList<int> Result;
    for (int I = 0; I < RowCount(); ++I)
        if (FSelected[size_t(I)])
            Result.append(FNodes[size_t(I)].RecNo);
    return Result;
}

bool TFilmView::MouseInBucket() const
{
    return FShowButton && FBucketCtrl.InBucket();
}

// Stable sort with unconverted rows first, each group by RecNo: nodes (3, 100), (1, 0), (2, 40)
// become 1, 2, 3 with row 3 last. SetProgress does not call it, so a row reaching 100 % moves only
// at the next LoadData.
void TFilmView::SortNodes()
{
    std::stable_sort(FNodes.begin(), FNodes.end(), [](const TFilmNode &a, const TFilmNode &b) {
        const bool ca = a.Progress >= 100;
        const bool cb = b.Progress >= 100;
        if (ca != cb)
            return cb; // unconverted first
        return a.RecNo < b.RecNo;
    });
}

void TFilmView::LoadData()
{
    // Focus is remembered by RecNo because every index changes when the nodes are rebuilt.
    const int Remembered = FocusedRecNo();
    FNodes.clear();
    FBucketCtrl.CancelClick();
    if (FStore) {
        TMemData *Data = FStore->Data();
        const int Deleted = FStore->fieldIsDeleted()->Index();
        const int Converted = FStore->fieldIsConverted()->Index();
        const int Count = Data->RecordCount();
        FNodes.reserve(size_t(Count));
        for (int RecNo = 1; RecNo <= Count; ++RecNo) {
            if (Data->CellValue(RecNo, Deleted).toBool())
                continue;
            const bool IsConverted = Data->CellValue(RecNo, Converted).toBool();
            if (IsConverted && FIgnoreConverted)
                continue;
            // Converted rows start at 100 %, others at 0; progress set earlier by SetProgress is
            // not kept across a reload.
            FNodes.push_back({RecNo, IsConverted ? 100 : 0});
        }
    }
    SortNodes();
    FSelected.assign(FNodes.size(), 0);
    FSelectedCount = 0;
    // The mouse has not moved, but a different row may now lie under it.
    FHot = IndexAt(FMousePos);
    FFocused = -1;
    FAnchor = -1;
    // The remembered row is refocused if it survived; otherwise the first row, or no focus on an
    // empty list.
    int Focus = Remembered > 0 ? FindNode(Remembered) : -1;
    if (Focus < 0 && !FNodes.empty())
        Focus = 0;
    if (Focus >= 0) {
        FFocused = Focus;
        FAnchor = Focus;
        SelectOnly(Focus);
    }
    // FocusChanged is emitted only when the focused RecNo actually differs, including a change to
    // 0 when the list empties.
    if (FocusedRecNo() != Remembered)
        emit FocusChanged(FocusedRecNo());
    update();
    if (OnLoadData)
        OnLoadData(this);
}

void TFilmView::UpdateRecord(int RecNo)
{
    const int Index = FindNode(RecNo);
    if (Index < 0)
        return;
    // Between BeginUpdate and EndUpdate only a flag is set; EndUpdate then repaints the whole view
    // once instead of row by row.
    if (FUpdateCount > 0) {
        FDirtyInUpdate = true;
        return;
    }
    RepaintRow(Index);
}

void TFilmView::SetProgress(int RecNo, int Progress)
{
    const int Index = FindNode(RecNo);
    if (Index < 0)
        return;
    // Values outside 0..100 are clamped, so 150 draws a full bar and is shown as converted.
    FNodes[size_t(Index)].Progress = std::clamp(Progress, 0, 100);
    RepaintRow(Index);
}

void TFilmView::SetFailure(int RecNo, const QString &Message)
{
    // An empty message clears the failure; nothing is repainted when removing an absent entry or
    // setting the same message again.
    if (Message.isEmpty() ? FFailures.remove(RecNo) == 0 : FFailures.value(RecNo) == Message)
        return;
    if (!Message.isEmpty())
        FFailures.insert(RecNo, Message);
    UpdateRecord(RecNo);
}

void TFilmView::SetUnreadable(int RecNo, const QString &Reason)
{
    // Same rules as SetFailure, for the reason a file cannot be read.
    if (Reason.isEmpty() ? FUnreadable.remove(RecNo) == 0 : FUnreadable.value(RecNo) == Reason)
        return;
    if (!Reason.isEmpty())
        FUnreadable.insert(RecNo, Reason);
    UpdateRecord(RecNo);
}

QString TFilmView::MarkText(int RecNo) const
{
    // A failure outranks an unreadable reason; a row with neither gives an empty text, which
    // PaintRow reads as no mark.
    const QString Failure = FFailures.value(RecNo);
    if (!Failure.isEmpty())
        return Failure;
    const QString Reason = FUnreadable.value(RecNo);
    return Reason.isEmpty() ? QString() : TranslateText("Cannot be read: %1").arg(Reason);
}

QString TFilmView::ToolTipAt(const QPoint &Pos) const
{
    const int Index = IndexAt(Pos);
    if (Index < 0)
        return QString();
    // The cause, the command line and the first of the tool's words: a tip never fills the screen.
    constexpr int MaxLines = 12;
    constexpr int MaxLineChars = 160;
    QStringList Lines = MarkText(FNodes[size_t(Index)].RecNo).split(u'\n');
    // Trailing blank lines are dropped before counting, so they never push real lines out.
    while (!Lines.isEmpty() && Lines.last().trimmed().isEmpty())
        Lines.removeLast();
    // A 20-line message keeps its first 12 lines and gets a last line of "..."; each line longer
    // than 160 characters keeps 160 and ends in "...".
    const bool Cut = Lines.size() > MaxLines;
    Lines = Lines.mid(0, MaxLines);
    for (QString &L : Lines)
        if (L.size() > MaxLineChars)
            L = L.left(MaxLineChars) + QStringLiteral("...");
    if (Cut)
        Lines << QStringLiteral("...");
    return Lines.join(u'\n');
}

bool TFilmView::event(QEvent *Event)
{
    if (Event->type() == QEvent::ToolTip) {
        const auto *Help = static_cast<QHelpEvent *>(Event);
        const QString Tip = ToolTipAt(Help->pos());
        // Without a mark the tip is hidden and the event ignored, so a tip from another row does
        // not linger.
        if (Tip.isEmpty()) {
            QToolTip::hideText();
            Event->ignore();
        } else {
            // Plain text: a file name or a tool's words are never read as markup.
            QToolTip::showText(
                Help->globalPos(),
                QStringLiteral("<p style='white-space:pre'>") + Tip.toHtmlEscaped() + QStringLiteral("</p>"), this);
        }
        return true;
    }
    return QWidget::event(Event);
}

void TFilmView::BeginUpdate()
{
    // Calls nest; only the outermost EndUpdate repaints.
    ++FUpdateCount;
}

void TFilmView::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored instead of making the count negative.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0 && FDirtyInUpdate) {
        FDirtyInUpdate = false;
        update();
    }
}

void TFilmView::RepaintRow(int Index)
{
    // -1 and stale indices are ignored, so callers may pass FHot or FFocused unchecked.
    if (Index >= 0 && Index < RowCount())
        update(RowRect(Index));
}

// ---- focus and selection ----

void TFilmView::SelectOnly(int Index)
{
    std::fill(FSelected.begin(), FSelected.end(), 0);
    FSelectedCount = 0;
    // An index of -1 or beyond the rows clears the selection.
    if (Index >= 0 && Index < RowCount()) {
        FSelected[size_t(Index)] = 1;
        FSelectedCount = 1;
    }
}

void TFilmView::SelectRange(int From, int To)
{
    std::fill(FSelected.begin(), FSelected.end(), 0);
    FSelectedCount = 0;
    // The order of the ends does not matter: (5, 2) selects rows 2 to 5; From is raised to 0 and
    // To stops at the last row.
    if (From > To)
        std::swap(From, To);
    for (int I = std::max(From, 0); I <= To && I < RowCount(); ++I) {
        FSelected[size_t(I)] = 1;
        ++FSelectedCount;
    }
}

void TFilmView::ToggleSelected(int Index)
{
    // Index must be a valid row: there is no bounds check here, and the mouse handler passes only
    // a pressed row.
    char &S = FSelected[size_t(Index)];
    S = !S;
    FSelectedCount += S ? 1 : -1;
}

void TFilmView::ClearSelection()
{
    SelectOnly(-1);
}

void TFilmView::SetFocusedIndex(int Index)
{
    // -1 is accepted and removes the focus; other out-of-range values are ignored.
    if (Index < -1 || Index >= RowCount())
        return;
    const bool Changed = Index != FFocused;
    FFocused = Index;
    // With several rows selected in multi-select mode the selection is kept; otherwise it follows
    // the focus.
    if (!FMultiSelect || FSelectedCount <= 1)
        SelectOnly(Index);
    FAnchor = Index;
    update();
    if (Index >= 0)
        emit EnsureVisibleRequested(RowRect(Index));
    if (Changed)
        emit FocusChanged(FocusedRecNo());
}

void TFilmView::MoveFocus(int Index, Qt::KeyboardModifiers Modifiers)
{
    if (RowCount() == 0)
        return;
    // Out-of-range targets are clamped, so Page Up near the top lands on row 0 and Down on the
    // last row stays there.
    Index = std::clamp(Index, 0, RowCount() - 1);
    const int Anchor = FAnchor >= 0 ? FAnchor : Index;
    const bool Changed = Index != FFocused;
    FFocused = Index;
    // Shift selects from the anchor to the new row and keeps the anchor: anchor 2, focus 4,
    // Shift+Down gives focus 5 and rows 2 to 5. Control moves only the focus, leaving selection
    // and anchor as they are.
    if (FMultiSelect && (Modifiers & Qt::ShiftModifier)) {
        SelectRange(Anchor, Index);
    } else if (!(FMultiSelect && (Modifiers & Qt::ControlModifier))) {
        SelectOnly(Index);
        FAnchor = Index;
    }
    update();
    emit EnsureVisibleRequested(RowRect(Index));
    if (Changed)
        emit FocusChanged(FocusedRecNo());
}

void TFilmView::FocusNext()
{
    // Does nothing on the last row or without focus, unlike the Down key, which clamps.
    if (FFocused >= 0 && FFocused + 1 < RowCount())
        MoveFocus(FFocused + 1, {});
}

void TFilmView::FocusPrevious()
{
    if (FFocused > 0)
        MoveFocus(FFocused - 1, {});
}

void TFilmView::RemoveHotRow()
{
    if (FHot >= 0)
        RemoveRow(FHot);
}

void TFilmView::RemoveSelected()
{
    // Removing follows the remove button: with the button hidden the view never deletes rows.
    if (!FShowButton || !FStore || RowCount() == 0)
        return;
    // RecNos are collected first because each RemoveRow shifts the indices of later rows; every
    // row is found again by RecNo.
    QList<int> RecNos = SelectedRecNos();
    if (RecNos.isEmpty() && FocusedRecNo() > 0)
        RecNos << FocusedRecNo();
    for (const int RecNo : RecNos)
        if (const int Index = FindNode(RecNo); Index >= 0)
            RemoveRow(Index);
}

void TFilmView::RemoveRow(int Index)
{
    if (Index < 0 || Index >= RowCount() || !FStore)
        return;
    const int RecNo = FNodes[size_t(Index)].RecNo;
    // Rows: focus 3 with row 1 removed becomes 2, the same file; removing the focused last of four
    // rows moves focus to the new last row.
    const int OldFocusRecNo = FocusedRecNo();
    // The record is deleted in the store before the node is dropped, and its cached thumbnail goes
    // with it.
    FStore->Delete(RecNo);
    FThumbs.remove(RecNo);
    if (FSelected[size_t(Index)])
        --FSelectedCount;
    FNodes.erase(FNodes.begin() + Index);
    FSelected.erase(FSelected.begin() + Index);
    // The row that takes the removed one's place (or the new last row) becomes focused.
    if (FFocused > Index || FFocused >= RowCount())
        --FFocused;
    // Also gives focus to row 0 when the list had no focus before the removal.
    if (FFocused < 0 && RowCount() > 0)
        FFocused = 0;
    // When the removed row held the whole selection, the selection falls back to the newly focused
    // row.
    if (FSelectedCount == 0)
        SelectOnly(FFocused);
    FAnchor = FFocused;
    FHot = IndexAt(FMousePos);
    // The row under the mouse changed, so any armed press on the strip is dropped.
    FBucketCtrl.StateChanged();
    update();
    if (FocusedRecNo() != OldFocusRecNo)
        emit FocusChanged(FocusedRecNo());
    if (OnLoadData)
        OnLoadData(this);
}

// ---- mouse and keyboard ----

void TFilmView::SetHot(int Index)
{
    if (Index == FHot)
        return;
    // Both the old and the new hot row are repainted for the hot tint and the strip.
    RepaintRow(FHot);
    FHot = Index;
    RepaintRow(FHot);
}

void TFilmView::mouseMoveEvent(QMouseEvent *Event)
{
    // The position is kept because IndexAt and InBucket are asked again after the rows change,
    // without a mouse event.
    FMousePos = Event->position().toPoint();
    SetHot(IndexAt(FMousePos));
    if (FShowButton && FBucketCtrl.StateChanged())
        RepaintRow(FHot);
    QWidget::mouseMoveEvent(Event);
}

void TFilmView::mousePressEvent(QMouseEvent *Event)
{
    FMousePos = Event->position().toPoint();
    SetHot(IndexAt(FMousePos));
    const int Index = FHot;
    if (Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton) {
        if (Index >= 0) {
            const Qt::KeyboardModifiers Mods = Event->modifiers();
            // Control+click toggles the row and makes it focus and anchor without touching other
            // rows.
            if (FMultiSelect && (Mods & Qt::ControlModifier)) {
                const bool Changed = Index != FFocused;
                FFocused = Index;
                FAnchor = Index;
                ToggleSelected(Index);
                update();
                if (Changed)
                    emit FocusChanged(FocusedRecNo());
            } else if (!(FMultiSelect && IsSelected(Index) && FSelectedCount > 1 &&
                         Event->button() == Qt::RightButton)) {
                MoveFocus(Index, Mods);
            }
        }
    }
    // Only the left button arms the remove strip.
    if (FShowButton && Event->button() == Qt::LeftButton)
        FBucketCtrl.MouseDown();
    QWidget::mousePressEvent(Event);
}

void TFilmView::mouseReleaseEvent(QMouseEvent *Event)
{
    FMousePos = Event->position().toPoint();
    SetHot(IndexAt(FMousePos));
    if (FShowButton && Event->button() == Qt::LeftButton)
        FBucketCtrl.MouseUp();
    QWidget::mouseReleaseEvent(Event);
}

void TFilmView::mouseDoubleClickEvent(QMouseEvent *Event)
{
    // A double click on the strip is not a request to play the row.
    if (Event->button() == Qt::LeftButton && FFocused >= 0 && !MouseInBucket())
        emit RowDoubleClicked(FocusedRecNo());
    QWidget::mouseDoubleClickEvent(Event);
}

void TFilmView::leaveEvent(QEvent *Event)
{
    // (-1, -1) lies outside the view, so IndexAt gives -1 until the mouse returns.
    FMousePos = QPoint(-1, -1);
    SetHot(-1);
    if (FShowButton)
        FBucketCtrl.StateChanged();
    QWidget::leaveEvent(Event);
}

void TFilmView::keyPressEvent(QKeyEvent *Event)
{
    // Escape is taken only while a press on the strip is armed; otherwise it reaches the parent.
    if (Event->key() == Qt::Key_Escape && FBucketCtrl.WaitClick()) {
        FBucketCtrl.CancelClick();
        Event->accept();
        return;
    }
    // A fixed step; the number of rows really visible is not consulted.
    const int Page = 4; // rows of the visible list area
    const Qt::KeyboardModifiers Mods = Event->modifiers();
    switch (Event->key()) {
    case Qt::Key_Down:
        MoveFocus(FFocused + 1, Mods);
        break;
    case Qt::Key_Up:
        // Without focus both Up and Down start at row 0 (Down through -1 + 1).
        MoveFocus(FFocused < 0 ? 0 : FFocused - 1, Mods);
        break;
    case Qt::Key_PageDown:
        MoveFocus(FFocused + Page, Mods);
        break;
    case Qt::Key_PageUp:
        MoveFocus(FFocused - Page, Mods);
        break;
    case Qt::Key_Home:
        MoveFocus(0, Mods);
        break;
    case Qt::Key_End:
        MoveFocus(RowCount() - 1, Mods);
        break;
    case Qt::Key_Delete:
        if (!FShowButton) {
            QWidget::keyPressEvent(Event);
            return;
        }
        RemoveSelected();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a plain Enter, or one from the keypad, plays the focused row; any other modifier
        // passes the key on.
        if (FocusedRecNo() <= 0 || (Mods & ~Qt::KeypadModifier) != Qt::NoModifier) {
            QWidget::keyPressEvent(Event);
            return;
        }
        emit RowDoubleClicked(FocusedRecNo()); // plays it, as a double click does
        break;
    case Qt::Key_A:
        if (FMultiSelect && (Mods & Qt::ControlModifier)) {
            // Control+A selects every row without moving the focus or the anchor.
            SelectRange(0, RowCount() - 1);
            update();
            break;
        }
        QWidget::keyPressEvent(Event);
        return;
    default:
        QWidget::keyPressEvent(Event);
        return;
    }
    Event->accept();
}

// ---- painting ----

TFilmView::TRowText TFilmView::ReadRow(int RecNo) const
{
    TRowText Row;
    if (!FStore)
        return Row;
    // Cells are read by RecNo directly, so painting never moves the store's current record.
    TMemData *Data = FStore->Data();
    const auto Cell = [&](TField *Field) { return Data->CellValue(RecNo, Field->Index()); };
    Row.Name = ShownPath(Cell(FStore->fieldName()).toString()); // bytes that are not UTF-8 show as U+FFFD
    const QVariant Duration = Cell(FStore->fieldDuration());
    // A null duration shows as zero play time, a negative or null size as an empty item.
    Row.Duration = PlayTimeText(Duration.isNull() ? 0.0 : DateTimeToDayFraction(Duration.toDateTime()));
    const QVariant Size = Cell(FStore->fieldFileSize());
    Row.Size = Size.isNull() || Size.toLongLong() < 0 ? QString() : FormatFileSize(Size.toLongLong());
    Row.Type = QString::fromUtf8(Cell(FStore->fieldFileType()).toByteArray()).toLower();
    Row.ThumbnailBMP = Cell(FStore->fieldThumbnail()).toByteArray();
    return Row;
}

const QImage &TFilmView::Thumbnail(int RecNo, const QByteArray &Bytes)
{
    // Looking up an absent RecNo adds an empty entry, whose null source differs from any non-empty
    // bytes and so forces a decode.
    TThumb &T = FThumbs[RecNo];
    // Stored pictures are shared byte arrays: the same data pointer means the same picture.
    if (T.Source.constData() != Bytes.constData() || T.Source.size() != Bytes.size()) {
        T.Source = Bytes;
        // Only BMP is decoded here, matching the thumbnail column's complete BMP file images.
        T.Picture = Bytes.isEmpty() ? QImage() : DecodeBMP(Bytes);
        // A thumbnail made for a denser screen (128 pixels at twice the density) is drawn at
        // the box's size with every pixel it has.
        if (T.Picture.width() > ThumbnailSize)
            T.Picture.setDevicePixelRatio(double(T.Picture.width()) / ThumbnailSize);
    }
    return T.Picture;
}

// The exposed area is filled first because the widget paints opaquely; rows are then painted from
// the one holding the area's top to the one holding its inclusive bottom.
void TFilmView::paintEvent(QPaintEvent *Event)
{
    QPainter P(this);
    const QRect Area = Event->rect();
    P.fillRect(Area, FColors.Even);
    if (RowCount() == 0)
        return;
    const int First = std::max(0, Area.top() / RowHeight);
    const int Last = std::min(RowCount() - 1, Area.bottom() / RowHeight);
    PaintRows(P, First, Last);
}

void TFilmView::PaintRows(QPainter &Painter, int First, int Last)
{
    // Each row is painted between save and restore, so clips, fonts and hints never leak into the
    // next row.
    for (int I = std::max(First, 0); I <= Last && I < RowCount(); ++I) {
        Painter.save();
        PaintRow(Painter, I, RowRect(I));
        Painter.restore();
    }
}

void TFilmView::PaintRow(QPainter &P, int Index, const QRect &R)
{
    const TFilmNode &N = FNodes[size_t(Index)];
    const TRowText Row = ReadRow(N.RecNo);
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setRenderHint(QPainter::SmoothPixmapTransform, true);

    // Background.
    QColor Back;
    // The focused row takes its own colour and ignores both the alternating and the hot tint.
    if (Index == FFocused)
        Back = FColors.Focused;
    else {
        Back = Index % 2 == 0 ? FColors.Even : FColors.Odd;
        if (Index == FHot)
            Back = Blend(Back, FColors.HotTrack, 128);
    }
    P.fillRect(R, Back);

    // Progress of a conversion; a failed file shows its mark instead.
    const QString Failure = MarkText(N.RecNo);
    if (N.Progress > 0 && Failure.isEmpty()) {
        // The bar's width is in proportion to the progress over the row's width.
        const int W = MulDiv(N.Progress, R.width(), 100);
        // The gradient is at least 1 pixel long, so a tiny progress that rounds to width 0 still
        // gives a valid gradient.
        QLinearGradient G(R.left(), 0, R.left() + std::max(W, 1), 0);
        G.setColorAt(0, FColors.ProgressStart);
        G.setColorAt(1, FColors.ProgressEnd);
        P.fillRect(QRect(R.left(), R.top(), W, R.height()), G);
    }

    // Rule at the bottom of the row.
    P.fillRect(QRect(R.left(), R.bottom(), R.width(), 1), FColors.Line);

    // Thumbnail box and picture.
    const QRect Box(R.left() + ThumbLeft, R.top() + ThumbTop, ThumbnailSize, ThumbnailSize);
    QPainterPath Rounded;
    Rounded.addRoundedRect(QRectF(Box), ThumbRadius, ThumbRadius);
    P.setRenderHint(QPainter::Antialiasing, true);
    P.fillPath(Rounded, FColors.Thumbnail);
    const QImage &Thumb = Thumbnail(N.RecNo, Row.ThumbnailBMP);
    if (!Thumb.isNull()) {
        P.save();
        P.setClipPath(Rounded);
        // (40, 38) is the box's centre: 8 + 64 / 2 and 6 + 64 / 2; a picture is centred there and
        // clipped to the rounded corners.
        const QPoint Centre(R.left() + 40, R.top() + 38);
        const QSize Logical = Thumb.deviceIndependentSize().toSize();
        P.drawImage(QPoint(Centre.x() - Logical.width() / 2, Centre.y() - Logical.height() / 2), Thumb);
        P.restore();
    }
    P.setRenderHint(QPainter::Antialiasing, false);

    // Tint of a multi-selection, only when several rows are selected.
    if (FSelectedCount > 1 && IsSelected(Index)) {
        const double Angle = 60.0 * M_PI / 180.0;
        // The gradient runs at 60 degrees and its length is the row's extent along that direction,
        // so the two colours span the whole row.
        const double Len = R.width() * std::cos(Angle) + R.height() * std::sin(Angle);
        QLinearGradient G(R.topLeft(), QPointF(R.left() + Len * std::cos(Angle), R.top() + Len * std::sin(Angle)));
        G.setColorAt(0, QColor(173, 216, 230, 128));
        G.setColorAt(1, QColor(240, 248, 255, 128));
        P.fillRect(R, G);
    }

    const QColor Text = TextColorOn(Back, FColors.Font);
    // The text ends at the remove strip when it is shown, otherwise 8 pixels before the right
    // edge.
    const int TextRight = FShowButton ? R.right() + 1 - BucketWidth : R.right() + 1 - 8;

    // Name: bold, one line, ending in an ellipsis; it stops before the remove strip.
    P.setPen(Text);
    P.setFont(SkinFont(15, true));
    const QRect NameRect(R.left() + TextLeft, R.top() + NameTop, TextRight - (R.left() + TextLeft),
                         R.height() - NameTop);
    const QString Name = P.fontMetrics().elidedText(Row.Name, Qt::ElideRight, NameRect.width());
    P.drawText(NameRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Name);

    if (Failure.isEmpty()) {
        // The rectangle ends at TextRight, so the clip keeps size and type off the remove strip.
        DrawSecondLine(P, QRect(R.left(), R.top(), TextRight - R.left(), R.height()), Row, Text);
    } else {
        // A failed file: a red mark at the left edge and its cause in place of the second line.
        P.fillRect(QRect(R.left(), R.top(), FailureMarkWidth, R.height() - 1), FailureColor);
        P.setFont(SkinFont(13, false));
        P.setPen(FailureColor);
        const QRect CauseRect(R.left() + TextLeft, R.top() + SecondLineTop, TextRight - (R.left() + TextLeft),
                              P.fontMetrics().height());
        // The first non-empty line of the message is the cause; any further lines appear only in
        // the tooltip.
        const QString Cause = Failure.section(u'\n', 0, 0, QString::SectionSkipEmpty).trimmed();
        P.drawText(CauseRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   P.fontMetrics().elidedText(Cause, Qt::ElideRight, CauseRect.width()));
    }

    if (FShowButton)
        DrawBucket(P, Index, R);
}

// Duration, size and type start at thirds of Span after x 80; each is pushed right to at least
// ItemGap past the end of the previous item, so a long duration never touches the size.
void TFilmView::DrawSecondLine(QPainter &P, const QRect &R, const TRowText &Row, const QColor &Text)
{
    P.setFont(SkinFont(13, false));
    P.setPen(Text);
    const QFontMetrics M = P.fontMetrics();
    struct TItem
    {
        const QPixmap *Icon;
        const QString *Text;
    };
    const TItem Items[3] = {{&FColors.Duration, &Row.Duration}, {&FColors.Size, &Row.Size}, {nullptr, &Row.Type}};
    P.save();
    P.setClipRect(R);
    int PrevEnd = -1;
    // The items share the row's width without the thumbnail, its margins and the button.
    const int Span = RowRect(0).width() - 104;
    for (int K = 0; K < 3; ++K) {
        int X = R.left() + TextLeft + MulDiv(Span, K, 3);
        if (PrevEnd >= 0)
            X = std::max(X, PrevEnd + ItemGap);
        int TextX = X;
        const TItem &It = Items[K];
        if (It.Icon && !It.Icon->isNull()) {
            const QSizeF S = LogicalSize(*It.Icon);
            P.drawPixmap(QPointF(X, R.top() + IconTop), *It.Icon);
            // The text starts 4 pixels after the icon's logical width, rounded up so a fractional
            // width never overlaps.
            TextX = X + int(std::ceil(S.width())) + 4;
        }
        const int TextW = M.horizontalAdvance(*It.Text);
        // The text may run to the rectangle's right edge; the clip set above cuts it there.
        P.drawText(QRect(TextX, R.top() + SecondLineTop, std::max(0, R.right() + 1 - TextX), M.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, *It.Text);
        PrevEnd = TextX + TextW;
    }
    P.restore();
}

void TFilmView::DrawBucket(QPainter &P, int Index, const QRect &R)
{
    const QPixmap *Icon = &FColors.Bucket;
    // Only the hot row's strip lights up, white under the mouse and grey while a press is armed,
    // with the gold icon in place of the plain one.
    if (Index == FHot && !FColors.Bucket.isNull() && FBucketCtrl.InBucket()) {
        const QRect Strip(R.right() + 1 - BucketWidth, R.top(), BucketWidth, R.height());
        P.fillRect(Strip, FBucketCtrl.WaitClick() ? QColor(232, 232, 232) : QColor(255, 255, 255));
        Icon = &FColors.BucketHot;
    }
    if (Icon->isNull())
        return;
    const QSizeF S = LogicalSize(*Icon);
    // The icon's left edge sits 24 pixels before the row's right edge, vertically centred by its
    // logical height.
    P.drawPixmap(QPointF(R.right() + 1 - 24, (R.top() + R.bottom() + 1 - S.height()) / 2), *Icon);
}

// ---- section caption ----

TBevelLabel::TBevelLabel(QWidget *Parent, const QColor &Color, const QString &Caption)
    : QWidget(Parent), FColor(Color), FCaption(Caption)
{
    // A fixed 16-pixel height; the translucent background lets the parent show around the caption
    // and rules.
    setFixedHeight(16);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TBevelLabel::SetCaption(const QString &Value)
{
    FCaption = Value;
    update();
}

void TBevelLabel::SetColor(const QColor &Value)
{
    FColor = Value;
    update();
}

void TBevelLabel::SetWindowColor(const QColor &Value)
{
    FWindowColor = Value;
    update();
}

void TBevelLabel::paintEvent(QPaintEvent *)
{
    QPainter P(this);
    P.setFont(SkinFont(13, true));
    const int TextW = P.fontMetrics().horizontalAdvance(FCaption);
    P.setPen(FColor);
    P.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
    const int Y = height() / 2 - 1;
    // The rules stop 10 pixels from the caption on each side: width 200 with a 60-pixel caption
    // gives a left rule over 0..60 and a right one from 140 to 200; a rule with no room is not
    // drawn.
    const int LeftEnd = (width() - TextW) / 2 - 10;
    if (LeftEnd > 0) {
        QLinearGradient G(0, 0, LeftEnd, 0);
        G.setColorAt(0, FWindowColor);
        G.setColorAt(1, FColor);
        P.fillRect(QRect(0, Y, LeftEnd, 1), G);
    }
    const int RightStart = (width() + TextW) / 2 + 10;
    if (RightStart < width()) {
        QLinearGradient G(RightStart, 0, width(), 0);
        G.setColorAt(0, FColor);
        G.setColorAt(1, FWindowColor);
        P.fillRect(QRect(RightStart, Y, width() - RightStart, 1), G);
    }
}
