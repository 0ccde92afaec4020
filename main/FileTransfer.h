#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>

#include <functional>

class QDrag;
class QMenuBar;
class TFileArea;
class TFilmView;
class TVideoProjectData;
class TWebAddressInput;

// Files entering and leaving the main window's list: the "Add video files" dialog behind the
// add button, drops of files, folders and shortcuts anywhere on the window, dragging converted
// files out on the "Convert" step, and the removal gesture (drag a row out of the file area) on
// the other steps. UI thread; every handler runs inside the application's error guard.
class TFileTransfer : public QObject
{
    Q_OBJECT

public:
    // Window: takes the drops and owns the dialogs; Area: the list with its add button; Menu:
    // where the web address entry goes.
    TFileTransfer(QWidget *Window, TVideoProjectData *Project, TFileArea *Area, QMenuBar *Menu);

    // The open-file dialog; the chosen files are added as one batch.
    void AddWithDialog();
    // Adds Paths as one batch by the rule of the file list (IntakeAdd), whatever brought them;
    // what could not be added is shown (OnProblems) and returned. The batch is always closed.
    QStringList AddPaths(const QStringList &Paths);
    // Ctrl+V: copied files and folders are added like a drop, anything else is taken as web
    // addresses.
    void Paste();
    // A drop: Items as TFileEnum::DropItems gives them (item 0 the drop's parent folder).
    void Drop(const QStringList &Items);
    // Whether a drag carrying Items would be accepted (the answer is kept for the whole drag).
    bool Acceptable(const QStringList &Items) const;

    // The paths a drag out of the list would carry: the converted outputs of the selected rows
    // (or of the focused row when none is selected) that still exist.
    QStringList ConvertedOfSelection(QList<int> *RecNos = nullptr) const;
    // Builds the drag of the converted files out of the window (null when there is none).
    QDrag *MakeConvertedDrag();

    // Ends a removal gesture released at Global (screen coordinates): the focused row is removed
    // unless the point lies inside the visible part of the file area or Escape ended it.
    void FinishRemoval(const QPoint &Global, bool Escaped);

    // Shows what an addition could not add (unreadable folders, names the system cannot show).
    std::function<void(const QStringList &Problems)> OnProblems;
    TWebAddressInput *WebAddresses() const { return FWeb; }

    // Tests replace the dialog: it returns the chosen files (empty: cancelled).
    std::function<QStringList(const QString &Folder, const QStringList &Filters)> OnChooseFiles;

signals:
    // Rows were added to or removed from the store (web addresses included): the list is to
    // be loaded again. Sent also when an addition failed part way.
    void ListChanged();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Runs Fill inside one batch of the store; the batch is closed and the list reloaded also
    // when Fill fails.
    void AddBatch(const std::function<void()> &Fill);
    bool FormEvent(QEvent *Event);
    bool ViewEvent(QEvent *Event);
    void StartDrag();
    void EndRemovalGesture();

    QWidget *FWindow;
    TVideoProjectData *FProject;
    TFileArea *FArea;
    TFilmView *FView;
    bool FDragAccepted = false; // the answer for the drag now over the window
    QPoint FPressPos;           // where the left button went down on the list, in its coordinates
    bool FPressed = false;
    bool FRemoving = false;           // the removal gesture is under way
    TWebAddressInput *FWeb = nullptr; // web addresses: dialog, paste and dropped links
};
