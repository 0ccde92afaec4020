#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <vector>

class TVideoFileStore;
class TFilmView;

// The colours and pictures of the list. The view takes Even, Odd, Thumbnail, HotTrack and Focused
// from the colour theme (its row entries), and its icons, when it is made and on every theme change.
struct TFilmViewColors
{
    QColor HotTrack;
    QColor Focused;
    QColor Odd;
    QColor Even;
    QColor Line{192, 192, 192};
    QColor ProgressStart{145, 179, 45};
    QColor ProgressEnd{198, 243, 60};
    QColor Font{109, 108, 109};
    QColor Thumbnail;
    QPixmap Bucket;    // remove icon
    QPixmap BucketHot; // remove icon under the mouse
    QPixmap Size;      // before the size text
    QPixmap Duration;  // before the duration text
};

// One row of the list: the store row it shows and its conversion progress (100: converted).
struct TFilmNode
{
    int RecNo = 0;
    int Progress = 0;
};

// The remove button at the right end of the hot row: idle -> pressed (mouse down inside the
// strip) -> released inside the strip (the row is removed), or cancelled by moving to another
// row, leaving the strip or Escape.
class TButtonControl
{
public:
    explicit TButtonControl(TFilmView *Owner) : FOwner(Owner) {}

    // The mouse is over the strip of the hot row (and there is a remove icon).
    bool InBucket() const;
    // After a mouse move: true when the hot row or the in-strip state changed (a pending press
    // is then dropped), so the hot row needs repainting.
    bool StateChanged();
    void MouseDown();
    void MouseUp();
    void CancelClick();
    bool WaitClick() const noexcept { return FWaitClick; }

private:
    TFilmView *FOwner;
    int FLastRecNo = 0; // hot row's RecNo at the previous mouse move (0: none)
    bool FInBucket = false;
    bool FWaitClick = false;
};

// The list of source files: 77-pixel rows with a rounded thumbnail box, the name in bold and a
// second line with duration, size and type, a remove button in "Add file" mode and a progress
// bar during a conversion. The view has no scroll bars of its own; its owner makes it as tall
// as its rows and scrolls an outer box, and the view paints only the rows in the exposed area.
//
// Rows are read from the store at paint time through its cells, without moving the store's
// current row. A thumbnail is decoded once per stored picture and kept until the row's picture
// changes. UI thread only.
class TFilmView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RowHeight = 77;
    static constexpr int BucketWidth = 32;

    explicit TFilmView(QWidget *Parent = nullptr);
    ~TFilmView() override;

    TVideoFileStore *Store() const noexcept { return FStore; }
    void SetStore(TVideoFileStore *Value);
    TFilmViewColors &Colors() noexcept { return FColors; }
    // Takes the theme's row colours and icons and repaints.
    void TakeThemeColors();

    bool ShowButton() const noexcept { return FShowButton; }
    void SetShowButton(bool Value);
    bool IgnoreConverted() const noexcept { return FIgnoreConverted; }
    void SetIgnoreConverted(bool Value) { FIgnoreConverted = Value; }
    bool MultiSelect() const noexcept { return FMultiSelect; }
    void SetMultiSelect(bool Value);

    // Rebuilds the rows from the store (deleted rows, and converted ones when IgnoreConverted,
    // left out), keeps the focused file when it is still listed (else focuses the first row),
    // sorts converted after unconverted, then by RecNo, and raises OnLoadData.
    void LoadData();
    int RowCount() const noexcept { return static_cast<int>(FNodes.size()); }
    const TFilmNode &Node(int Index) const { return FNodes.at(static_cast<size_t>(Index)); }
    // Index of the first row showing RecNo, -1 when none.
    int FindNode(int RecNo) const;
    // Repaints the row of RecNo (nothing when it has none). Inside an update bracket the row is
    // only remembered, and the bracket's end repaints.
    void UpdateRecord(int RecNo);
    void SetProgress(int RecNo, int Progress);
    // Marks the row of RecNo as failed with Message (its first line is the cause): a red mark at
    // its left edge, the cause in red on its second line and the message in its tool tip. An
    // empty Message clears the mark. Kept by RecNo across LoadData.
    void SetFailure(int RecNo, const QString &Message);
    QString Failure(int RecNo) const { return FFailures.value(RecNo); }
    // Marks the row of RecNo as a file that cannot be read, with Reason ("the file is gone"):
    // the same mark, with "Cannot be read: reason" as its cause while no failure of a run is
    // shown. An empty Reason clears it. Kept by RecNo across LoadData.
    void SetUnreadable(int RecNo, const QString &Reason);
    QString Unreadable(int RecNo) const { return FUnreadable.value(RecNo); }
    // The tool tip of the row at Pos (view coordinates); empty when it has none.
    QString ToolTipAt(const QPoint &Pos) const;

    // Update bracket for bursts of row changes.
    void BeginUpdate();
    void EndUpdate();
    bool InUpdate() const noexcept { return FUpdateCount > 0; }

    // The focused row (-1 / RecNo 0 when none); setting it raises FocusChanged and asks the
    // owner to scroll it into view.
    int FocusedIndex() const noexcept { return FFocused; }
    int FocusedRecNo() const;
    void SetFocusedIndex(int Index);
    void FocusNext();
    void FocusPrevious();

    bool IsSelected(int Index) const;
    int SelectedCount() const noexcept { return FSelectedCount; }
    QList<int> SelectedRecNos() const;

    int HotIndex() const noexcept { return FHot; }
    // ShowButton is on and the mouse is over the remove strip of the hot row; a drag must not
    // start from there.
    bool MouseInBucket() const;
    // Delete: removes the selected rows (the focused one when none is selected) from the list
    // and the store, where rows can be removed (ShowButton). The next row takes the focus.
    void RemoveSelected();
    bool WaitClick() const noexcept { return FBucketCtrl.WaitClick(); }

    QRect RowRect(int Index) const;
    // What a screen reader says for row Index: its name, duration, size and state (converted,
    // failed with the cause, or the progress of its conversion).
    QString AccessibleRowText(int Index) const;
    // The height the owner gives the view: rows x row height.
    int ContentHeight() const noexcept { return RowCount() * RowHeight; }
    QSize sizeHint() const override;

    // Paints rows First..Last into Painter (the view's coordinates); the paint event and the
    // tests call it.
    void PaintRows(QPainter &Painter, int First, int Last);

    // Raised after every LoadData and after a row was removed with the button.
    std::function<void(TFilmView *)> OnLoadData;

