#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QRect>

class QScrollArea;
class QWidget;
class TAddFileHelpFrame;
class TBevelLabel;
class TFilmView;
class TVideoFileStore;

// The round add button under the list.
class TAddFileButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit TAddFileButton(QWidget *Parent);

protected:
    void paintEvent(QPaintEvent *Event) override;
    void enterEvent(QEnterEvent *Event) override;
    void leaveEvent(QEvent *Event) override;

private:
    bool FHot = false;
};

// The file area of the "Add file" and "Convert" pages: the list view inside the files panel,
// which moves between the two pages' scroll boxes, the add button below the rows and the help
// shown on the empty list. Geometry is computed from the pages' fixed sizes.
class TFileArea : public QObject
{
    Q_OBJECT

public:
    // Page sizes (both step pages are 361 x 457); the list boxes start under the caption.
    static constexpr int PageWidth = 361;
    static constexpr int PageHeight = 457;
    static constexpr int ListTop = 26;
    static constexpr int ConvertButtonHeight = 43;
    static constexpr int AddBoxHeight = PageHeight - ListTop;
    static constexpr int ConvertBoxHeight = PageHeight - ListTop - ConvertButtonHeight - 8;

    TFileArea(QWidget *AddPage, QWidget *ConvertPage, TVideoFileStore *Store);

    TFilmView *View() const { return FView; }
    QScrollArea *AddBox() const { return sbAddFiles; }
    QScrollArea *ConvertBox() const { return sbConvert; }
    QWidget *FilesPanel() const { return pnlFiles; }
    QAbstractButton *AddButton() const { return btnAddFile; }
    TAddFileHelpFrame *HelpFrame() const { return FHelp; }
    TBevelLabel *ListCaption() const { return lblListCaption; }
    TBevelLabel *ConvertCaption() const { return lblConvertCaption; }

    // "Add file" mode: remove button, converted files hidden, one row selectable; the files panel
    // goes into the add page's box. "Convert" mode: the opposite, in the convert page's box.
    // Both reload the list.
    void EnterAddMode();
    void EnterConvertMode();
    bool ConvertMode() const noexcept { return FConvertMode; }

    // Lays the files panel out for the current mode: view as tall as its rows; in "Add file"
    // mode the add button below them and the help on the empty list.
    void Layout();

    // The box that holds the files panel now.
    QScrollArea *CurrentBox() const;
    // Scrolls the current box by Rows list rows (positive: down).
    void ScrollRows(int Rows);
    // Scrolls the current box so that Rect (view coordinates) is visible.
    void EnsureVisible(const QRect &Rect);
    // Follow the theme and the language by themselves (connected to the skin hub).
    void TakeThemeColors();
    void Retranslate();

private:
    void PlaceInto(QScrollArea *Box);
    // Sizes the help of the empty list for the panel's width and centres it there.
    void PlaceHelp();

    QScrollArea *sbAddFiles = nullptr;
    QScrollArea *sbConvert = nullptr;
    QWidget *pnlFiles = nullptr;
    TFilmView *FView = nullptr;
    TAddFileButton *btnAddFile = nullptr;
    TAddFileHelpFrame *FHelp = nullptr;
    TBevelLabel *lblListCaption = nullptr;
    TBevelLabel *lblConvertCaption = nullptr;
    bool FConvertMode = false;
};

// Why the file of row RecNo cannot be converted: it is gone, cannot be opened, is empty, or (once
// its information is read) holds no video or sound; empty when it can be, and for folders and web
// addresses. Reads the file's state from the disk (no content). UI thread.
QString UnreadableReason(TVideoFileStore &Store, int RecNo);

// Sets the "cannot be read" mark of every row of View (RecNo 0) or of row RecNo alone.
void MarkUnreadableRows(TVideoFileStore &Store, TFilmView &View, int RecNo = 0);