signals:
    // The focused row changed; RecNo 0 when nothing is focused.
    void FocusChanged(int RecNo);
    void RowDoubleClicked(int RecNo);
    // The owner scrolls so that Rect (view coordinates) is visible.
    void EnsureVisibleRequested(const QRect &Rect);

protected:
    bool event(QEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void leaveEvent(QEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    friend class TButtonControl;

    struct TRowText
    {
        QString Name;
        QString Duration;
        QString Size;
        QString Type;
        QByteArray ThumbnailBMP;
    };
    struct TThumb
    {
        QByteArray Source; // the stored bytes the picture was decoded from (shared, not copied)
        QImage Picture;
    };

    TRowText ReadRow(int RecNo) const;
    const QImage &Thumbnail(int RecNo, const QByteArray &Bytes);
    void PaintRow(QPainter &P, int Index, const QRect &R);
    void DrawSecondLine(QPainter &P, const QRect &R, const TRowText &Row, const QColor &Text);
    void DrawBucket(QPainter &P, int Index, const QRect &R);
    int IndexAt(const QPoint &Pos) const;
    void SetHot(int Index);
    void RepaintRow(int Index);
    void RemoveHotRow();
    void RemoveRow(int Index);
    void SelectOnly(int Index);
    void SelectRange(int From, int To);
    void ToggleSelected(int Index);
    void ClearSelection();
    void MoveFocus(int Index, Qt::KeyboardModifiers Modifiers);
    void SortNodes();

    TFilmViewColors FColors;
    TVideoFileStore *FStore = nullptr;
    TButtonControl FBucketCtrl{this};
    bool FShowButton = true;
    bool FIgnoreConverted = false;
    bool FMultiSelect = false;

    std::vector<TFilmNode> FNodes;
    std::vector<char> FSelected;
    int FSelectedCount = 0;
    int FFocused = -1;
    int FAnchor = -1; // start of a shift selection
    int FHot = -1;
    QPoint FMousePos{-1, -1};
    QHash<int, QString> FFailures;   // RecNo -> the message of its failed conversion
    QHash<int, QString> FUnreadable; // RecNo -> why its file cannot be read
    // The failure shown on row RecNo: its run's, else why it cannot be read; empty: none.
    QString MarkText(int RecNo) const;
    int FUpdateCount = 0;
    bool FDirtyInUpdate = false;
    QHash<int, TThumb> FThumbs; // RecNo -> decoded thumbnail
};

// A section caption: the text centred, with a one-pixel rule on either side that fades from
// the window colour into the caption colour towards the text.
class TBevelLabel : public QWidget
{
    Q_OBJECT

public:
    TBevelLabel(QWidget *Parent, const QColor &Color, const QString &Caption);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &Value);
    void SetWindowColor(const QColor &Value);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    QColor FColor;
    QColor FWindowColor{255, 255, 255};
    QString FCaption;
};
